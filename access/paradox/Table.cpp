/*
 * Keeps a table's location, filter text and parsed filter, and turns them into the rows that the
 * base data set shows. Changing the folder, the file name or the code page closes the table. A
 * filter is parsed, and bound when it applies to an open table, before anything is stored, so a
 * failing filter leaves the old one in place.
 */
#include "access/paradox/Table.h"

#include "access/paradox/TableLocation.h"

namespace molvera::paradox {

TTable::~TTable() = default;

void TTable::SetDatabaseName(std::string folder) {
  Close();
  databaseName_ = std::move(folder);
}

void TTable::SetTableName(std::string fileName) {
  Close();
  tableName_ = std::move(fileName);
}

void TTable::SetFilter(std::string filter) {
  std::optional<FilterExpression> parsed;
  // A filter made only of blanks leaves no parsed filter, so every row shows.
  if (filter.find_first_not_of(" \t\r\n") != std::string::npos) parsed = FilterExpression::Parse(filter);
  if (parsed && filtered_ && Active()) parsed->Bind(*Table(), tableName_);
  filter_ = std::move(filter);
  parsedFilter_ = std::move(parsed);
  if (filtered_) Refilter();
}

void TTable::SetFiltered(bool filtered) {
  if (filtered == filtered_) return;
  if (filtered && parsedFilter_ && Active()) parsedFilter_->Bind(*Table(), tableName_);
  filtered_ = filtered;
  Refilter();
}

void TTable::SetFallbackCodePage(int codePage) {
  Close();
  fallbackCodePage_ = codePage;
}

void TTable::OpenTable(std::shared_ptr<const TableFile>& table, RowList& rows) {
  table = TableFile::Open(LocateTableFile(databaseName_, tableName_), fallbackCodePage_);
  if (filtered_ && parsedFilter_) parsedFilter_->Bind(*table, tableName_);
  rows = ChooseRows(*table);
}

RowList TTable::ChooseRows(const TableFile& table) {
  const std::size_t count = table.recordCount();
  // With filtering off or no parsed filter, all rows are shown. Otherwise each record is tested:
  // five records that match at 1 and 3 give the rows {1, 3}.
  if (!filtered_ || !parsedFilter_) return RowList::All(count);
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < count; ++r)
    if (parsedFilter_->Matches(table, r)) rows.push_back(r);
  return rows;
}

void TTable::Refilter() {
  if (Active()) ResetRows(ChooseRows(*Table()));
}

}  // namespace molvera::paradox
