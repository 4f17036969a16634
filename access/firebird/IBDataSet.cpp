#include "access/firebird/IBDataSet.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "access/firebird/FbClient.h"
#include "access/firebird/IBBatch.h"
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

// Field names hashed and compared without regard to ASCII case, so a lookup needs no upper-cased
// copy (the import looks a field up by name for every value it writes).
unsigned char FoldCase(char c) { return static_cast<unsigned char>(AsciiUpper(c)); }
struct CaseBlindHash {
  std::size_t operator()(const std::string& name) const noexcept {
    std::size_t h = 14695981039346656037ull;
    for (const char c : name) h = (h ^ FoldCase(c)) * 1099511628211ull;
    return h;
  }
};
struct CaseBlindEqual {
  bool operator()(const std::string& a, const std::string& b) const noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
  }
};

}  // namespace

struct TIBDataSet::Impl {
  explicit Impl(TIBDataSet& self) : self(self) {}
  TIBDataSet& self;
  std::vector<std::unique_ptr<TIBField>> fields;
  // Position of each field by its name: the import looks fields up by name for every value it
  // writes.
  std::unordered_map<std::string, int, CaseBlindHash, CaseBlindEqual> fieldIndex;
  int fieldsVersion = 0;  // changes whenever the fields are made anew
  std::vector<fb::Column> columns;
  std::vector<std::unique_ptr<TIBParam>> params;

  bool active = false;
  DataSetState state = DataSetState::Inactive;
  TIBDatabase* db = nullptr;  // what the open dataset runs on
  TIBTransaction* tr = nullptr;
  std::string table;          // for messages
  std::string openedSelect;   // the select of the last real open, whose columns the fields are
  TIBDatabase* openedDb = nullptr;
  std::shared_ptr<fb::Prepared> select;
  IResultSet* cursor = nullptr;
  std::vector<unsigned char> outBuffer;

  // Rows read from the cursor come first, then the rows appended since opening: rows that the
  // cursor still has go in between, so a walk sees every row once. A pending row was posted while
  // CachedUpdates was set and is not written yet.
  struct Row {
    std::vector<Variant> values;
    bool pending = false;
  };
  std::vector<Row> rows;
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
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->Assign(cur >= 0 ? rows[cur].values[i] : Variant());
  }
  void Store() {
    for (std::size_t i = 0; i < fields.size(); ++i) rows[cur].values[i] = fields[i]->AsVariant();
  }
  void ToFirstRow() {
    cur = rows.empty() ? -1 : 0;
    bof = true;
    eof = rows.empty();
    Load();
  }
  std::vector<Variant> Nulls() const { return std::vector<Variant>(fields.size()); }

  // Open on `db` in `tr` with no rows yet; a commit of `tr` closes it.
  void Activate(TIBDatabase* onDb, TIBTransaction* inTr) {
    db = onDb;
    tr = inTr;
    fb::Internal::Of(*tr).Register(&self);
    active = true;
    state = DataSetState::Browse;
    rows.clear();
    fetched = 0;
    cur = -1;
  }

  int FieldIndex(const std::string& name) const {
    const auto found = fieldIndex.find(name);
    return found == fieldIndex.end() ? -1 : found->second;
  }

  void CloseCursor() { fb::CloseCursor(cursor, select); }

  bool FetchOne() {
    if (!cursor) return false;
    try {
      fb::Status st;
      if (cursor->fetchNext(&st, outBuffer.data()) == IStatus::RESULT_OK) {
        fb::Context ctx = Ctx();
        std::vector<Variant> row;
        row.reserve(columns.size());
        for (const fb::Column& c : columns) row.push_back(fb::ReadValue(ctx, c, outBuffer.data()));
        rows.insert(rows.begin() + static_cast<long>(fetched), Row{std::move(row), false});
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

  // A write statement as this dataset runs it: prepared once, each parameter bound to its field
  // once, made again only when its text, the fields or the connection change.
  struct WriteStatement {
    std::vector<std::string> lines;  // as the caller wrote them
    std::string generator;           // for a key drawn inside the insert: what draws it
    int fieldsVersion = -1;
    TIBDatabase* db = nullptr;
    std::string text;   // what the server prepares
    std::string table;  // how messages name the statement's table
    std::shared_ptr<fb::Prepared> prepared;
    struct Binding {
      int field = -1;  // -1: no such column
      bool old = false;
    };
    std::vector<Binding> bindings;
    int returned = -1;  // the field that takes the value the statement returns
    std::string body;   // the text without its "returning" line
    // Cached rows go through this in blocks; each of its parameters is a field.
    std::shared_ptr<TIBBatch> batch;
    std::vector<int> batchFields;
  };
  WriteStatement insertStatement, generatedInsert, modifyStatement, deleteStatement;

  // The statement for `lines`; with `generated`, the insert that draws the key inside itself and
  // returns it (its text unchanged when the insert does not name the key).
  WriteStatement& StatementFor(WriteStatement& s, const std::vector<std::string>& lines,
                               const TIBGeneratorField* generated) {
    const std::string generator =
        generated ? "gen_id(" + generated->Generator + ", " + std::to_string(generated->IncrementBy) + ")" : "";
    if (s.fieldsVersion == fieldsVersion && s.db == db && s.generator == generator && s.lines == lines) return s;
    s = WriteStatement{};
    s.lines = lines;
    s.generator = generator;
    s.fieldsVersion = fieldsVersion;
    s.db = db;
    s.text = sql::Join(lines, "\n");
    const std::string named = sql::TableOf(s.text);
    s.table = named.empty() ? table : named;
    s.body = s.text;
    if (generated) {
      const std::string drawn = sql::ReplaceParameter(s.text, generated->Field, generator);
      if (drawn != s.text) {
        s.body = drawn;
        s.text = drawn + "\nreturning " + generated->Field;
        s.returned = FieldIndex(generated->Field);
      }
    }
    return s;
  }

  std::string What(const WriteStatement& s, const char* verb) const {
    return std::string("Impossibile ") + verb + " la riga nella tabella " + s.table;
  }

  // The statement's batch, its parameters bound to fields; null when a parameter names no field
  // (the rows then go one by one, each refused with the reason).
  TIBBatch* BatchOf(WriteStatement& s) {
    if (!s.batch) {
      s.batch = std::make_shared<TIBBatch>(*db, *tr, s.body,
                                           s.returned >= 0 ? fields[s.returned]->FieldName() : std::string());
      s.batchFields.clear();
      try {
        for (const std::string& name : s.batch->ParamNames()) s.batchFields.push_back(FieldIndex(name));
      } catch (const IBError& e) {
        s.batch.reset();
        throw e.Within(What(s, "inserire"));
      }
    }
    for (int f : s.batchFields)
      if (f < 0) return nullptr;
    return s.batch.get();
  }

  // Writes the cached rows at `positions` through the statement's batch: `written[i]` tells
  // whether each was, `refused` gets the reason of each that was not.
  void WriteInBlocks(WriteStatement& s, const std::vector<std::size_t>& positions,
                     std::vector<std::optional<IBError>>& refused) {
    TIBBatch* batch = BatchOf(s);
    std::vector<std::vector<Variant>> values;
    values.reserve(positions.size());
    for (std::size_t r : positions) {
      std::vector<Variant>& row = values.emplace_back();
      row.reserve(s.batchFields.size());
      for (int f : s.batchFields) row.push_back(rows[r].values[f]);
    }
    std::vector<TIBBatch::RowOutcome> outcomes;
    try {
      outcomes = batch->Execute(values);
    } catch (const IBError& e) {
      throw e.Within(What(s, "inserire"));
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
      if (outcomes[i].refused) {
        refused[i] = outcomes[i].refused->Within(What(s, "inserire"));
      } else if (s.returned >= 0) {
        const TIBField& f = *fields[s.returned];
        rows[positions[i]].values[s.returned] =
            fb::ConvertForColumn(f.dataType(), f.Size(), f.Scale(), f.FieldName(), outcomes[i].returned);
      }
    }
  }

  void Bind(WriteStatement& s) {
    s.bindings.clear();
    for (const std::string& name : s.prepared->paramNames) {
      WriteStatement::Binding b;
      if (name.size() > 4 && SameText(name.substr(0, 4), "OLD_")) {
        b.field = FieldIndex(name.substr(4));
        b.old = b.field >= 0;
      }
      if (b.field < 0) b.field = FieldIndex(name);
      s.bindings.push_back(b);
    }
  }

  void RunWrite(WriteStatement& s, const std::vector<Variant>& old, const char* verb) {
    if (Trim(s.text).empty()) throw IBError(std::string("Manca l'istruzione per ") + verb + " la riga nella tabella " + table);
    const auto what = [&] { return What(s, verb); };
    try {
      fb::Context ctx = Ctx();
      if (!s.prepared || !s.prepared->stmt) {
        s.prepared = ctx.db.Prepare(ctx.tra, s.text, true);
        Bind(s);
      }
      fb::Prepared& p = *s.prepared;
      std::vector<Variant> values;
      values.reserve(s.bindings.size());
      for (std::size_t i = 0; i < s.bindings.size(); ++i) {
        const WriteStatement::Binding& b = s.bindings[i];
        if (b.field < 0)
          throw IBError("Il parametro :" + p.paramNames[i] + " dell'istruzione sulla tabella " + s.table +
                        " non corrisponde a nessuna colonna del dataset");
        values.push_back(b.old ? old[b.field] : fields[b.field]->AsVariant());
      }
      const std::vector<Variant> out =
          fb::Execute(ctx, p, values, [&p](std::size_t i) { return "il parametro :" + p.paramNames[i]; });
      if (s.returned >= 0 && !out.empty()) {
        TIBField& f = *fields[s.returned];
        f.Assign(fb::ConvertForColumn(f.dataType(), f.Size(), f.Scale(), f.FieldName(), out.front()));
      }
    } catch (const FbException& e) {
      fb::Raise(e, what());
    } catch (const IBError& e) {
      throw e.Within(what());
    }
  }

  // Writes the current row as a new one, its generator key drawn inside the insert when the row
  // has none yet.
  void InsertRow() {
    const TIBGeneratorField* g = self.GeneratorField ? &*self.GeneratorField : nullptr;
    if (g) {
      const int k = FieldIndex(g->Field);
      if (k >= 0 && fields[k]->IsNull()) {
        WriteStatement& drawing = StatementFor(generatedInsert, self.InsertSQL, g);
        if (drawing.returned >= 0) {
          RunWrite(drawing, oldValues, "inserire");
          return;
        }
      }
      if (k < 0 || fields[k]->IsNull()) ApplyGenerator();
    }
    RunWrite(StatementFor(insertStatement, self.InsertSQL, nullptr), oldValues, "inserire");
  }

  // The cached rows at `positions`, each by the statement InsertRow would run for it: those of
  // one statement in blocks, a row whose key needs a call of its own alone.
  void WritePending(const std::vector<std::size_t>& positions, std::vector<std::optional<IBError>>& refused) {
    const TIBGeneratorField* g = self.GeneratorField ? &*self.GeneratorField : nullptr;
    const int key = g ? FieldIndex(g->Field) : -1;
    WriteStatement& drawing = StatementFor(generatedInsert, self.InsertSQL, g);
    WriteStatement& plain = StatementFor(insertStatement, self.InsertSQL, nullptr);
    if (Trim(plain.text).empty()) throw IBError("Manca l'istruzione per inserire la riga nella tabella " + table);
    std::vector<std::size_t> drawn, given, alone;  // indexes into positions
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const bool keyless = g && (key < 0 || rows[positions[i]].values[key].IsNull());
      (!keyless ? given : key >= 0 && drawing.returned >= 0 ? drawn : alone).push_back(i);
    }
    const auto inBlocks = [&](WriteStatement& s, const std::vector<std::size_t>& which) {
      if (which.empty()) return;
      if (!BatchOf(s)) {
        alone.insert(alone.end(), which.begin(), which.end());
        return;
      }
      std::vector<std::size_t> at;
      for (std::size_t i : which) at.push_back(positions[i]);
      std::vector<std::optional<IBError>> outcome(which.size());
      WriteInBlocks(s, at, outcome);
      for (std::size_t j = 0; j < which.size(); ++j) refused[which[j]] = std::move(outcome[j]);
    };
    inBlocks(drawing, drawn);
    inBlocks(plain, given);
    std::sort(alone.begin(), alone.end());
    for (std::size_t i : alone) {
      cur = static_cast<long>(positions[i]);
      Load();
      oldValues = Nulls();
      try {
        InsertRow();
        Store();
      } catch (const IBError& e) {
        if (e.DatabaseUnusable()) throw;
        refused[i] = e;
      }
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
    fb::CountStatement();
    fb::CountRoundTrip();  // the first rows come back with it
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
    // Numbered across datasets, so a number names one set of fields for good.
    static std::atomic<int> versions{0};
    d.fieldsVersion = ++versions;
    for (const fb::Column& c : d.columns) {
      d.fields.push_back(std::make_unique<TIBField>(*this, c.name, fb::DataTypeOf(c), fb::SizeOf(c), DecimalsOf(c), !c.nullable));
      // The first of two same-named columns wins, as a walk in column order would find it.
      d.fieldIndex.emplace(c.name, static_cast<int>(d.fields.size() - 1));
    }
  }
  d.openedSelect = text;
  d.openedDb = db;
  d.Activate(db, tr);
  try {
    d.FetchOne();
  } catch (...) {
    Close();
    throw;
  }
  d.ToFirstRow();
}

void TIBDataSet::OpenEmpty() {
  Impl& d = *impl_;
  if (d.active) return;
  TIBDatabase* db = Database ? Database : (Transaction ? Transaction->DefaultDatabase : nullptr);
  TIBTransaction* tr = Transaction ? Transaction : (db ? db->DefaultTransaction : nullptr);
  if (!db || !tr || d.fields.empty() || db != d.openedDb || sql::Join(SelectSQL, "\n") != d.openedSelect) {
    Open();
    return;
  }
  fb::ContextFor(*db, *tr);  // starts the transaction, as an open does
  d.Activate(db, tr);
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
    if (d.rows[i].values[k] == wanted) {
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
  d.rows.push_back(Impl::Row{d.Nulls(), false});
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
  d.oldValues = d.rows[d.cur].values;
  d.state = DataSetState::Edit;
}

void TIBDataSet::Post() {
  Impl& d = *impl_;
  d.CheckActive();
  if (d.state == DataSetState::Insert) {
    if (CachedUpdates) {
      d.rows[d.cur].pending = true;
    } else {
      d.InsertRow();
    }
  } else if (d.state == DataSetState::Edit) {
    // A cached row not yet written stays one: it is written with these values.
    if (!d.rows[d.cur].pending) d.RunWrite(d.StatementFor(d.modifyStatement, ModifySQL, nullptr), d.oldValues, "modificare");
  } else {
    return;
  }
  d.Store();
  d.state = DataSetState::Browse;
}

std::vector<TIBDataSet::UpdateFailure> TIBDataSet::ApplyUpdates() {
  Impl& d = *impl_;
  std::vector<UpdateFailure> failures;
  if (!d.active) return failures;
  d.CheckBrowse();
  std::vector<std::size_t> pending;  // in the order of posting
  for (std::size_t r = 0; r < d.rows.size(); ++r)
    if (d.rows[r].pending) pending.push_back(r);
  if (pending.empty()) return failures;
  std::vector<std::optional<IBError>> refused(pending.size());
  const long current = d.cur;
  try {
    d.WritePending(pending, refused);
  } catch (...) {
    d.cur = current;
    d.Load();
    throw;
  }
  // The refused rows leave the dataset; the dataset stays on its row, or the last one.
  long cur = current;
  for (std::size_t i = pending.size(); i-- > 0;) {
    const long r = static_cast<long>(pending[i]);
    if (!refused[i]) {
      d.rows[r].pending = false;
      continue;
    }
    d.rows.erase(d.rows.begin() + r);
    if (cur == r) cur = -1;
    if (cur > r) --cur;
  }
  for (std::size_t i = 0; i < pending.size(); ++i)
    if (refused[i]) failures.push_back({i, *refused[i]});
  d.cur = cur >= 0 ? cur : static_cast<long>(d.rows.size()) - 1;
  d.bof = d.rows.empty();
  d.eof = d.rows.empty();
  d.Load();
  return failures;
}

void TIBDataSet::CancelUpdates() {
  Impl& d = *impl_;
  if (!d.active) return;
  Cancel();
  std::erase_if(d.rows, [](const Impl::Row& row) { return row.pending; });
  d.cur = static_cast<long>(d.rows.size()) - 1;
  d.bof = d.eof = d.rows.empty();
  d.Load();
}

std::vector<std::vector<Variant>> TIBDataSet::TakeUpdates() {
  Impl& d = *impl_;
  std::vector<std::vector<Variant>> taken;
  if (!d.active) return taken;
  d.CheckBrowse();
  for (Impl::Row& row : d.rows)
    if (row.pending) taken.push_back(std::move(row.values));
  std::erase_if(d.rows, [](const Impl::Row& row) { return row.pending; });
  d.cur = static_cast<long>(d.rows.size()) - 1;
  d.bof = d.eof = d.rows.empty();
  d.Load();
  return taken;
}

std::vector<TIBDataSet::UpdateFailure> TIBDataSet::InsertRows(std::vector<std::vector<Variant>>& rows) {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckBrowse();
  const std::size_t base = d.rows.size();
  const long current = d.cur;
  std::vector<std::size_t> positions;
  for (std::vector<Variant>& row : rows) {
    row.resize(d.fields.size());
    positions.push_back(d.rows.size());
    d.rows.push_back(Impl::Row{std::move(row), true});
  }
  std::vector<std::optional<IBError>> refused(rows.size());
  const auto giveBack = [&] {
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(d.rows[base + i].values);
    d.rows.resize(base);
    d.cur = current;
    d.Load();
  };
  try {
    d.WritePending(positions, refused);
  } catch (...) {
    giveBack();
    throw;
  }
  giveBack();
  std::vector<UpdateFailure> failures;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (refused[i]) failures.push_back({i, *refused[i]});
  return failures;
}

void TIBDataSet::OpenOnRows(std::vector<std::vector<Variant>> rows) {
  Close();
  OpenEmpty();
  Impl& d = *impl_;
  d.CloseCursor();  // an open for real read the rows of its parameters: these replace them
  d.rows.clear();
  for (std::vector<Variant>& row : rows) {
    row.resize(d.fields.size());
    d.rows.push_back(Impl::Row{std::move(row), false});
  }
  d.fetched = d.rows.size();
  d.ToFirstRow();
}

bool TIBDataSet::UpdatesPending() const {
  for (const Impl::Row& row : impl_->rows)
    if (row.pending) return true;
  return false;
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
  if (!d.rows[d.cur].pending)
    d.RunWrite(d.StatementFor(d.deleteStatement, DeleteSQL, nullptr), d.rows[d.cur].values, "eliminare");
  d.rows.erase(d.rows.begin() + d.cur);
  if (d.cur < static_cast<long>(d.fetched)) --d.fetched;
  if (d.cur == static_cast<long>(d.fetched) && d.cursor) d.FetchOne();
  if (d.cur >= static_cast<long>(d.rows.size())) d.cur = static_cast<long>(d.rows.size()) - 1;
  d.bof = d.eof = d.rows.empty();
  d.Load();
}

int TIBDataSet::FieldCount() const { return static_cast<int>(impl_->fields.size()); }
int TIBDataSet::FieldsVersion() const { return impl_->fieldsVersion; }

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
