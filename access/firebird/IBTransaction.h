#pragma once
// A transaction on one connection. Params take the names "read_committed", "rec_version",
// "nowait" (also "concurrency", "consistency", "wait", "read", "write"); no parameters gives the
// server's defaults. Commit and Rollback close every dataset that uses the transaction.

#include <memory>
#include <string>
#include <vector>

namespace molvera::ib {

class TIBDatabase;
class TIBDataSet;
namespace fb { struct Internal; }

enum class TransactionAction { Rollback, Commit, RollbackRetaining, CommitRetaining };

class TIBTransaction {
 public:
  TIBTransaction();
  ~TIBTransaction();  // an active transaction takes DefaultAction
  TIBTransaction(const TIBTransaction&) = delete;
  TIBTransaction& operator=(const TIBTransaction&) = delete;

  TIBDatabase* DefaultDatabase = nullptr;
  std::vector<std::string> Params;
  TransactionAction DefaultAction = TransactionAction::Commit;

  bool Active() const;
  void StartTransaction();  // raises IBError when already active or not connected
  void Commit();            // ends it; datasets using it are closed, unposted rows lost
  void CommitRetaining();   // keeps it and its datasets open
  void Rollback();
  void RollbackRetaining();
  // A savepoint of the active transaction, on each database it spans; one made before under the
  // same name is replaced. RollbackToSavepoint undoes what was written since and closes the
  // datasets (rows they hold may be gone); the transaction stays active. `name` is an identifier.
  void Savepoint(const std::string& name);
  void RollbackToSavepoint(const std::string& name);
  void ReleaseSavepoint(const std::string& name);
  // Ends an active transaction with DefaultAction (used when the connection closes).
  void EndWithDefaultAction();

 private:
  friend struct fb::Internal;  // the layer's own sources reach the state through FbClient.h
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace molvera::ib
