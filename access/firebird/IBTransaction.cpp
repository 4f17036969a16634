#include "access/firebird/IBTransaction.h"

#include "access/firebird/FbClient.h"
#include "access/firebird/IBDataSet.h"
#include "platform/Text.h"

using namespace Firebird;

namespace molvera::ib {

std::vector<unsigned char> TIBTransaction::Impl::Tpb() const {
  std::vector<unsigned char> bytes;
  if (self.Params.empty()) return bytes;  // the server's defaults
  static const struct {
    const char* name;
    unsigned char tag;
  } kTags[] = {{"read_committed", isc_tpb_read_committed}, {"rec_version", isc_tpb_rec_version},
               {"no_rec_version", isc_tpb_no_rec_version}, {"nowait", isc_tpb_nowait},
               {"wait", isc_tpb_wait},                     {"concurrency", isc_tpb_concurrency},
               {"consistency", isc_tpb_consistency},       {"read", isc_tpb_read},
               {"write", isc_tpb_write}};
  fb::Status st;
  fb::Owned<IXpbBuilder> tpb(fb::Util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0));
  for (const std::string& line : self.Params) {
    std::string name = Trim(line);
    if (name.empty()) continue;
    if (name.rfind("isc_tpb_", 0) == 0) name = name.substr(8);
    bool known = false;
    for (const auto& t : kTags) {
      if (SameText(name, t.name)) {
        tpb->insertTag(&st, t.tag);
        known = true;
      }
    }
    if (!known) throw IBError("Parametro di transazione sconosciuto: " + line);
  }
  const unsigned char* buffer = tpb->getBuffer(&st);
  bytes.assign(buffer, buffer + tpb->getBufferLength(&st));
  return bytes;
}

ITransaction* TIBTransaction::Impl::HandleFor(TIBDatabase& db) {
  for (const Handle& h : handles) {
    if (h.db == &db) return h.tra;
  }
  IAttachment* att = fb::Internal::Of(db).Attachment();
  const std::vector<unsigned char> tpb = Tpb();
  try {
    fb::Status st;
    fb::CountRoundTrip();
    fb::Owned<ITransaction> tra(
        att->startTransaction(&st, static_cast<unsigned>(tpb.size()), tpb.empty() ? nullptr : tpb.data()));
    handles.push_back({&db, tra.get()});
    tra.Disown();
  } catch (const FbException& e) {
    fb::Raise(e, "Impossibile avviare la transazione sul database " + db.DatabaseName);
  }
  fb::Internal::Of(db).transactions.insert(&self);
  active = true;
  return handles.back().tra;
}

void TIBTransaction::Impl::CloseDataSets(TIBDatabase* onlyDb) {
  for (TIBDataSet* ds : std::set<TIBDataSet*>(datasets)) {
    if (!onlyDb || OpenDatabaseOf(*ds) == onlyDb) ds->Close();
  }
}

void TIBTransaction::Impl::End(bool commit, bool retaining) {
  if (!active) throw IBError("La transazione non è attiva");
  if (!retaining) CloseDataSets(nullptr);
  std::string failure;
  StatusCodes codes;
  for (auto it = handles.begin(); it != handles.end();) {
    try {
      fb::Status st;
      fb::CountRoundTrip();
      if (commit && retaining) {
        it->tra->commitRetaining(&st);
      } else if (commit) {
        it->tra->commit(&st);
      } else if (retaining) {
        it->tra->rollbackRetaining(&st);
      } else {
        it->tra->rollback(&st);
      }
    } catch (const FbException& e) {
      if (failure.empty()) {
        failure = std::string(commit ? "Impossibile confermare la transazione" : "Impossibile annullare la transazione") +
                  " sul database " + it->db->DatabaseName + ": " + fb::MessageOf(e.getStatus());
        codes = fb::CodesOf(e.getStatus());
      }
      // A commit that failed leaves the transaction open: it stays, so the caller can roll back.
      ++it;
      continue;
    }
    if (retaining) {
      ++it;
    } else {
      fb::Internal::Of(*it->db).transactions.erase(&self);
      it = handles.erase(it);
    }
  }
  if (!retaining && handles.empty()) active = false;
  if (!failure.empty()) throw IBError(failure, codes);
}

void TIBTransaction::Impl::RunOnEach(const std::string& statement, const std::string& failure) {
  if (!active) throw IBError("La transazione non è attiva");
  for (const Handle& h : handles) {
    try {
      fb::Context ctx{fb::Internal::Of(*h.db), h.tra};
      std::shared_ptr<fb::Prepared> p = ctx.db.Prepare(h.tra, statement, false);
      fb::Execute(ctx, *p, {}, [](std::size_t) { return std::string(); });
    } catch (const FbException& e) {
      fb::Raise(e, failure + " sul database " + h.db->DatabaseName);
    }
  }
}

void TIBTransaction::Impl::DatabaseClosing(TIBDatabase& db) {
  CloseDataSets(&db);
  for (auto it = handles.begin(); it != handles.end(); ++it) {
    if (it->db != &db) continue;
    const bool commit = self.DefaultAction == TransactionAction::Commit || self.DefaultAction == TransactionAction::CommitRetaining;
    ITransaction* tra = it->tra;
    handles.erase(it);
    if (handles.empty()) active = false;
    try {
      fb::Status st;
      fb::CountRoundTrip();
      commit ? tra->commit(&st) : tra->rollback(&st);
    } catch (const FbException& e) {
      // The work cannot be kept: roll it back so the connection can close.
      CheckStatusWrapper cs(fb::Master()->getStatus());
      tra->rollback(&cs);
      if (cs.getState() & IStatus::STATE_ERRORS) tra->release();
      cs.dispose();
      fb::Raise(e, "Impossibile confermare la transazione sul database " + db.DatabaseName);
    }
    return;
  }
}

void TIBTransaction::Impl::Forget(TIBDatabase& db) {
  std::erase_if(handles, [&](const Handle& h) { return h.db == &db; });
  if (handles.empty()) active = false;
  if (self.DefaultDatabase == &db) self.DefaultDatabase = nullptr;
}

TIBTransaction::TIBTransaction() : impl_(std::make_unique<Impl>(*this)) {}

TIBTransaction::~TIBTransaction() {
  try {
    EndWithDefaultAction();
  } catch (...) {
    // The owner is going away; a failed end leaves the server to roll back.
  }
  impl_->CloseDataSets(nullptr);
  for (auto& h : impl_->handles) {
    fb::Internal::Of(*h.db).transactions.erase(this);
    h.tra->release();
  }
}

bool TIBTransaction::Active() const { return impl_->active; }

void TIBTransaction::StartTransaction() {
  if (impl_->active) throw IBError("La transazione è già attiva");
  if (!DefaultDatabase) throw IBError("La transazione non ha un database");
  if (!DefaultDatabase->Connected()) throw IBError("Il database " + DefaultDatabase->DatabaseName + " non è connesso");
  impl_->HandleFor(*DefaultDatabase);
}

void TIBTransaction::Commit() { impl_->End(true, false); }
void TIBTransaction::CommitRetaining() { impl_->End(true, true); }
void TIBTransaction::Rollback() { impl_->End(false, false); }
void TIBTransaction::RollbackRetaining() { impl_->End(false, true); }

void TIBTransaction::Savepoint(const std::string& name) {
  impl_->RunOnEach("SAVEPOINT " + name, "Impossibile creare il punto di ripristino " + name);
}

void TIBTransaction::RollbackToSavepoint(const std::string& name) {
  impl_->CloseDataSets(nullptr);
  impl_->RunOnEach("ROLLBACK TO SAVEPOINT " + name, "Impossibile tornare al punto di ripristino " + name);
}

void TIBTransaction::ReleaseSavepoint(const std::string& name) {
  impl_->RunOnEach("RELEASE SAVEPOINT " + name + " ONLY", "Impossibile rilasciare il punto di ripristino " + name);
}

void TIBTransaction::EndWithDefaultAction() {
  if (!impl_->active) return;
  const bool commit = DefaultAction == TransactionAction::Commit || DefaultAction == TransactionAction::CommitRetaining;
  impl_->End(commit, false);
}

}  // namespace molvera::ib
