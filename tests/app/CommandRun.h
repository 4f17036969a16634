#pragma once
// The built molvera-import run in a shell as a technician would, and the rows of a target
// database read back once the command has let its files go.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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

// A connection to a database (a file, or "host/port:path" through a server), with its default
// transaction.
struct FileConnection {
  ib::TIBDatabase db;
  ib::TIBTransaction tr;
  FileConnection(const std::filesystem::path& database, int dialect, const std::string& user = "sysdba",
                 const std::string& password = "quillbown") {
    db.DatabaseName = database.string();
    db.Params = {"user_name=" + user, "password=" + password};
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

// Every row of `select` on the database, each as its column values.
inline std::vector<std::vector<Variant>> SelectRows(const std::filesystem::path& database, int dialect,
                                                    const std::string& select, const std::string& user = "sysdba",
                                                    const std::string& password = "quillbown") {
  FileConnection c(database, dialect, user, password);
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

// Each patient of an archive by its source code (OLDCOD): the counts of its rows in every table
// and the sums of its folder totals, as text. A source patient found twice is a failure.
inline std::map<std::string, std::string> PatientsBySourceCode(const std::filesystem::path& archive,
                                                               const std::string& user = "sysdba",
                                                               const std::string& password = "quillbown") {
  const auto rows = SelectRows(
      archive, 1,
      "select a.OLDCOD, "
      "(select count(*) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select count(*) from CLINICA c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select count(*) from CONTAB c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select count(*) from IMMAGINI c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select count(*) from ANAMNESI c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select sum(PREVENTIVO) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select sum(PREVTOTSCONT) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select sum(CUREFATTE) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select sum(ACCONTI) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select sum(FATTURATO) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select sum(SALDOPARZIALE) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE) "
      "from ANAGRAFICA a",
      user, password);
  std::map<std::string, std::string> patients;
  for (const auto& row : rows) {
    std::string text;
    for (std::size_t i = 1; i < row.size(); ++i) text += (i > 1 ? " | " : "") + row[i].AsString();
    EXPECT_TRUE(patients.emplace(row[0].AsString(), text).second) << "source patient imported twice: " << row[0].AsString();
  }
  return patients;
}

// Every patient of `survivors` is a source patient with exactly the rows it has in `reference`.
inline void ExpectWholePatients(const std::map<std::string, std::string>& survivors,
                                const std::map<std::string, std::string>& reference) {
  for (const auto& [code, rows] : survivors) {
    const auto expected = reference.find(code);
    ASSERT_NE(expected, reference.end()) << "patient " << code << " is not a source patient";
    EXPECT_EQ(rows, expected->second) << "patient " << code << " is not whole";
  }
}

// The single integer of a "select count(*) ..." on the database file.
inline std::int64_t SelectCount(const std::filesystem::path& database, int dialect, const std::string& select) {
  return SelectRows(database, dialect, select).at(0).at(0).AsInteger();
}

}  // namespace molvera::testing
