#pragma once
// What the patient-import tests share: a fresh folder, an installation made by schema/, small
// source archives written with the sample practice's table layouts, a connection that reads
// the target back, and an observer that keeps every event.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBTransaction.h"
#include "access/paradox/TableWriter.h"
#include "import/ImportObserver.h"
#include "platform/DateTime.h"
#include "platform/Variant.h"
#include "schema/TargetSchema.h"
#include "tools/SampleTables.h"
#include "tests/support/TestFolder.h"

namespace molvera::patienttest {

using Folder = molvera::testing::TestFolder;

// A source archive written row by row: rows are in the sample practice's column order, every
// column null until set.
struct HandArchive {
  std::vector<std::vector<Variant>> patients, folders, clinical, movements;

  std::vector<Variant>& Patient(std::int64_t code, const std::string& surname, const std::string& name) {
    auto& row = patients.emplace_back(tools::kPatientColumns);
    row[tools::kPatCode] = Variant(code);
    if (!surname.empty()) row[tools::kPatSurname] = Variant(surname);
    if (!name.empty()) row[tools::kPatName] = Variant(name);
    return row;
  }
  std::vector<Variant>& FolderRow(std::int64_t code, int number, Variant opened) {
    auto& row = folders.emplace_back(tools::kFolderColumns);
    row[tools::kFolCode] = Variant(code);
    row[tools::kFolNumber] = Variant(number);
    row[tools::kFolOpened] = opened;
    return row;
  }

  // Writes dati/pazienti.db and its sub-folder tables under root; returns the patient table.
  std::filesystem::path Write(const std::filesystem::path& root, int codePage = 1252) const {
    const auto dati = root / "dati";
    auto write = [codePage](const std::filesystem::path& file, std::vector<paradox::FieldDef> fields,
                            const std::vector<std::vector<Variant>>& rows) {
      std::filesystem::create_directories(file.parent_path());
      paradox::WriterOptions options;
      options.codePage = codePage;
      paradox::TableWriter w(file, std::move(fields), options);
      for (const auto& r : rows) w.Append(r);
      w.Close();
    };
    write(dati / "pazienti.db", tools::PatientFields(), patients);
    write(dati / "cartelle" / "pazienti.db", tools::FolderFields(), folders);
    write(dati / "clinica" / "pazienti.db", tools::ClinicalFields(), clinical);
    write(dati / "contab" / "pazienti.db", tools::MovementFields(), movements);
    return dati / "pazienti.db";
  }
};

// A connection with its own transaction that reads a target database back.
struct Target {
  ib::TIBDatabase db;
  ib::TIBTransaction tr;
  using Row = std::map<std::string, Variant>;

  explicit Target(const std::filesystem::path& file) : Target(file.string(), "sysdba", "quillbown") {}
  // Any connection string, a server's "host/port:path" with that server's login included.
  Target(const std::string& connectionString, const std::string& user, const std::string& password) {
    db.DatabaseName = connectionString;
    db.Params = {"user_name=" + user, "password=" + password};
    db.SQLDialect = 1;
    db.DefaultTransaction = &tr;
    tr.DefaultDatabase = &db;
    db.Open();
  }
  ~Target() {
    if (tr.Active()) tr.Commit();
    db.Close();
  }

  // Every row, each column under its upper-case name.
  std::vector<Row> Rows(const std::string& sql) {
    ib::TIBDataSet ds;
    ds.Database = &db;
    ds.Transaction = &tr;
    ds.SelectSQL = {sql};
    ds.Open();
    std::vector<Row> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      Row row;
      for (int i = 0; i < ds.FieldCount(); ++i) row[ds.Fields(i).FieldName()] = ds.Fields(i).AsVariant();
      rows.push_back(std::move(row));
    }
    ds.Close();
    return rows;
  }
  std::int64_t Count(const std::string& table, const std::string& where = "") {
    return Rows("select count(*) as N from " + table + (where.empty() ? "" : " where " + where))[0]["N"].AsInteger();
  }
};

// Keeps every event as a line "event|code|name|detail".
struct Recorder : ImportObserver {
  std::vector<std::string> events;
  std::int64_t total = -1;
  void ImportStarted(std::int64_t t) override { total = t; }
  void PatientStarted(const SourcePatient& p) override { events.push_back("started|" + p.code + "|" + p.name); }
  void PatientWritten(const SourcePatient& p) override { events.push_back("written|" + p.code + "|" + p.name); }
  void PatientImported(const SourcePatient& p, std::int32_t code) override {
    events.push_back("imported|" + p.code + "|" + p.name + "|" + std::to_string(code));
  }
  void PatientSkipped(const SourcePatient& p, const std::string& reason) override {
    events.push_back("skipped|" + p.code + "|" + p.name + "|" + reason);
  }
  void PatientFailed(const SourcePatient& p, const std::string& error) override {
    events.push_back("failed|" + p.code + "|" + p.name + "|" + error);
  }
  std::vector<std::string> Only(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind(kind + "|", 0) == 0) out.push_back(e);
    return out;
  }
};

// A fresh folder holding an installation made by schema/ in "programma".
class InstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = folder_.path() / "programma";
    schema::CreateInstallation(program_);
  }
  std::filesystem::path Archive(int n = 1) const {
    return program_ / "database" / (n == 1 ? "pazienti.fdb" : "pazienti1.fdb");
  }
  static std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  Folder folder_;
  std::filesystem::path program_;
};

}  // namespace molvera::patienttest
