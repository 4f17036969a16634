#pragma once
// The built molvera-import run in a shell as a technician would, and the rows of a target
// database read back once the command has let its files go.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBScript.h"
#include "access/firebird/IBTransaction.h"
#include "platform/Variant.h"

namespace molvera::testing {

struct CommandResult {
  int exitCode = -1;
  std::string out, err;
};

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// molvera-import with `words`; the error stream goes through a file in `scratch`.
inline CommandResult RunImportCommand(const std::vector<std::string>& words, const std::filesystem::path& scratch) {
  const auto quoted = [](const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string command = quoted(MOLVERA_IMPORT_EXE);
  for (const auto& w : words) command += " " + quoted(w);
  const auto errFile = scratch / "stderr.txt";
  command += " 2>" + quoted(errFile.string());
  CommandResult r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
  const int status = ::pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadFile(errFile);
  return r;
}

// A connection to a database file as sysdba, with its default transaction.
struct FileConnection {
  ib::TIBDatabase db;
  ib::TIBTransaction tr;
  FileConnection(const std::filesystem::path& database, int dialect) {
    db.DatabaseName = database.string();
    db.Params = {"user_name=sysdba", "password=quillbown"};
    db.SQLDialect = dialect;
    db.DefaultTransaction = &tr;
    tr.DefaultDatabase = &db;
    db.Open();
  }
  ~FileConnection() {
    if (tr.Active()) tr.Commit();
    db.Close();
  }
};

// Every row of `select` on the database file, each as its column values.
inline std::vector<std::vector<Variant>> SelectRows(const std::filesystem::path& database, int dialect,
                                                    const std::string& select) {
  FileConnection c(database, dialect);
  ib::TIBDataSet ds;
  ds.Database = &c.db;
  ds.Transaction = &c.tr;
  ds.SelectSQL = {select};
  ds.Open();
  std::vector<std::vector<Variant>> rows;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::vector<Variant> row;
    for (int i = 0; i < static_cast<int>(ds.FieldCount()); ++i) row.push_back(ds.Fields(i).AsVariant());
    rows.push_back(std::move(row));
  }
  ds.Close();
  return rows;
}

// Runs statements on the database file and commits them.
inline void ExecuteOn(const std::filesystem::path& database, int dialect, const std::vector<std::string>& statements) {
  FileConnection c(database, dialect);
  ib::TIBScript script;
  script.Database = &c.db;
  script.Transaction = &c.tr;
  script.Script = statements;
  script.ExecuteScript();
}

// The single integer of a "select count(*) ..." on the database file.
inline std::int64_t SelectCount(const std::filesystem::path& database, int dialect, const std::string& select) {
  return SelectRows(database, dialect, select).at(0).at(0).AsInteger();
}

}  // namespace molvera::testing
