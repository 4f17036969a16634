#include "access/firebird/IBDataSet.h"

#include <unordered_map>

#include "access/firebird/FbClient.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBTransaction.h"
#include "access/firebird/SqlText.h"
#include "platform/Text.h"

using namespace Firebird;

namespace molvera::ib {

namespace {

bool SameColumns(const std::vector<std::unique_ptr<TIBField>>& fields, const std::vector<fb::Column>& columns) {
  if (fields.size() != columns.size()) return false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i]->FieldName() != columns[i].name || fields[i]->dataType() != fb::DataTypeOf(columns[i])) return false;
  }
  return true;
}

int DecimalsOf(const fb::Column& c) {
  const bool numeric = c.type == SQL_SHORT || c.type == SQL_LONG || c.type == SQL_INT64 || c.type == SQL_DOUBLE ||
                       c.type == SQL_FLOAT || c.type == SQL_D_FLOAT;
  return numeric && c.scale < 0 ? -c.scale : 0;
}

}  // namespace

struct TIBDataSet::Impl {
  explicit Impl(TIBDataSet& self) : self(self) {}
  TIBDataSet& self;
  std::vector<std::unique_ptr<TIBField>> fields;
  // Position of each field by its upper-case name: the import looks fields up by name for every
  // value it writes.
  std::unordered_map<std::string, int> fieldIndex;
  std::vector<fb::Column> columns;
  std::vector<std::unique_ptr<TIBParam>> params;

  bool active = false;
  DataSetState state = DataSetState::Inactive;
  TIBDatabase* db = nullptr;  // what the open dataset runs on
  TIBTransaction* tr = nullptr;
  std::string table;          // for messages
  std::shared_ptr<fb::Prepared> select;
  IResultSet* cursor = nullptr;
  std::vector<unsigned char> outBuffer;

  // Rows read from the cursor come first, then the rows appended since opening: rows that the
  // cursor still has go in between, so a walk sees every row once.
  std::vector<std::vector<Variant>> rows;
  std::size_t fetched = 0;
  long cur = -1;
  bool bof = true, eof = true;
  std::vector<Variant> oldValues;  // the row before the edit
  long savedCur = -1;              // where Cancel of an insert returns
  bool savedBof = true, savedEof = true;

  fb::Context Ctx() { return fb::ContextFor(*db, *tr); }

  void CheckActive() const {
    if (!active) throw IBError("Il dataset non è aperto" + (table.empty() ? std::string() : " (tabella " + table + ")"));
  }
  void CheckBrowse() {
    if (state == DataSetState::Edit || state == DataSetState::Insert) self.Post();
  }

  void Load() {
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->Assign(cur >= 0 ? rows[cur][i] : Variant());
  }
  void Store() {
    for (std::size_t i = 0; i < fields.size(); ++i) rows[cur][i] = fields[i]->AsVariant();
  }
  void ToFirstRow() {
    cur = rows.empty() ? -1 : 0;
    bof = true;
    eof = rows.empty();
    Load();
  }
  std::vector<Variant> Nulls() const { return std::vector<Variant>(fields.size()); }

  int FieldIndex(const std::string& name) const {
    const auto found = fieldIndex.find(AsciiUpper(name));
    return found == fieldIndex.end() ? -1 : found->second;
  }

  void CloseCursor() {
    if (cursor) {
      CheckStatusWrapper st(fb::Master()->getStatus());
      cursor->close(&st);
      if (st.getState() & IStatus::STATE_ERRORS) cursor->release();
      st.dispose();
      cursor = nullptr;
    }
    if (select) {
      select->busy = false;
      select.reset();
    }
  }

  bool FetchOne() {
    if (!cursor) return false;
    try {
      fb::Status st;
      if (cursor->fetchNext(&st, outBuffer.data()) == IStatus::RESULT_OK) {
        fb::Context ctx = Ctx();
        std::vector<Variant> row;
        row.reserve(columns.size());
        for (const fb::Column& c : columns) row.push_back(fb::ReadValue(ctx, c, outBuffer.data()));
        rows.insert(rows.begin() + static_cast<long>(fetched), std::move(row));
        if (cur >= static_cast<long>(fetched)) ++cur;
        ++fetched;
        return true;
      }
    } catch (const FbException& e) {
      CloseCursor();
      fb::Raise(e, "Errore nella lettura della tabella " + table);
    }
    CloseCursor();  // all read: the statement is free for others
    return false;
  }

  void FetchAll() {
    while (FetchOne()) {
    }
  }

  Variant ParamValue(const std::string& name, const std::vector<Variant>& old, const std::string& statementTable) {
    if (name.size() > 4 && SameText(name.substr(0, 4), "OLD_")) {
      const int k = FieldIndex(name.substr(4));
      if (k >= 0) return old[k];
    }
    const int k = FieldIndex(name);
    if (k >= 0) return fields[k]->AsVariant();
    throw IBError("Il parametro :" + name + " dell'istruzione sulla tabella " + statementTable +
                  " non corrisponde a nessuna colonna del dataset");
  }

  void RunWrite(const std::vector<std::string>& lines, const std::vector<Variant>& old, const std::string& verb) {
    const std::string text = sql::Join(lines, "\n");
    const std::string target = sql::TableOf(text).empty() ? table : sql::TableOf(text);
    if (Trim(text).empty()) throw IBError("Manca l'istruzione per " + verb + " la riga nella tabella " + table);
    const std::string what = "Impossibile " + verb + " la riga nella tabella " + target;
    try {
      fb::Context ctx = Ctx();
      std::shared_ptr<fb::Prepared> p = ctx.db.Prepare(ctx.tra, text, true);
      std::vector<Variant> values;
      values.reserve(p->paramNames.size());
      for (const std::string& name : p->paramNames) values.push_back(ParamValue(name, old, target));
      fb::Execute(ctx, *p, values, [&](std::size_t i) { return "il parametro :" + p->paramNames[i]; });
    } catch (const FbException& e) {
      fb::Raise(e, what);
    } catch (const IBError& e) {
      throw e.Within(what);
    }
  }

  void ApplyGenerator() {
    const TIBGeneratorField& g = *self.GeneratorField;
    const int k = FieldIndex(g.Field);
    if (k < 0) throw IBError("La colonna " + g.Field + " del generatore " + g.Generator + " non esiste nella tabella " + table);
    const std::string text = "select gen_id(" + g.Generator + ", " + std::to_string(g.IncrementBy) + ") from rdb$database";
    try {
      fb::Context ctx = Ctx();
      std::shared_ptr<fb::Prepared> p = ctx.db.Prepare(ctx.tra, text, false);
      const std::vector<Variant> out = fb::Execute(ctx, *p, {}, [](std::size_t) { return std::string(); });
      TIBField& f = *fields[k];
      f.Assign(fb::ConvertForColumn(f.dataType(), f.Size(), f.Scale(), f.FieldName(), out.at(0)));
    } catch (const FbException& e) {
      fb::Raise(e, "Impossibile leggere il generatore " + g.Generator);
    }
  }
};

TIBDatabase* OpenDatabaseOf(TIBDataSet& ds) { return fb::Internal::Of(ds).db; }

TIBDataSet::TIBDataSet() : impl_(std::make_unique<Impl>(*this)) {}

TIBDataSet::~TIBDataSet() {
  try {
    Close();
  } catch (...) {
    // Closing a cursor cannot fail in a way the owner could act on.
  }
}

TIBParam& TIBDataSet::ParamByName(const std::string& name) {
  for (auto& p : impl_->params) {
    if (SameText(p->Name(), name)) return *p;
  }
  impl_->params.push_back(std::make_unique<TIBParam>(name));
  return *impl_->params.back();
}

void TIBDataSet::Open() {
  Impl& d = *impl_;
  if (d.active) return;
  TIBDatabase* db = Database ? Database : (Transaction ? Transaction->DefaultDatabase : nullptr);
  if (!db) throw IBError("Il dataset non ha un database");
  TIBTransaction* tr = Transaction ? Transaction : db->DefaultTransaction;
  if (!tr) throw IBError("Il dataset non ha una transazione (database " + db->DatabaseName + ")");
  const std::string text = sql::Join(SelectSQL, "\n");
  if (Trim(text).empty()) throw IBError("Manca l'istruzione di selezione del dataset");
  d.table = sql::TableOf(text);
  const std::string what = d.table.empty() ? "Impossibile eseguire la selezione \"" + text + "\""
                                           : "Impossibile aprire la tabella " + d.table;
  fb::Internal::Of(*db).Attachment();
  try {
    fb::Context ctx = fb::ContextFor(*db, *tr);
    std::shared_ptr<fb::Prepared> p = ctx.db.Prepare(ctx.tra, text, true);
    if (p->outputs.empty()) throw IBError("l'istruzione non restituisce righe");
    std::vector<Variant> values;
    for (const std::string& name : p->paramNames) values.push_back(ParamByName(name).Value());
    std::vector<unsigned char> in;
    fb::BuildInput(ctx, *p, values, [&](std::size_t i) { return "il parametro :" + p->paramNames[i]; }, in);
    fb::Status st;
    fb::Owned<IResultSet> cursor(p->stmt->openCursor(&st, ctx.tra, p->inputs.empty() ? nullptr : p->inMeta,
                                                     in.empty() ? nullptr : in.data(), p->outMeta, 0));
    d.outBuffer.assign(p->outMeta->getMessageLength(&st), 0);
    p->busy = true;
    d.select = p;
    d.cursor = cursor.Disown();
  } catch (const FbException& e) {
    fb::Raise(e, what);
  } catch (const IBError& e) {
    throw e.Within(what);
  }
  d.columns = d.select->outputs;
  if (!SameColumns(d.fields, d.columns)) {
    d.fields.clear();
    d.fieldIndex.clear();
    for (const fb::Column& c : d.columns) {
      d.fields.push_back(std::make_unique<TIBField>(*this, c.name, fb::DataTypeOf(c), fb::SizeOf(c), DecimalsOf(c), !c.nullable));
      // The first of two same-named columns wins, as a walk in column order would find it.
      d.fieldIndex.emplace(AsciiUpper(c.name), static_cast<int>(d.fields.size() - 1));
    }
  }
  d.db = db;
  d.tr = tr;
  fb::Internal::Of(*tr).Register(this);
  d.active = true;
  d.state = DataSetState::Browse;
  d.rows.clear();
  d.fetched = 0;
  d.cur = -1;
  try {
    d.FetchOne();
  } catch (...) {
    Close();
    throw;
  }
  d.ToFirstRow();
}

void TIBDataSet::Close() {
  Impl& d = *impl_;
  if (!d.active) return;
  d.CloseCursor();
  if (d.tr) fb::Internal::Of(*d.tr).Unregister(this);
  d.active = false;
  d.state = DataSetState::Inactive;
  d.rows.clear();
  d.fetched = 0;
  d.cur = -1;
  d.bof = d.eof = true;
  d.Load();
  d.db = nullptr;
  d.tr = nullptr;
}

bool TIBDataSet::Active() const { return impl_->active; }

DataSetState TIBDataSet::State() const { return impl_->active ? impl_->state : DataSetState::Inactive; }

void TIBDataSet::First() {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckBrowse();
  if (d.fetched == 0) d.FetchOne();
  d.ToFirstRow();
}

void TIBDataSet::Next() {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckBrowse();
  if (d.eof) return;
  if (d.cur + 1 == static_cast<long>(d.fetched)) d.FetchOne();
  d.bof = false;
  if (d.cur + 1 < static_cast<long>(d.rows.size())) {
    ++d.cur;
    d.Load();
  } else {
    d.eof = true;
  }
}

bool TIBDataSet::Eof() const { return impl_->eof; }
bool TIBDataSet::Bof() const { return impl_->bof; }
std::size_t TIBDataSet::RecordCount() const { return impl_->rows.size(); }

void TIBDataSet::Last() {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckBrowse();
  d.FetchAll();
  d.cur = static_cast<long>(d.rows.size()) - 1;
  d.bof = d.rows.empty();
  d.eof = true;
  d.Load();
}

bool TIBDataSet::Locate(const std::string& field, const Variant& value) {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckBrowse();
  const int k = d.FieldIndex(field);
  if (k < 0) FieldByName(field);  // raises naming the column
  const TIBField& f = *d.fields[k];
  Variant wanted;
  try {
    wanted = fb::ConvertForColumn(f.dataType(), 0, f.Scale(), f.FieldName(), value);
  } catch (const IBError&) {
    return false;  // a value the column cannot hold equals no row
  }
  for (std::size_t i = 0;; ++i) {
    if (i == d.fetched && d.cursor) d.FetchOne();
    if (i >= d.rows.size()) return false;
    if (d.rows[i][k] == wanted) {
      d.cur = static_cast<long>(i);
      d.bof = d.eof = false;
      d.Load();
      return true;
    }
  }
}

void TIBDataSet::Append() {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckBrowse();
  d.savedCur = d.cur;
  d.savedBof = d.bof;
  d.savedEof = d.eof;
  d.rows.push_back(d.Nulls());
  d.cur = static_cast<long>(d.rows.size()) - 1;
  d.bof = d.eof = false;
  d.state = DataSetState::Insert;
  d.oldValues = d.Nulls();
  d.Load();
  if (GeneratorField && GeneratorField->ApplyEvent == TIBGeneratorField::Event::OnNewRecord) {
    try {
      d.ApplyGenerator();
    } catch (...) {
      Cancel();
      throw;
    }
  }
}

void TIBDataSet::Edit() {
  Impl& d = *impl_;
  d.CheckActive();
  if (d.state == DataSetState::Edit || d.state == DataSetState::Insert) return;
  if (d.cur < 0) {
    Append();  // editing an empty dataset starts a new row, as a Delphi dataset does
    return;
  }
  d.oldValues = d.rows[d.cur];
  d.state = DataSetState::Edit;
}

void TIBDataSet::Post() {
  Impl& d = *impl_;
  d.CheckActive();
  if (d.state == DataSetState::Insert) {
    if (GeneratorField) {
      const int k = d.FieldIndex(GeneratorField->Field);
      if (k < 0 || d.fields[k]->IsNull()) d.ApplyGenerator();
    }
    d.RunWrite(InsertSQL, d.oldValues, "inserire");
  } else if (d.state == DataSetState::Edit) {
    d.RunWrite(ModifySQL, d.oldValues, "modificare");
  } else {
    return;
  }
  d.Store();
  d.state = DataSetState::Browse;
}

void TIBDataSet::Cancel() {
  Impl& d = *impl_;
  if (!d.active) return;
  if (d.state == DataSetState::Insert) {
    d.rows.erase(d.rows.begin() + d.cur);
    d.cur = d.savedCur < static_cast<long>(d.rows.size()) ? d.savedCur : static_cast<long>(d.rows.size()) - 1;
    d.bof = d.savedBof;
    d.eof = d.savedEof || d.rows.empty();
  }
  d.state = DataSetState::Browse;
  d.Load();
}

void TIBDataSet::Delete() {
  Impl& d = *impl_;
  d.CheckActive();
  if (d.state == DataSetState::Insert) {
    Cancel();
    return;
  }
  if (d.state == DataSetState::Edit) Cancel();
  if (d.cur < 0) throw IBError("Nessuna riga da eliminare nella tabella " + d.table);
  d.RunWrite(DeleteSQL, d.rows[d.cur], "eliminare");
  d.rows.erase(d.rows.begin() + d.cur);
  if (d.cur < static_cast<long>(d.fetched)) --d.fetched;
  if (d.cur == static_cast<long>(d.fetched) && d.cursor) d.FetchOne();
  if (d.cur >= static_cast<long>(d.rows.size())) d.cur = static_cast<long>(d.rows.size()) - 1;
  d.bof = d.eof = d.rows.empty();
  d.Load();
}

int TIBDataSet::FieldCount() const { return static_cast<int>(impl_->fields.size()); }

TIBField& TIBDataSet::Fields(int index) {
  if (index < 0 || index >= FieldCount()) {
    throw IBError("Colonna numero " + std::to_string(index) + " inesistente nella tabella " + impl_->table);
  }
  return *impl_->fields[index];
}

TIBField* TIBDataSet::FindField(const std::string& name) {
  const int k = impl_->FieldIndex(name);
  return k < 0 ? nullptr : impl_->fields[k].get();
}

TIBField& TIBDataSet::FieldByName(const std::string& name) {
  TIBField* f = FindField(name);
  if (!f) {
    throw IBError("La colonna " + name + " non esiste" +
                  (impl_->table.empty() ? std::string() : " nella tabella " + impl_->table));
  }
  return *f;
}

void TIBField::SetValue(const Variant& value) {
  const DataSetState state = owner_.State();
  if (state != DataSetState::Edit && state != DataSetState::Insert) {
    throw IBError("Impossibile scrivere la colonna " + name_ + ": il dataset non è in modifica");
  }
  value_ = fb::ConvertForColumn(type_, size_, scale_, name_, value);
}

}  // namespace molvera::ib
