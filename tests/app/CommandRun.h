#pragma once
// The built molvera-import run in a shell as a technician would, and the rows of a target
// database read back once the command has let its files go.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/Variant.h"
#include "tests/support/Files.h"
#include "tests/support/TargetDatabase.h"

namespace molvera::testkit {

struct CommandResult {
  int exitCode = -1;
  std::string out, err;
};

// molvera-import with `words`; the error stream goes through a file in `scratch`. On Windows the
// command goes through cmd.exe, and its text streams' line ends are given back as '\n'.
inline CommandResult RunImportCommand(const std::vector<std::string>& words, const std::filesystem::path& scratch) {
#ifdef _WIN32
  const auto quoted = [](const std::string& word) { return "\"" + word + "\""; };
#else
  const auto quoted = [](const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
#endif
  std::string command = quoted(MOLVERA_IMPORT_EXE);
  for (const auto& w : words) command += " " + quoted(w);
  const auto errFile = scratch / "stderr.txt";
  command += " 2>" + quoted(errFile.string());
  CommandResult r;
#ifdef _WIN32
  // cmd.exe takes off the first and the last quote of the whole line.
  FILE* pipe = ::_popen(("\"" + command + "\"").c_str(), "rb");
#else
  FILE* pipe = ::popen(command.c_str(), "r");
#endif
  if (!pipe) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
#ifdef _WIN32
  r.exitCode = ::_pclose(pipe);
  r.err = ReadFile(errFile);
  for (std::string* text : {&r.out, &r.err})
    for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
#else
  const int status = ::pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadFile(errFile);
#endif
  return r;
}

// Each patient of an archive by its source code (OLDCOD): the counts of its rows in every table
// and the sums of its folder totals, as text. A source patient found twice is a failure.
inline std::map<std::string, std::string> PatientsBySourceCode(const std::filesystem::path& archive,
                                                               const std::string& user = "sysdba",
                                                               const std::string& password = "quillbown") {
  const auto rows = TargetDatabase(archive, {user, password}).Values(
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
      "from ANAGRAFICA a");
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

}  // namespace molvera::testkit
