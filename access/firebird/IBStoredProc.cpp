#include "access/firebird/IBStoredProc.h"

#include <cctype>

#include "access/firebird/FbClient.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBTransaction.h"
#include "access/firebird/SqlText.h"
#include "platform/Text.h"

using namespace Firebird;

namespace molvera::ib {

struct TIBStoredProc::Impl {
  // What the parameters were learned for; a change of any of them learns them again.
  TIBDatabase* db = nullptr;
  IAttachment* att = nullptr;
  std::string name;
  std::string statement;  // "execute procedure NAME(?, ...)"
  std::vector<std::unique_ptr<TIBParam>> inputs, outputs;

  // Learns the procedure's parameters from the system tables when it has not yet for this name
  // on this connection.
  void Learn(TIBStoredProc& sp);
};

namespace {

std::string QuoteName(const std::string& stored) {
  bool plain = !stored.empty() && std::isupper(static_cast<unsigned char>(stored[0]));
  for (char c : stored) {
    plain = plain && (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
                      c == '_' || c == '$');
  }
  if (plain) return stored;
  std::string quoted = "\"";
  for (char c : stored) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

TIBStoredProc::TIBStoredProc() : impl_(std::make_unique<Impl>()) {}
TIBStoredProc::~TIBStoredProc() = default;

namespace {

struct Target {
  TIBDatabase* db;
  TIBTransaction* tr;
};

Target Resolve(TIBStoredProc& sp) {
  TIBDatabase* db = sp.Database ? sp.Database : (sp.Transaction ? sp.Transaction->DefaultDatabase : nullptr);
  if (!db) throw IBError("La procedura " + sp.StoredProcName + " non ha un database");
  TIBTransaction* tr = sp.Transaction ? sp.Transaction : db->DefaultTransaction;
  if (!tr) throw IBError("La procedura " + sp.StoredProcName + " non ha una transazione");
  fb::Internal::Of(*db).Attachment();
  return {db, tr};
}

}  // namespace

void TIBStoredProc::Impl::Learn(TIBStoredProc& sp) {
  const Target t = Resolve(sp);
  const bool learned = db == t.db && att == fb::Internal::Of(*t.db).att && SameText(name, sp.StoredProcName);
  if (learned && !statement.empty()) return;
  const std::string what = "Impossibile preparare la procedura " + sp.StoredProcName;
  try {
    fb::Context ctx = fb::ContextFor(*t.db, *t.tr);
    auto find = ctx.db.Prepare(
        ctx.tra, "select rdb$procedure_name from rdb$procedures where rdb$procedure_name = ? or rdb$procedure_name = ?", false);
    const std::string wanted = Trim(sp.StoredProcName);
    std::vector<Variant> found = fb::Execute(ctx, *find, {Variant(wanted), Variant(AsciiUpper(wanted))},
                                             [](std::size_t) { return std::string("il nome della procedura"); });
    if (found.empty() || found[0].IsNull()) {
      throw IBError("La procedura " + sp.StoredProcName + " non esiste nel database " + t.db->DatabaseName);
    }
    const std::string stored = Trim(found[0].AsString());
    auto params = ctx.db.Prepare(ctx.tra,
                                 "select rdb$parameter_name, rdb$parameter_type from rdb$procedure_parameters "
                                 "where rdb$procedure_name = ? order by rdb$parameter_type, rdb$parameter_number",
                                 false);
    std::vector<unsigned char> in;
    fb::BuildInput(ctx, *params, {Variant(stored)}, [](std::size_t) { return std::string("il nome della procedura"); }, in);
    fb::Status st;
    fb::CountStatement();
    fb::CountRoundTrip();
    fb::Owned<IResultSet> rs(params->stmt->openCursor(&st, ctx.tra, params->inMeta, in.data(), params->outMeta, 0));
    std::vector<unsigned char> out(params->outMeta->getMessageLength(&st));
    inputs.clear();
    outputs.clear();
    while (rs->fetchNext(&st, out.data()) == IStatus::RESULT_OK) {
      const std::string param = Trim(fb::ReadValue(ctx, params->outputs[0], out.data()).AsString());
      const bool output = fb::ReadValue(ctx, params->outputs[1], out.data()).AsInteger() == 1;
      (output ? outputs : inputs).push_back(std::make_unique<TIBParam>(param));
    }
    rs->close(&st);
    rs.Disown();
    std::string text = "execute procedure " + QuoteName(stored);
    if (!inputs.empty()) text += "(" + sql::Join(std::vector<std::string>(inputs.size(), "?"), ", ") + ")";
    statement = text;
    db = t.db;
    att = ctx.db.att;
    name = sp.StoredProcName;
  } catch (const FbException& e) {
    statement.clear();
    fb::Raise(e, what);
  } catch (...) {
    statement.clear();
    throw;
  }
}

TIBParam& TIBStoredProc::ParamByName(const std::string& name) {
  impl_->Learn(*this);
  for (auto* list : {&impl_->inputs, &impl_->outputs}) {
    for (auto& p : *list) {
      if (SameText(p->Name(), name)) return *p;
    }
  }
  throw IBError("La procedura " + StoredProcName + " non ha il parametro " + name);
}

void TIBStoredProc::ExecProc() {
  impl_->Learn(*this);
  Impl& d = *impl_;
  const Target t = Resolve(*this);
  try {
    fb::Context ctx = fb::ContextFor(*t.db, *t.tr);
    std::shared_ptr<fb::Prepared> p = ctx.db.Prepare(ctx.tra, d.statement, false);
    std::vector<Variant> values;
    for (auto& in : d.inputs) values.push_back(in->Value());
    const std::vector<Variant> out =
        fb::Execute(ctx, *p, values, [&](std::size_t i) { return "il parametro " + d.inputs[i]->Name(); });
    for (std::size_t i = 0; i < d.outputs.size() && i < out.size(); ++i) d.outputs[i]->SetValue(out[i]);
  } catch (const FbException& e) {
    fb::Raise(e, "Errore nella procedura " + StoredProcName);
  } catch (const IBError& e) {
    throw e.Within("Errore nella procedura " + StoredProcName);
  }
}

void TIBStoredProc::Close() {
  for (auto& p : impl_->outputs) p->Clear();
}

}  // namespace molvera::ib
