#pragma once
// The rows an import wrote, read back from the archive table by table in the order of their
// patient code, so the reconciliation walks them beside the patients: one cursor per table, a
// row kept only until its patient has been compared. Only the patients whose codes lie in the
// import's ranges are read.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/firebird/IBCursor.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBTransaction.h"
#include "import/audit/Expected.h"

namespace molvera::audit {

enum class Table { Anagrafica, Anamnesi, Cartelle, Clinica, Contab, Immagini };
inline constexpr std::array<Table, 6> kTables = {Table::Anagrafica, Table::Anamnesi, Table::Cartelle,
                                                 Table::Clinica,    Table::Contab,   Table::Immagini};
// The table's name as the import and its report name it.
const char* TableName(Table table);

// The patient codes an import drew: from `first` to `last`, both included.
struct CodeRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

using ArchivedRow = std::vector<Variant>;

class ArchiveRows {
 public:
  // Reads in a read-committed transaction of its own; `images`: whether Immagini is read.
  ArchiveRows(ib::TIBDatabase& archive, const std::vector<CodeRange>& ranges, bool images);
  ~ArchiveRows();

  const TargetColumns& Columns(Table table) const { return columns_[static_cast<int>(table)]; }
  // The position of a column (npos when the table has none).
  std::size_t Column(Table table, const char* name) const { return Columns(table).Find(name); }

  // The rows of `table` whose patient code is `code`, in the order of their key. Rows of lower
  // codes not asked for before are `strays` (rows whose patient the walk did not reach).
  void RowsOf(Table table, std::int64_t code, std::vector<ArchivedRow>& rows, std::vector<ArchivedRow>* strays);
  // The rows left after the last code asked for.
  void Rest(Table table, std::vector<ArchivedRow>& strays);

  ib::TIBDatabase& Database() { return archive_; }
  ib::TIBTransaction& Transaction() { return transaction_; }

 private:
  struct Cursor;
  ib::TIBDatabase& archive_;
  ib::TIBTransaction transaction_;
  std::string where_;
  std::array<TargetColumns, 6> columns_;
  std::array<std::unique_ptr<Cursor>, 6> cursors_;
};

}  // namespace molvera::audit
