#include "target/IBDatasetSqlDump.h"

#include "platform/Error.h"
#include "platform/Text.h"

namespace molvera {
namespace {

void RequireNames(const std::vector<std::string>& names, const std::string& tableName,
                  const char* what) {
  if (names.empty())
    throw Error("Impossibile preparare le istruzioni della tabella " + tableName + ": " + what);
}

void RequireColumns(const std::vector<std::string>& columns, const std::string& tableName) {
  RequireNames(columns, tableName, "la tabella non ha colonne.");
}

void RequireKeys(const std::vector<std::string>& keys, const std::string& tableName) {
  RequireNames(keys, tableName, "nessuna colonna chiave indicata.");
}

// Names joined by "," with no blank: "A,B,C", or ":A,:B,:C" with a prefix.
std::string JoinNames(const std::vector<std::string>& names, const std::string& prefix) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ',';
    text += prefix + names[i];
  }
  return text;
}

// "  KEY = :KEY and" ... "  KEY = :KEY", with ":OLD_" for the update.
void AppendKeyLines(std::vector<std::string>& lines, const std::vector<std::string>& keys,
                    const std::string& parameterPrefix) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string line = "  " + keys[i] + " = " + parameterPrefix + keys[i];
    if (i + 1 < keys.size()) line += " and";
    lines.push_back(std::move(line));
  }
}

}  // namespace

std::string TIBDatasetSQLDump::NextKeyField(const std::string& text, std::size_t& position) {
  if (position < 1) position = 1;
  const std::size_t start = position - 1;  // position counts from 1
  if (start >= text.size()) {
    position = text.size() + 1;
    return "";
  }
  std::size_t end = text.find(';', start);
  const bool separated = end != std::string::npos;
  if (!separated) end = text.size();
  std::string entry = Trim(text.substr(start, end - start));
  position = end + 1;          // the character after the entry
  if (separated) position += 1;  // and past its ";"
  return entry;
}

void TIBDatasetSQLDump::SplitKeyFields(std::vector<std::string>& list, const std::string& text) {
  std::size_t position = 1;
  while (position <= text.size()) list.push_back(NextKeyField(text, position));
}

std::vector<std::string> TIBDatasetSQLDump::SelectLines(const std::string& tableName) {
  return {"select * from " + tableName};
}

std::vector<std::string> TIBDatasetSQLDump::InsertLines(const std::string& tableName,
                                                        const std::vector<std::string>& columns) {
  RequireColumns(columns, tableName);
  return {"Insert into " + tableName, "  (" + JoinNames(columns, "") + ")", "values",
          "  (" + JoinNames(columns, ":") + ")"};
}

std::vector<std::string> TIBDatasetSQLDump::ModifyLines(const std::string& tableName,
                                                        const std::vector<std::string>& columns,
                                                        const std::vector<std::string>& keys) {
  RequireColumns(columns, tableName);
  RequireKeys(keys, tableName);
  std::vector<std::string> lines = {"Update " + tableName, "Set"};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string line = "  " + columns[i] + " = :" + columns[i];
    if (i + 1 < columns.size()) line += ",";
    lines.push_back(std::move(line));
  }
  lines.push_back("where");
  AppendKeyLines(lines, keys, ":OLD_");
  return lines;
}

std::vector<std::string> TIBDatasetSQLDump::RefreshLines(const std::string& tableName,
                                                         const std::vector<std::string>& columns,
                                                         const std::vector<std::string>& keys) {
  RequireColumns(columns, tableName);
  RequireKeys(keys, tableName);
  std::vector<std::string> lines = {"Select"};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string line = "  " + columns[i];
    if (i + 1 < columns.size()) line += ",";
    lines.push_back(std::move(line));
  }
  lines.push_back("from " + tableName);
  lines.push_back("where");
  AppendKeyLines(lines, keys, ":");
  return lines;
}

std::vector<std::string> TIBDatasetSQLDump::DeleteLines(const std::string& tableName,
                                                        const std::vector<std::string>& keys) {
  RequireKeys(keys, tableName);
  std::vector<std::string> lines = {"delete from " + tableName, "where"};
  AppendKeyLines(lines, keys, ":");
  return lines;
}

// The key names of KeyField; an empty entry ("a;;b") would make a key line with no name.
std::vector<std::string> TIBDatasetSQLDump::Keys() const {
  std::vector<std::string> entries, keys;
  SplitKeyFields(entries, KeyField);
  for (std::string& entry : entries)
    if (!entry.empty()) keys.push_back(std::move(entry));
  return keys;
}

void TIBDatasetSQLDump::DumpSelectSql() { SelectSQL = SelectLines(TableName); }
void TIBDatasetSQLDump::DumpInsertSql() { InsertSQL = InsertLines(TableName, *FList); }
void TIBDatasetSQLDump::DumpModifySql() { ModifySQL = ModifyLines(TableName, *FList, Keys()); }
void TIBDatasetSQLDump::DumpRefreshSql() { RefreshSQL = RefreshLines(TableName, *FList, Keys()); }
void TIBDatasetSQLDump::DumpDeleteSql() { DeleteSQL = DeleteLines(TableName, Keys()); }

void TIBDatasetSQLDump::DumpSql() {
  // A key list of separators and blanks alone names no key either.
  if (TableName.empty() || KeyField.empty() || Keys().empty())
    throw Error("TableName or KeyField missed");
  const bool wasOpen = Active();
  if (CreateSelect) {
    Close();
    DumpSelectSql();
  }
  if (!Active()) Open();

  // FList lives only while the statements are built, also when building fails.
  struct ReleaseList {
    std::optional<std::vector<std::string>>& list;
    ~ReleaseList() { list.reset(); }
  } release{FList};
  FList.emplace();
  for (int i = 0; i < FieldCount(); ++i) FList->push_back(Fields(i).FieldName());
  Close();

  DumpInsertSql();
  DumpModifySql();
  DumpRefreshSql();
  DumpDeleteSql();
  FList.reset();

  if (wasOpen) Open();
}

}  // namespace molvera
