#include "import/audit/ArchiveRows.h"

#include <algorithm>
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

// One table read in code order, a range of codes after the other, with the row the walk has
// looked at but not taken yet. Each row comes with the transaction that wrote it (the select's
// last column), kept apart from its values. The select takes its range as parameters, so the
// connection prepares it once however many spans are read.
struct ArchiveRows::Cursor {
  ib::TIBDatabase* database = nullptr;
  ib::TIBTransaction* transaction = nullptr;
  std::string select;
  std::vector<CodeRange> ranges;
  std::size_t next = 0;
  std::unique_ptr<ib::TIBCursor> cursor;
  std::size_t codeColumn = 0;
  std::vector<CodeRows>* read = nullptr;
  bool hasRow = false;
  ArchivedRow row;
  std::int64_t version = 0;

  std::unique_ptr<ib::TIBCursor> Range(const CodeRange& r) {
    return std::make_unique<ib::TIBCursor>(*database, *transaction, select,
                                           std::vector<Variant>{Variant(r.first), Variant(r.last)});
  }
  bool Peek() {
    while (!hasRow) {
      if (cursor && cursor->Next()) {
        row = cursor->TakeRow();
        version = CodeOf(row, row.size() - 1);
        row.pop_back();
        hasRow = true;
        break;
      }
      cursor.reset();
      if (next >= ranges.size()) return false;
      cursor = Range(ranges[next++]);
    }
    return true;
  }
  ArchivedRow Take() {
    hasRow = false;
    const std::int64_t code = CodeOf(row, codeColumn);
    if (read->empty() || read->back().code != code) read->push_back(CodeRows{code, 0, 0});
    ++read->back().rows;
    read->back().version = std::max(read->back().version, version);
    return std::move(row);
  }
};

std::string CodesWhere(const std::vector<CodeRange>& ranges) {
  std::string where;
  for (const CodeRange& r : ranges)
    where += (where.empty() ? "" : " or ") + std::string("CODICE_CLIENTE between ") + std::to_string(r.first) +
             " and " + std::to_string(r.last);
  return where.empty() ? "1 = 0" : where;
}

std::vector<CodeRange> Span(const std::vector<CodeRange>& ranges, std::int64_t after, std::int64_t upTo) {
  std::vector<CodeRange> span;
  for (const CodeRange& r : ranges) {
    const CodeRange part{std::max(r.first, after + 1), std::min(r.last, upTo)};
    if (part.first <= part.last) span.push_back(part);
  }
  return span;
}

ArchiveRows::ArchiveRows(ib::TIBDatabase& archive, bool images) : archive_(archive), images_(images) {
  transaction_.DefaultDatabase = &archive;
  transaction_.Params = {"read_committed", "rec_version", "nowait"};
  for (const Table table : kTables) {
    const int t = static_cast<int>(table);
    auto c = std::make_unique<Cursor>();
    c->database = &archive_;
    c->transaction = &transaction_;
    const std::string name = TableName(table);
    c->select = "select " + name + ".*, " + name + ".RDB$RECORD_VERSION from " + name +
                " where CODICE_CLIENTE between ? and ? order by " + kOrder[t];
    // The columns, from a range that holds no code.
    std::vector<TargetColumn> columns;
    const std::unique_ptr<ib::TIBCursor> none = c->Range(CodeRange{1, 0});
    for (const ib::TIBCursor::Column& col : none->Columns())
      columns.push_back(TargetColumn{col.name, col.type, col.size, col.scale});
    columns.pop_back();  // the writing transaction
    columns_[t] = TargetColumns(std::move(columns));
    c->codeColumn = columns_[t].Find("CODICE_CLIENTE");
    c->read = &read_[t];
    cursors_[t] = std::move(c);
  }
}

void ArchiveRows::Open(const std::vector<CodeRange>& ranges) {
  for (auto& c : cursors_) {
    c->cursor.reset();
    c->hasRow = false;
  }
  if (transaction_.Active()) transaction_.Commit();
  for (const Table table : kTables) {
    Cursor& c = *cursors_[static_cast<int>(table)];
    c.ranges = table != Table::Immagini || images_ ? ranges : std::vector<CodeRange>{};
    c.next = 0;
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

std::vector<ArchiveRows::CodeRows> ArchiveRows::RowsNow(ib::TIBDatabase& archive, Table table,
                                                       const std::vector<CodeRange>& ranges) {
  std::vector<CodeRows> now;
  ib::TIBTransaction transaction;
  transaction.DefaultDatabase = &archive;
  transaction.Params = {"read_committed", "rec_version", "nowait"};
  const std::string select = std::string("select CODICE_CLIENTE, count(*), max(RDB$RECORD_VERSION) from ") +
                             TableName(table) +
                             " where CODICE_CLIENTE between ? and ? group by CODICE_CLIENTE order by CODICE_CLIENTE";
  for (const CodeRange& r : ranges) {
    ib::TIBCursor read(archive, transaction, select, {Variant(r.first), Variant(r.last)});
    while (read.Next()) now.push_back(CodeRows{CodeOf(read.Row(), 0), CodeOf(read.Row(), 1), CodeOf(read.Row(), 2)});
  }
  transaction.Commit();
  return now;
}

std::vector<std::pair<ArchiveRows::CodeRows, ArchiveRows::CodeRows>> ArchiveRows::ChangedSinceRead(
    Table table, const std::vector<CodeRows>& now) {
  // A code read in two spans (a stray row, then its patient) counts once.
  std::vector<CodeRows>& then = read_[static_cast<int>(table)];
  std::stable_sort(then.begin(), then.end(), [](const CodeRows& a, const CodeRows& b) { return a.code < b.code; });
  std::vector<CodeRows> merged;
  for (const CodeRows& r : then) {
    if (!merged.empty() && merged.back().code == r.code) {
      merged.back().rows += r.rows;
      merged.back().version = std::max(merged.back().version, r.version);
    } else {
      merged.push_back(r);
    }
  }
  then = merged;
  std::vector<std::pair<CodeRows, CodeRows>> changed;
  std::size_t i = 0, j = 0;
  while (i < then.size() || j < now.size()) {
    const std::int64_t code = j == now.size() || (i < then.size() && then[i].code < now[j].code) ? then[i].code
                                                                                                   : now[j].code;
    const CodeRows was = i < then.size() && then[i].code == code ? then[i++] : CodeRows{code, 0, 0};
    const CodeRows is = j < now.size() && now[j].code == code ? now[j++] : CodeRows{code, 0, 0};
    if (!(was == is)) changed.emplace_back(was, is);
  }
  return changed;
}

}  // namespace molvera::audit
