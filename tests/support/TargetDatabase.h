#pragma once
// A connection to a target database for tests, set up in one line:
//
//   testkit::TargetDatabase archive(program / "database" / "pazienti.fdb");
//   archive.Run({"update ANAGRAFICA set NOME = 'x';"});
//   auto rows = archive.Rows("select * from ANAGRAFICA");
//
// A file is reached through the embedded engine, "host/port:path" through that server with the
// login given. The connection has one transaction; what is left open is committed at the end.
// RunScript and QueryText work the same way on a connection the code under test owns.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBScript.h"
#include "access/firebird/IBTransaction.h"
#include "platform/Variant.h"

namespace molvera::testkit {

// The login schema/ gives the databases the tests make, and the SQL dialect of the patient and
// configuration databases.
struct Login {
  std::string user = "sysdba";
  std::string password = "quillbown";
  int dialect = 1;
};

// One row, its columns by upper-case name.
using TargetRow = std::map<std::string, Variant>;

namespace detail {

inline void RunIn(ib::TIBDatabase& database, ib::TIBTransaction& transaction, const std::vector<std::string>& script) {
  ib::TIBScript run;
  run.Database = &database;
  run.Transaction = &transaction;
  run.Script = script;
  run.ExecuteScript();
  if (transaction.Active()) transaction.Commit();
}

// Calls `row` on every row of the select, from the first.
inline void EachRow(ib::TIBDatabase& database, ib::TIBTransaction& transaction, const std::string& select,
                    const std::function<void(ib::TIBDataSet&)>& row) {
  ib::TIBDataSet data;
  data.Database = &database;
  data.Transaction = &transaction;
  data.SelectSQL = {select};
  data.Open();
  for (data.First(); !data.Eof(); data.Next()) row(data);
  data.Close();
}

}  // namespace detail

class TargetDatabase {
 public:
  enum class Attach { Open, Create };

  explicit TargetDatabase(const std::string& database, const Login& login = {}, Attach attach = Attach::Open) {
    db.DatabaseName = database;
    db.Params = {"user_name=" + login.user, "password=" + login.password};
    db.SQLDialect = login.dialect;
    db.DefaultTransaction = &tr;
    tr.DefaultDatabase = &db;
    if (attach == Attach::Create) db.CreateDatabase();
    else db.Open();
  }
  explicit TargetDatabase(const std::filesystem::path& file, const Login& login = {}, Attach attach = Attach::Open)
      : TargetDatabase(file.string(), login, attach) {}
  explicit TargetDatabase(const char* database, const Login& login = {}, Attach attach = Attach::Open)
      : TargetDatabase(std::string(database), login, attach) {}
  // A connection a test broke on purpose (a server stopped, say) is let go as it is.
  ~TargetDatabase() {
    try {
      if (tr.Active()) tr.Commit();
      db.Close();
    } catch (...) {
    }
  }
  TargetDatabase(const TargetDatabase&) = delete;
  TargetDatabase& operator=(const TargetDatabase&) = delete;

  // Runs a script (statements ended by ';') and commits it.
  void Run(const std::vector<std::string>& script) { detail::RunIn(db, tr, script); }

  std::vector<TargetRow> Rows(const std::string& select) {
    std::vector<TargetRow> rows;
    detail::EachRow(db, tr, select, [&](ib::TIBDataSet& data) {
      TargetRow& row = rows.emplace_back();
      for (int i = 0; i < data.FieldCount(); ++i) row[data.Fields(i).FieldName()] = data.Fields(i).AsVariant();
    });
    return rows;
  }
  // The same rows, each as its values in the select's order.
  std::vector<std::vector<Variant>> Values(const std::string& select) {
    std::vector<std::vector<Variant>> rows;
    detail::EachRow(db, tr, select, [&](ib::TIBDataSet& data) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < data.FieldCount(); ++i) row.push_back(data.Fields(i).AsVariant());
    });
    return rows;
  }
  std::int64_t Count(const std::string& table, const std::string& where = "") {
    return Values("select count(*) from " + table + (where.empty() ? "" : " where " + where)).at(0).at(0).AsInteger();
  }

  ib::TIBDatabase db;
  ib::TIBTransaction tr;
};

// Runs a script on a connection in a transaction of its own, committed; a connection that was
// closed is closed again.
inline void RunScript(ib::TIBDatabase& database, const std::vector<std::string>& script) {
  const bool wasConnected = database.Connected();
  database.Open();
  {
    ib::TIBTransaction transaction;
    transaction.DefaultDatabase = &database;
    detail::RunIn(database, transaction, script);
  }
  if (!wasConnected) database.Close();
}

// The rows of a select on a connection, each value as text, read the same way.
inline std::vector<std::vector<std::string>> QueryText(ib::TIBDatabase& database, const std::string& select,
                                                       const std::string& nullText = "") {
  const bool wasConnected = database.Connected();
  database.Open();
  std::vector<std::vector<std::string>> rows;
  {
    ib::TIBTransaction transaction;
    transaction.DefaultDatabase = &database;
    detail::EachRow(database, transaction, select, [&](ib::TIBDataSet& data) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < data.FieldCount(); ++i)
        row.push_back(data.Fields(i).IsNull() ? nullText : data.Fields(i).AsString());
    });
    transaction.Commit();
  }
  if (!wasConnected) database.Close();
  return rows;
}

}  // namespace molvera::testkit
