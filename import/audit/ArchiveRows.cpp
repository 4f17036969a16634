#include "import/audit/ArchiveRows.h"

#include <exception>

namespace molvera::audit {
namespace {

const char* const kOrder[] = {"CODICE_CLIENTE", "CODICE_CLIENTE", "CODICE_CLIENTE, NUMERO_CARTELLA",
                              "CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID", "CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID",
                              "CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID"};

std::int64_t CodeOf(const ArchivedRow& row, std::size_t column) {
  try {
    return row.at(column).IsNull() ? 0 : row.at(column).AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

const char* TableName(Table table) {
  switch (table) {
    case Table::Anagrafica: return "Anagrafica";
    case Table::Anamnesi: return "ANAMNESI";
    case Table::Cartelle: return "Cartelle";
    case Table::Clinica: return "Clinica";
    case Table::Contab: return "Contab";
    case Table::Immagini: return "Immagini";
  }
  return "";
}

// One table read in code order, with the row the walk has looked at but not taken yet.
struct ArchiveRows::Cursor {
  std::unique_ptr<ib::TIBCursor> cursor;
  std::size_t codeColumn = 0;
  bool hasRow = false;
  ArchivedRow row;

  bool Peek() {
    if (!hasRow && cursor && cursor->Next()) {
      row = cursor->Row();
      hasRow = true;
    }
    return hasRow;
  }
  ArchivedRow Take() {
    hasRow = false;
    return std::move(row);
  }
};

ArchiveRows::ArchiveRows(ib::TIBDatabase& archive, const std::vector<CodeRange>& ranges, bool images)
    : archive_(archive) {
  transaction_.DefaultDatabase = &archive;
  transaction_.Params = {"read_committed", "rec_version", "nowait"};
  for (const CodeRange& r : ranges)
    where_ += (where_.empty() ? "" : " or ") + std::string("CODICE_CLIENTE between ") + std::to_string(r.first) +
              " and " + std::to_string(r.last);
  if (where_.empty()) where_ = "1 = 0";
  for (const Table table : kTables) {
    const int t = static_cast<int>(table);
    auto c = std::make_unique<Cursor>();
    const bool read = table != Table::Immagini || images;
    c->cursor = std::make_unique<ib::TIBCursor>(archive_, transaction_,
                                                std::string("select * from ") + TableName(table) + " where " +
                                                    (read ? where_ : "1 = 0") + " order by " + kOrder[t]);
    std::vector<TargetColumn> columns;
    for (const ib::TIBCursor::Column& col : c->cursor->Columns())
      columns.push_back(TargetColumn{col.name, col.type, col.size, col.scale});
    columns_[t] = TargetColumns(std::move(columns));
    c->codeColumn = columns_[t].Find("CODICE_CLIENTE");
    cursors_[t] = std::move(c);
  }
}

ArchiveRows::~ArchiveRows() {
  for (auto& c : cursors_) c.reset();
  try {
    if (transaction_.Active()) transaction_.Commit();
  } catch (...) {
    // Only read: nothing to keep.
  }
}

void ArchiveRows::RowsOf(Table table, std::int64_t code, std::vector<ArchivedRow>& rows,
                         std::vector<ArchivedRow>* strays) {
  rows.clear();
  Cursor& c = *cursors_[static_cast<int>(table)];
  while (c.Peek()) {
    const std::int64_t at = CodeOf(c.row, c.codeColumn);
    if (at > code) break;
    if (at == code) rows.push_back(c.Take());
    else if (strays) strays->push_back(c.Take());
    else c.Take();
  }
}

void ArchiveRows::Rest(Table table, std::vector<ArchivedRow>& strays) {
  Cursor& c = *cursors_[static_cast<int>(table)];
  while (c.Peek()) strays.push_back(c.Take());
}

}  // namespace molvera::audit
