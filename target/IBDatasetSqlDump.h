#pragma once
// TIBDatasetSQLDump: a target dataset that writes its own insert, update, refresh and delete
// statements from the columns its table has at run time, so the imports carry no column lists.
//
// Set TableName and KeyField ("Codice_Cliente;Numero_Cartella"), optionally CreateSelect, then
// call DumpSql. Parameters ":NAME" stand for a column's current value, ":OLD_NAME" (only in the
// update's key lines) for its value before the edit. The statement texts are fixed to the line:
// other parts of the practice program read them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "access/firebird/IBDataSet.h"

namespace molvera {

class TIBDatasetSQLDump : public ib::TIBDataSet {
 public:
  std::string TableName;   // written into the statements unchanged and unquoted
  std::string KeyField;    // key columns separated by ";"; blanks and empty entries ignored
  bool CreateSelect = false;  // DumpSql also replaces the select by "select * from TableName"

  // Rebuilds the write statements (and the select when CreateSelect is set) from the columns of
  // the open dataset. Raises Error "TableName or KeyField missed" when either is empty (or the
  // key list names no column); errors of the database (no such table) pass unchanged. Ends open
  // exactly when it was open on entry.
  void DumpSql();

  // The statements as DumpSql builds them, one element per line. Building from no columns or no
  // keys raises Error.
  static std::vector<std::string> SelectLines(const std::string& tableName);
  static std::vector<std::string> InsertLines(const std::string& tableName,
                                              const std::vector<std::string>& columns);
  static std::vector<std::string> ModifyLines(const std::string& tableName,
                                              const std::vector<std::string>& columns,
                                              const std::vector<std::string>& keys);
  static std::vector<std::string> RefreshLines(const std::string& tableName,
                                               const std::vector<std::string>& columns,
                                               const std::vector<std::string>& keys);
  static std::vector<std::string> DeleteLines(const std::string& tableName,
                                              const std::vector<std::string>& keys);

  // Appends the trimmed entries of a ";"-separated text to list; a ";" at the end yields no
  // empty entry.
  static void SplitKeyFields(std::vector<std::string>& list, const std::string& text);
  // The trimmed entry that starts at position (counted from 1); moves position past the entry
  // and past the ";" that ends it.
  static std::string NextKeyField(const std::string& text, std::size_t& position);

 private:
  void DumpSelectSql();
  void DumpInsertSql();
  void DumpModifySql();
  void DumpRefreshSql();
  void DumpDeleteSql();
  std::vector<std::string> Keys() const;

  // Column names of the open dataset; present only while DumpSql runs.
  std::optional<std::vector<std::string>> FList;
};

}  // namespace molvera
