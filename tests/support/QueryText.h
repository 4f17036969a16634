#pragma once
// The rows of a select on a target database, each value as text, read in a transaction of their
// own; a connection that was closed is closed again.

#include <string>
#include <vector>

#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBTransaction.h"

namespace molvera::testing {

inline std::vector<std::vector<std::string>> QueryText(ib::TIBDatabase& database, const std::string& select,
                                                       const std::string& nullText = "") {
  const bool wasConnected = database.Connected();
  database.Open();
  std::vector<std::vector<std::string>> rows;
  {
    ib::TIBTransaction transaction;
    transaction.DefaultDatabase = &database;
    ib::TIBDataSet data;
    data.Database = &database;
    data.Transaction = &transaction;
    data.SelectSQL = {select};
    data.Open();
    for (data.First(); !data.Eof(); data.Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < data.FieldCount(); ++i)
        row.push_back(data.Fields(i).IsNull() ? nullText : data.Fields(i).AsString());
      rows.push_back(row);
    }
    data.Close();
    transaction.Commit();
  }
  if (!wasConnected) database.Close();
  return rows;
}

}  // namespace molvera::testing
