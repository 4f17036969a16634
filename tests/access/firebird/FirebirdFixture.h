#pragma once
// Real databases for the client tests: fresh files made by the embedded engine (or by the
// loopback server when MOLVERA_FB_SERVER names it), one per test, removed afterwards.
//
// A file is held by one engine at a time, so a database a test reaches through the server is
// a file of its own that no embedded engine of the test process opens.

#include <filesystem>
#include <string>
#include <vector>

#include "access/firebird/IBDataSet.h"
#include "tests/support/TargetDatabase.h"
#include "tests/support/TestFolder.h"

namespace molvera::testkit {

// A file name no other test process uses, in a folder removed when the process ends.
std::filesystem::path UniqueDatabasePath(const std::string& tag);

// "localhost/3052" when the loopback server runs for the tests, "" otherwise.
std::string ServerAddress();
std::string ServerPassword();

// Why a test that needs the loopback server is skipped without it.
inline constexpr const char* kNoServer =
    "MOLVERA_FB_SERVER is not set: start scripts/firebird-server.sh and export its env";

// The engine a parameterised test runs on.
enum class Engine { Embedded, Server };
std::string EngineName(Engine engine);
// What TestDatabase takes for the engine: "" (embedded) or ServerAddress().
std::string AddressOf(Engine engine);

// A database created for one test, connected, with one transaction as IBX's window uses it.
class TestDatabase {
  TestFolder folder_;  // first: removed once the connection has closed
  std::string name_;
  TargetDatabase target_;

 public:
  // `server` empty: embedded; otherwise "host/port" and the file is created through it.
  TestDatabase(const std::string& tag, int dialect, const std::string& server = "");

  void Run(const std::string& script) { target_.Run({script}); }  // runs and commits
  // Binds a dataset to the table with the statements a statement-generating dataset writes.
  void Bind(ib::TIBDataSet& ds, const std::string& table, const std::vector<std::string>& columns,
            const std::vector<std::string>& keys, const std::string& where = "");
  // A second connection to the same file (embedded only after this one closed).
  std::string Name() const { return name_; }

  ib::TIBDatabase& db = target_.db;
  ib::TIBTransaction& tr = target_.tr;
};

}  // namespace molvera::testkit
