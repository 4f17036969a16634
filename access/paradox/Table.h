#pragma once
// TTable: a whole source table, named by a folder (DatabaseName) and a file name (TableName,
// found without regard to case), in the order of its records, optionally restricted by a
// Filter ("[Codice Cliente] > 0") while Filtered is on. Changing the filter of an open table
// applies it at once and goes to the first row. The filter's columns are checked against the
// table when filtering is on: at Open, or when it is switched on.

#include <optional>
#include <string>

#include "access/paradox/FilterExpression.h"
#include "access/paradox/SourceDataSet.h"

namespace molvera::paradox {

class TTable : public TSourceDataSet {
 public:
  TTable() = default;
  ~TTable() override;

  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(std::string folder);  // closes the table
  const std::string& TableName() const { return tableName_; }
  void SetTableName(std::string fileName);   // closes the table

  const std::string& Filter() const { return filter_; }
  // Raises SqlError for a filter outside the syntax, Error for a column the open, filtered table
  // lacks; the old filter then stays.
  void SetFilter(std::string filter);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool filtered);

  // The code page for a table whose header declares none (1252 unless set).
  void SetFallbackCodePage(int codePage);

  std::string TableDescription() const override { return tableName_; }

 protected:
  void OpenTable(std::shared_ptr<const TableFile>& table, RowList& rows) override;

 private:
  RowList ChooseRows(const TableFile& table);
  void Refilter();

  std::string databaseName_;
  std::string tableName_;
  std::string filter_;
  std::optional<FilterExpression> parsedFilter_;
  bool filtered_ = false;
  int fallbackCodePage_ = 1252;
};

}  // namespace molvera::paradox
