#pragma once
// What the patient-import tests share: small source archives in the sample practice's table
// layouts, an observer that keeps every event, and an import context on real engines: a patient
// archive made with schema/ once per test process (every fixture adds patients of its own to
// it, under new codes), a fresh source folder per fixture, the source datasets bound to it, and
// the six target datasets set up as the driver sets them up. Targets are read back with
// TargetDatabase.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Installation.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBTransaction.h"
#include "access/paradox/FieldDef.h"
#include "alias/TAlias.h"
#include "import/walk/ImportContext.h"
#include "import/common/ImportObserver.h"
#include "import/rules/PrezziStruct.h"
#include "import/source/SourceDataSets.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "schema/TargetSchema.h"
#include "target/IBDatasetSqlDump.h"
#include "tests/support/DatabaseClient.h"
#include "tests/support/ParadoxTables.h"
#include "tests/support/TargetDatabase.h"
#include "tests/support/TestFolder.h"

namespace molvera::testkit {

// The tables of a source archive, in the sample practice's column layouts unless changed; rows
// by column name, every column null until set.
struct SourceArchive {
  SourceArchive();
  std::vector<paradox::FieldDef> patientFields, folderFields, clinicalFields, movementFields, imageFields;
  std::vector<NamedRow> patients, folders, clinical, movements;
  std::vector<NamedRow> images;  // an image table (Immagini) is written only when it has rows

  // A patient row (an empty surname or name stays null), and a record folder's.
  NamedRow& Patient(std::int64_t code, const std::string& surname, const std::string& name);
  NamedRow& FolderRow(std::int64_t code, int number, const Variant& opened);

  // Writes pazienti.db in `folder` and the tables of the same name in its sub-folders "cartelle",
  // "clinica", "contab" (and "Immagini"); returns the patient table.
  std::filesystem::path Write(const std::filesystem::path& folder, int codePage = 1252) const;
};

// Every event: the dropped and damaged values by kind, the patients as lines
// "event|code|name|detail".
class RecordingObserver : public QuietObserver {
 public:
  struct Dropped {
    std::string table, column, folder, reason;
  };
  std::vector<Dropped> rows, columns, damaged;
  std::vector<std::string> notices;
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
  void RowDropped(const SourcePatient&, const std::string& table, const std::string& folder,
                  const std::string& reason) override {
    rows.push_back({table, "", folder, reason});
  }
  void ColumnDropped(const SourcePatient&, const std::string& table, const std::string& column,
                     const std::string& folder, const std::string& reason) override {
    columns.push_back({table, column, folder, reason});
  }
  void ValueDamaged(const SourcePatient&, const std::string& table, const std::string& column,
                    const std::string& folder, const std::string& reason) override {
    damaged.push_back({table, column, folder, reason});
  }
  void Notice(const std::string& text) override { notices.push_back(text); }

  // The patient events of one kind ("skipped", "failed"...).
  std::vector<std::string> Only(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind(kind + "|", 0) == 0) out.push_back(e);
    return out;
  }
};

class ImportFixture {
 public:
  ImportFixture();
  ~ImportFixture();
  ImportFixture(const ImportFixture&) = delete;
  ImportFixture& operator=(const ImportFixture&) = delete;

  // The shared archive of this process, made at the first call.
  static const std::string& ArchivePath();

  // Writes the source tables under a fresh folder and binds the source datasets to them for
  // ctx.options.profile.
  void WriteSource(const SourceArchive& archive);
  // Positions the source on patient `sourceCode`, starts the transaction when none is active,
  // posts an Anagrafica row for the patient (its columns by CopyPatientColumns), sets
  // ctx.NewPatientCode and ctx.patient and opens IBCart on the new code. Returns the new code.
  std::int32_t StartPatient(std::int64_t sourceCode);
  // ImportRecordFolder for every source folder of the current patient.
  void ImportFolders();

  // Rows of `table` for the current patient, in the given order ("" for none).
  std::vector<TargetRow> Rows(const std::string& table, const std::string& orderBy = "");
  // A statement run and committed on the shared archive through a connection of its own; call
  // it before making a fixture (a constraint a test needs, say: it stays for the process).
  static void ExecuteOnArchive(const std::string& statement);

  const std::filesystem::path& SourceFolder() const { return folder_.path(); }

  TPrezziStruct ps;
  TAlias Alias, AliasFoto;
  RecordingObserver observer;
  SourceDataSets source;
  ib::TIBDatabase IBDbPaz;
  ib::TIBTransaction IBTrPa;
  TIBDatasetSQLDump IBAN, IBCart, IBClin, IBCont, IBAnam, IBImg;
  ImportContext ctx;

 private:
  void SetUpTarget(TIBDatasetSQLDump& ds, const char* table, const char* keys, const char* where,
                   const char* generatorField, const char* generator);

  TestFolder folder_;
};

// A fresh folder holding an installation made by schema/ in "programma".
class InstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MOLVERA_REQUIRE_DATABASE_CLIENT();
    program_ = folder_.path() / "programma";
    testkit::MakeInstallation(program_);
  }
  std::filesystem::path Archive(int n = 1) const {
    return program_ / "database" / (n == 1 ? "pazienti.fdb" : "pazienti1.fdb");
  }

  TestFolder folder_;
  std::filesystem::path program_;
};

// A value of a target row, or an error naming the column when it is missing.
const Variant& At(const TargetRow& row, const std::string& column);

// An amount written as text ("12.50"), and a target row's amount or text by column.
inline Variant C(const char* text) { return Variant(Currency::Parse(text)); }
inline Currency Money(const TargetRow& row, const char* column) { return At(row, column).AsCurrency(); }
inline std::string Text(const TargetRow& row, const char* column) { return At(row, column).AsString(); }

// A source folder row opened on 10 January 2001, with `more` columns after the key.
inline NamedRow Folder(int patient, int number, NamedRow more = {}) {
  NamedRow row = {{"Codice Cliente", patient}, {"Numero Cartella", number}, {"Data apertura", EncodeDate(2001, 1, 10)}};
  row.insert(row.end(), more.begin(), more.end());
  return row;
}

}  // namespace molvera::testkit
