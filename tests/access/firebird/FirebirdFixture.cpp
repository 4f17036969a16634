#include "FirebirdFixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "access/firebird/IBScript.h"

namespace molvera::ib::test {

std::filesystem::path UniqueDatabasePath(const std::string& tag) {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         ("molvera-fbtest-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".fdb");
}

std::string ServerAddress() {
  const char* v = std::getenv("MOLVERA_FB_SERVER");
  return v ? v : "";
}

std::string ServerPassword() {
  const char* v = std::getenv("MOLVERA_FB_PASSWORD");
  return v ? v : "";
}

std::string EngineName(Engine engine) { return engine == Engine::Server ? "Server" : "Embedded"; }

std::string AddressOf(Engine engine) { return engine == Engine::Server ? ServerAddress() : ""; }

TestDatabase::TestDatabase(const std::string& tag, int dialect, const std::string& server)
    : path(UniqueDatabasePath(tag)) {
  name_ = server.empty() ? path.string() : server + ":" + path.string();
  db.DatabaseName = name_;
  db.SQLDialect = dialect;
  db.Params = {"user_name=SYSDBA", "password=" + (server.empty() ? std::string("masterkey") : ServerPassword())};
  db.DefaultTransaction = &tr;
  tr.DefaultDatabase = &db;
  tr.Params = {"read_committed", "rec_version", "nowait"};
  db.CreateDatabase();
}

TestDatabase::~TestDatabase() {
  try {
    db.Close();
  } catch (...) {
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void TestDatabase::Run(const std::string& script) {
  TIBScript s;
  s.Database = &db;
  s.Transaction = &tr;
  s.Script = {script};
  s.ExecuteScript();
  if (tr.Active()) tr.Commit();
}

void TestDatabase::Bind(TIBDataSet& ds, const std::string& table, const std::vector<std::string>& columns,
                        const std::vector<std::string>& keys, const std::string& where) {
  auto list = [&](const std::string& prefix, const std::string& sep) {
    std::string s;
    for (std::size_t i = 0; i < columns.size(); ++i) s += (i ? sep : "") + prefix + columns[i];
    return s;
  };
  auto keyList = [&](const std::string& prefix) {
    std::string s;
    for (std::size_t i = 0; i < keys.size(); ++i) s += (i ? " and " : "") + keys[i] + " = :" + prefix + keys[i];
    return s;
  };
  std::string set;
  for (std::size_t i = 0; i < columns.size(); ++i) set += (i ? ",\n  " : "  ") + columns[i] + " = :" + columns[i];
  ds.Database = &db;
  ds.Transaction = &tr;
  ds.SelectSQL = {"select * from " + table};
  if (!where.empty()) ds.SelectSQL.push_back(where);
  ds.InsertSQL = {"Insert into " + table, "  (" + list("", ",") + ")", "values", "  (" + list(":", ",") + ")"};
  ds.ModifySQL = {"Update " + table, "Set", set, "where", "  " + keyList("OLD_")};
  ds.RefreshSQL = {"Select", "  " + list("", ",\n  "), "from " + table, "where", "  " + keyList("")};
  ds.DeleteSQL = {"delete from " + table, "where", "  " + keyList("")};
}

}  // namespace molvera::ib::test
