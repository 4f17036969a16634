#pragma once
// The rows an import wrote, read back from the archive table by table in the order of their
// patient code, so the reconciliation walks them beside the patients: one cursor per table, a
// row kept only until its patient has been compared. Only the patients whose codes lie in the
// ranges asked for are read: all the import's at once, or a span at a time while it commits.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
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

// "CODICE_CLIENTE between ... or ..." for `ranges`; "1 = 0" when there are none.
std::string CodesWhere(const std::vector<CodeRange>& ranges);
// The part of `ranges` whose codes lie after `after` and up to `upTo`.
std::vector<CodeRange> Span(const std::vector<CodeRange>& ranges, std::int64_t after, std::int64_t upTo);

class ArchiveRows {
 public:
  // Reads in a read-committed transaction of its own; `images`: whether Immagini is read. Open
  // on no codes until Open is asked.
  ArchiveRows(ib::TIBDatabase& archive, bool images);
  // Reads the rows of the codes of `ranges` from the start, in a transaction begun now: it sees
  // what was committed until now.
  void Open(const std::vector<CodeRange>& ranges);
  ~ArchiveRows();

  const TargetColumns& Columns(Table table) const { return columns_[static_cast<int>(table)]; }
  // The position of a column (npos when the table has none).
  std::size_t Column(Table table, const char* name) const { return Columns(table).Find(name); }

  // The rows of `table` whose patient code is `code`, in the order of their key. Rows of lower
  // codes not asked for before are `strays` (rows whose patient the walk did not reach).
  void RowsOf(Table table, std::int64_t code, std::vector<ArchivedRow>& rows, std::vector<ArchivedRow>* strays);
  // The rows left after the last code asked for.
  void Rest(Table table, std::vector<ArchivedRow>& strays);

  // A patient code's rows of one table as they were read, or as they are now: how many, and the
  // latest transaction that wrote one of them.
  struct CodeRows {
    std::int64_t code = 0;
    std::int64_t rows = 0;
    std::int64_t version = 0;
    bool operator==(const CodeRows&) const = default;
  };
  // The codes of `table` in `ranges` as they are now, in code order, read through `archive` (this
  // connection or any other) in a transaction of its own.
  static std::vector<CodeRows> RowsNow(ib::TIBDatabase& archive, Table table, const std::vector<CodeRange>& ranges);
  // The codes of `table` whose rows `now` (RowsNow of the ranges read) finds not as they were when
  // read (since the first Open): rows written, changed or deleted since. Each pair is then and now.
  std::vector<std::pair<CodeRows, CodeRows>> ChangedSinceRead(Table table, const std::vector<CodeRows>& now);

  ib::TIBDatabase& Database() { return archive_; }
  ib::TIBTransaction& Transaction() { return transaction_; }

 private:
  struct Cursor;
  ib::TIBDatabase& archive_;
  ib::TIBTransaction transaction_;
  bool images_;
  std::array<TargetColumns, 6> columns_;
  std::array<std::unique_ptr<Cursor>, 6> cursors_;
  std::array<std::vector<CodeRows>, 6> read_;  // what was read, by code
};

}  // namespace molvera::audit
