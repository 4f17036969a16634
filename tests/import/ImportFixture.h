#pragma once
// An import context on real engines: a patient archive made with schema/ once per test process
// (every fixture adds patients of its own to it, under new codes), a fresh source folder per
// fixture with Paradox tables written from rows given by column name, the source datasets bound
// to it, and the six target datasets set up as the driver sets them up.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBTransaction.h"
#include "access/paradox/FieldDef.h"
#include "alias/TAlias.h"
#include "import/ImportContext.h"
#include "import/ImportObserver.h"
#include "import/PrezziStruct.h"
#include "import/SourceDataSets.h"
#include "target/IBDatasetSqlDump.h"

namespace molvera::testing {

// One source row: the named columns' values; every other column is null.
using Row = std::vector<std::pair<std::string, Variant>>;
// One target row: its columns by upper-case name.
using TargetRow = std::map<std::string, Variant>;

// Writes a Paradox table; raises when a row names a column the table lacks.
void WriteTable(const std::filesystem::path& dbFile, const std::vector<paradox::FieldDef>& fields,
                const std::vector<Row>& rows);

// The four tables of a source archive, in the sample practice's column layouts unless changed.
struct SourceArchive {
  SourceArchive();
  std::vector<paradox::FieldDef> patientFields, folderFields, clinicalFields, movementFields, imageFields;
  std::vector<Row> patients, folders, clinical, movements;
  std::vector<Row> images;  // an image table (Immagini) is written only when it has rows
};

// Every event, as text.
class RecordingObserver : public ImportObserver {
 public:
  struct Dropped {
    std::string table, column, folder, reason;
  };
  std::vector<Dropped> rows, columns, damaged;
  std::vector<std::string> notices;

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
  // The same on any patient archive file.
  static void ExecuteOn(const std::string& database, const std::string& statement);

  const std::filesystem::path& SourceFolder() const { return folder_; }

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

  std::filesystem::path folder_;
};

// A value of a target row, or an error naming the column when it is missing.
const Variant& At(const TargetRow& row, const std::string& column);

}  // namespace molvera::testing
