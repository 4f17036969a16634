#include "convert/ConversionObjects.h"

namespace molvera {

std::optional<std::string> FirstChecked(const std::vector<CheckListEntry>& entries) {
  for (const CheckListEntry& entry : entries)
    if (entry.checked) return entry.text;
  return std::nullopt;
}

std::string ChosenEntryDetail(const std::vector<CheckListEntry>& entries) {
  const std::optional<std::string> first = FirstChecked(entries);
  if (!first) return kNothingChecked;
  std::size_t checked = 0;
  for (const CheckListEntry& entry : entries) checked += entry.checked;
  if (checked == 1) return "File da convertire: " + *first;
  return "Sono contrassegnati " + std::to_string(checked) + " file: si converte solo il primo, " + *first +
         ". Gli altri vanno convertiti uno per volta, togliendo il check a quelli già convertiti.";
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
