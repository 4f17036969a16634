#pragma once
// Runs a stored procedure by name: inputs set through ParamByName, outputs read the same way
// after ExecProc (parameter names as the procedure declares them, matched without case).

#include <memory>
#include <string>

#include "access/firebird/IBDataSet.h"

namespace molvera::ib {

class TIBStoredProc {
 public:
  TIBStoredProc();
  ~TIBStoredProc();

  TIBDatabase* Database = nullptr;
  TIBTransaction* Transaction = nullptr;
  std::string StoredProcName;

  TIBParam& ParamByName(const std::string& name);  // raises IBError for a name it does not have
  void ExecProc();  // starts the transaction when not active; raises IBError (missing procedure...)
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace molvera::ib
