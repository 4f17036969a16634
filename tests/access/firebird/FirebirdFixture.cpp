/*
 * Gives the client tests real Firebird databases to work on. UniqueDatabasePath and TestDatabase
 * put their files in a TestFolder. ServerAddress and ServerPassword read the loopback server's
 * settings from the environment, and AddressOf uses them to choose between the embedded engine and
 * the server. TestDatabase first builds the connection string, then attaches with Create and sets
 * up the shared transaction. Bind fills a dataset's five statements from a table, its columns and
 * its key columns.
 */
#include "FirebirdFixture.h"

#include <atomic>
#include <cstdlib>

namespace molvera::testkit {

std::filesystem::path UniqueDatabasePath(const std::string& tag) {
  // Both statics are set up on the first call and shared by every later call in the process. The
  // atomic counter keeps names distinct across threads: tag "x" gives x-0.fdb, then x-1.fdb.
  static const TestFolder folder;
  static std::atomic<int> counter{0};
  return folder / (tag + "-" + std::to_string(counter++) + ".fdb");
}

std::string ServerAddress() {
  const char* v = std::getenv("MOLVERA_FB_SERVER");
  // An unset variable gives "", which callers read as meaning no server.
  return v ? v : "";
}

std::string ServerPassword() {
  const char* v = std::getenv("MOLVERA_FB_PASSWORD");
  return v ? v : "";
}

std::string EngineName(Engine engine) { return engine == Engine::Server ? "Server" : "Embedded"; }

std::string AddressOf(Engine engine) { return engine == Engine::Server ? ServerAddress() : ""; }

namespace {

Login TestLogin(int dialect, const std::string& server) {
  // The embedded engine takes a fixed default password; through the server, the password comes
  // from the environment.
  return {"SYSDBA", server.empty() ? std::string("masterkey") : ServerPassword(), dialect};
}

}  // namespace

TestDatabase::TestDatabase(const std::string& tag, int dialect, const std::string& server)
    : name_((server.empty() ? "" : server + ":") + (folder_ / (tag + ".fdb")).string()),
      target_(name_, TestLogin(dialect, server), TargetDatabase::Attach::Create) {
  // With nowait, a lock conflict raises an error at once instead of blocking the test.
  tr.Params = {"read_committed", "rec_version", "nowait"};
}

void TestDatabase::Bind(ib::TIBDataSet& ds, const std::string& table, const std::vector<std::string>& columns,
                        const std::vector<std::string>& keys, const std::string& where) {
  // With columns {A,B}, prefix ":" and separator ",", this gives ":A,:B".
  auto list = [&](const std::string& prefix, const std::string& sep) {
    std::string s;
    for (std::size_t i = 0; i < columns.size(); ++i) s += (i ? sep : "") + prefix + columns[i];
    return s;
  };
  auto keyList = [&](const std::string& prefix) {
    std::string s;
    // With keys {A,B} and prefix "OLD_", this gives "A = :OLD_A and B = :OLD_B".
    for (std::size_t i = 0; i < keys.size(); ++i) s += (i ? " and " : "") + keys[i] + " = :" + prefix + keys[i];
    return s;
  };
  std::string set;
  for (std::size_t i = 0; i < columns.size(); ++i) set += (i ? ",\n  " : "  ") + columns[i] + " = :" + columns[i];
  ds.Database = &db;
  ds.Transaction = &tr;
  ds.SelectSQL = {"select * from " + table};
  // The filter becomes a second line of the select.
  if (!where.empty()) ds.SelectSQL.push_back(where);
  ds.InsertSQL = {"Insert into " + table, "  (" + list("", ",") + ")", "values", "  (" + list(":", ",") + ")"};
  // The row is found through the OLD_ values, so an update can also change the key columns.
  ds.ModifySQL = {"Update " + table, "Set", set, "where", "  " + keyList("OLD_")};
  ds.RefreshSQL = {"Select", "  " + list("", ",\n  "), "from " + table, "where", "  " + keyList("")};
  ds.DeleteSQL = {"delete from " + table, "where", "  " + keyList("")};
}

}  // namespace molvera::testkit
