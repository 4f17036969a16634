#pragma once
// Runs a script: statements split on Terminator (outside quotes and comments), run in turn. A
// table definition takes effect at once; data statements run in Transaction, started when not
// active, which the caller commits. "SET TERM x" lines change the terminator, as isql does.

#include <string>
#include <vector>

namespace molvera::ib {

class TIBDatabase;
class TIBTransaction;

class TIBScript {
 public:
  TIBDatabase* Database = nullptr;
  TIBTransaction* Transaction = nullptr;
  std::string Terminator = ";";
  std::vector<std::string> Script;
  // Off: a definition stays in Transaction like any statement, so that a drop and the create
  // that follows it are committed, or rolled back, together.
  bool AutoDDL = true;

  // Raises IBError with the server's message and the failing statement.
  void ExecuteScript();
  // The statements ExecuteScript would run, for tests and messages.
  std::vector<std::string> Statements() const;
};

}  // namespace molvera::ib
