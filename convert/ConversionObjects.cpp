#include "convert/ConversionObjects.h"

namespace molvera {

std::optional<std::string> FirstChecked(const std::vector<CheckListEntry>& entries) {
  for (const CheckListEntry& entry : entries)
    if (entry.checked) return entry.text;
  return std::nullopt;
}

ConversionObjects::ConversionObjects(TargetConnections& target) : target(target) {
  IBScript1.Database = &target.IBDatabaseConfig;
  IBScript1.Transaction = &target.IBTransactionScipt;
  IBScript1.Terminator = ";";
  IBImpConf.Database = &target.IBDatabaseConfig;
  IBImpConf.Transaction = &target.IBTransactionConfig;
  IBAg.Database = &target.IBDatabaseAg;
  IBAg.Transaction = &target.IBTransactionAg;
}

}  // namespace molvera
