#pragma once
// What the services-list and agenda conversions share with the window: the target connections,
// the script object IBScript1 (pointed by each conversion at its own database before use), the
// statement-generating datasets IBImpConf (configuration database) and IBAg (agenda database),
// and the source query TableCod of the price lists. One instance lives as long as the window.

#include <optional>
#include <string>
#include <vector>

#include "access/firebird/IBScript.h"
#include "access/paradox/Query.h"
#include "target/IBDatasetSqlDump.h"
#include "target/dbNameUtils.h"

namespace molvera {

// One entry of a check list (ListBoxCod, CheckListBoxAg) as the window shows it.
struct CheckListEntry {
  std::string text;
  bool checked = true;

  bool operator==(const CheckListEntry&) const = default;
};

// The text of the first checked entry in list order; nothing when none is checked.
std::optional<std::string> FirstChecked(const std::vector<CheckListEntry>& entries);

// What a conversion says, instead of converting, when no entry is checked.
inline constexpr const char* kNothingChecked = "Nessun file selezionato";
inline constexpr const char* kCheckOne = "Contrassegnare con il check il file da convertire.";

// The detail of a conversion's confirmation: the entry that will be converted, and with several
// checked, that only that one will be (one file at a time).
std::string ChosenEntryDetail(const std::vector<CheckListEntry>& entries);

struct ConversionObjects {
  // Binds IBImpConf to IBDatabaseConfig/IBTransactionConfig and IBAg to
  // IBDatabaseAg/IBTransactionAg; `target` must outlive this object.
  explicit ConversionObjects(TargetConnections& target);
  ConversionObjects(const ConversionObjects&) = delete;
  ConversionObjects& operator=(const ConversionObjects&) = delete;

  TargetConnections& target;
  ib::TIBScript IBScript1;
  TIBDatasetSQLDump IBImpConf;
  TIBDatasetSQLDump IBAg;
  paradox::TQuery TableCod;
};

}  // namespace molvera
