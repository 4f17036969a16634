/*
 * Opens a select, with optional "?" values, and reads it forward one row at a time. The
 * constructor prepares the text on the connection, builds the input message, opens the server
 * cursor and keeps it, with its statement and a fetch buffer, in Impl; it then describes the
 * columns. Next fetches into that buffer and decodes every column into row_, closing the cursor
 * once the rows run out or a read fails. Errors carry a message naming the table, or the select
 * text when no table is found.
 */
#include "access/firebird/IBCursor.h"

#include "access/firebird/FbClient.h"
#include "access/firebird/SqlText.h"
#include "platform/Text.h"

using namespace Firebird;

namespace molvera::ib {

struct TIBCursor::Impl {
  fb::Context ctx;
  std::shared_ptr<fb::Prepared> prepared;
  IResultSet* cursor = nullptr;
  std::vector<unsigned char> buffer;
  std::string what;

  void Close() { fb::CloseCursor(cursor, prepared); }
};

TIBCursor::TIBCursor(TIBDatabase& database, TIBTransaction& transaction, const std::string& select)
    : TIBCursor(database, transaction, select, {}) {}

TIBCursor::TIBCursor(TIBDatabase& database, TIBTransaction& transaction, const std::string& select,
                     const std::vector<Variant>& parameters) {
  const std::string table = sql::TableOf(select);
  // Built before the try so that both the server's errors and the client's checks carry the same
  // prefix.
  const std::string what = table.empty() ? "Impossibile eseguire la selezione \"" + select + "\""
                                         : "Impossibile leggere la tabella " + table;
  try {
    fb::Context ctx = fb::ContextFor(database, transaction);
    std::shared_ptr<fb::Prepared> p = ctx.db.Prepare(ctx.tra, select, false);
    if (p->outputs.empty()) throw IBError("l'istruzione non restituisce righe");
    std::vector<unsigned char> in;
    // Messages number the parameters from 1, so the first "?" is "il parametro 1".
    fb::BuildInput(ctx, *p, parameters, [](std::size_t i) { return "il parametro " + std::to_string(i + 1); }, in);
    fb::Status st;
    fb::CountStatement();
    // A select without parameters passes null metadata and a null message instead of empty ones.
    fb::Owned<IResultSet> cursor(p->stmt->openCursor(&st, ctx.tra, p->inputs.empty() ? nullptr : p->inMeta,
                                                     in.empty() ? nullptr : in.data(), p->outMeta, 0));
    impl_ = std::make_unique<Impl>(Impl{ctx, p, cursor.Disown(), {}, what});
    impl_->buffer.assign(p->outMeta->getMessageLength(&st), 0);
    // The statement stays marked busy while this cursor holds it; Close in Next hands it back.
    p->busy = true;
  } catch (const FbException& e) {
    fb::Raise(e, what);
  } catch (const IBError& e) {
    throw e.Within(what);
  }
  // Decimals come from a negative server scale, so NUMERIC with scale -2 gives 2; any other column
  // gives 0.
  for (const fb::Column& c : impl_->prepared->outputs) {
    const bool numeric = c.type == SQL_SHORT || c.type == SQL_LONG || c.type == SQL_INT64 || c.type == SQL_DOUBLE ||
                         c.type == SQL_FLOAT || c.type == SQL_D_FLOAT;
    columns_.push_back(Column{c.name, fb::DataTypeOf(c), fb::SizeOf(c), numeric && c.scale < 0 ? -c.scale : 0});
  }
}

TIBCursor::~TIBCursor() {
  if (impl_) impl_->Close();
}

std::size_t TIBCursor::Find(const std::string& name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (SameText(columns_[i].name, name)) return i;
  return std::string::npos;
}

bool TIBCursor::Next() {
  Impl& d = *impl_;
  if (!d.cursor) return false;
  try {
    fb::Status st;
    if (d.cursor->fetchNext(&st, d.buffer.data()) != IStatus::RESULT_OK) {
      d.Close();  // all read: the statement is free for others
      // Cleared so that Row() after the last row is empty rather than a stale row.
      row_.clear();
      return false;
    }
    row_.clear();
    row_.reserve(d.prepared->outputs.size());
    for (const fb::Column& c : d.prepared->outputs) row_.push_back(fb::ReadValue(d.ctx, c, d.buffer.data()));
    return true;
  } catch (const FbException& e) {
    // Closed before raising, so a failed read does not leave the statement held.
    d.Close();
    fb::Raise(e, d.what);
  }
}

}  // namespace molvera::ib
