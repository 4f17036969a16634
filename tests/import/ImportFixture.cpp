/*
 * Builds the import fixture: a patient archive copied once per process from an empty database,
 * source tables written into a folder of each fixture, and six target datasets sharing one
 * transaction. The constructor opens the archive and sets up the targets. StartPatient must run
 * before ImportFolders, because it posts the Anagrafica row and opens Cartelle on the new code
 * that the folder walk writes under. Rows reads back what the current patient got, inside that
 * same transaction. The destructor rolls back whatever is still uncommitted.
 */
#include "tests/import/ImportFixture.h"

#include "import/rules/FieldRules.h"
#include "import/walk/RecordFolderImport.h"
#include "platform/Error.h"
#include "schema/TargetSchema.h"
#include "tools/SampleTables.h"
#include "tests/support/Installation.h"

namespace molvera::testkit {

namespace {

// The shared archive, removed with its folder when the process ends.
struct SharedArchive {
  SharedArchive() : path((folder / "pazienti.fdb").string()) {
    testkit::CopyEmptyDatabase("pazienti.fdb", path);
  }
  // Declared before path: members are initialised in declaration order, and path's initialiser
  // reads folder.
  TestFolder folder;
  std::string path;
};

}  // namespace

SourceArchive::SourceArchive()
    : patientFields(tools::PatientFields()),
      folderFields(tools::FolderFields()),
      clinicalFields(tools::ClinicalFields()),
      movementFields(tools::MovementFields()),
      imageFields(tools::ImageFields()) {}

// The code column is always set. The returned reference points into patients, so it is invalidated
// by the next row added.
NamedRow& SourceArchive::Patient(std::int64_t code, const std::string& surname, const std::string& name) {
  NamedRow& row = patients.emplace_back(NamedRow{{"Codice Cliente", code}});
  if (!surname.empty()) row.emplace_back("Cognome", surname);
  if (!name.empty()) row.emplace_back("Nome", name);
  return row;
}

NamedRow& SourceArchive::FolderRow(std::int64_t code, int number, const Variant& opened) {
  return folders.emplace_back(NamedRow{{"Codice Cliente", code}, {"Numero Cartella", number}, {"Data apertura", opened}});
}

// The four main tables are written even when they have no rows; only the image table is left out
// when empty.
std::filesystem::path SourceArchive::Write(const std::filesystem::path& folder, int codePage) const {
  paradox::WriterOptions options;
  options.codePage = codePage;
  WriteTableByName(folder / "pazienti.db", patientFields, patients, options);
  WriteTableByName(folder / "cartelle" / "pazienti.db", folderFields, folders, options);
  WriteTableByName(folder / "clinica" / "pazienti.db", clinicalFields, clinical, options);
  WriteTableByName(folder / "contab" / "pazienti.db", movementFields, movements, options);
  if (!images.empty()) WriteTableByName(folder / "Immagini" / "pazienti.db", imageFields, images, options);
  return folder / "pazienti.db";
}

// Throws instead of returning a default, so a mistyped column fails the test with the column's
// name.
const Variant& At(const TargetRow& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end()) throw Error("Colonna assente nella riga: " + column);
  return it->second;
}

// A function-local static: it is built on the first call and destroyed at process exit, when its
// TestFolder removes the archive.
const std::string& ImportFixture::ArchivePath() {
  static SharedArchive archive;
  return archive.path;
}

// ctx takes members that are declared before it, so they are already constructed here.
ImportFixture::ImportFixture()
    : ctx{ImportSources{source.TableAN, source.QueryCart, source.QueryClin, source.QueryCont, source.QueryImg},
          ImportTargets{IBDbPaz, IBTrPa, IBAN, IBCart, IBClin, IBCont, IBAnam, IBImg},
          ps,
          Alias,
          AliasFoto,
          ImportOptions{},
          observer} {
  IBDbPaz.DatabaseName = ArchivePath();
  IBDbPaz.Params = {"user_name=sysdba", "password=quillbown"};
  IBDbPaz.SQLDialect = 1;
  // Database and transaction are linked both ways before Open.
  IBDbPaz.DefaultTransaction = &IBTrPa;
  IBTrPa.DefaultDatabase = &IBDbPaz;
  IBTrPa.Params = {"read_committed", "rec_version", "nowait"};
  IBDbPaz.Open();
  // Anagrafica has no where clause. Its generator fills CODICE_CLIENTE on each new record, and
  // StartPatient reads it back after Post.
  SetUpTarget(IBAN, "Anagrafica", "Codice_Cliente", nullptr, "CODICE_CLIENTE", "COD_AN_GEN");
  SetUpTarget(IBCart, "Cartelle", "Codice_Cliente;Numero_Cartella", "where codice_cliente = :idcod", nullptr, nullptr);
  SetUpTarget(IBClin, "Clinica", "Codice_Cliente;Numero_Cartella;Autoid",
              "where codice_cliente = :idcod and numero_cartella = :ncart", "AUTOID", "cod_clin_gen");
  SetUpTarget(IBCont, "Contab", "Codice_Cliente;Numero_Cartella;Autoid",
              "where codice_cliente = :idcod and numero_cartella = :ncart", "AUTOID", "cod_contab_gen");
  SetUpTarget(IBAnam, "ANAMNESI", "Codice_Cliente", "where codice_cliente = :idcod", nullptr, nullptr);
  SetUpTarget(IBImg, "Immagini", "Codice_Cliente;Numero_Cartella;Autoid", "where codice_cliente = :idcod", "AUTOID",
              "IMG_ID_GEN");
  // Setting up may leave a transaction active; committing it lets StartPatient start a fresh one.
  if (IBTrPa.Active()) IBTrPa.Commit();
}

ImportFixture::~ImportFixture() {
  if (IBTrPa.Active()) IBTrPa.Rollback();
  IBDbPaz.Close();
}

void ImportFixture::SetUpTarget(TIBDatasetSQLDump& ds, const char* table, const char* keys, const char* where,
                                const char* generatorField, const char* generator) {
  ds.Database = &IBDbPaz;
  ds.Transaction = &IBTrPa;
  // The dataset is closed before its table and keys change. DumpSql then builds the select, and
  // the where clause goes after it as its own line.
  ds.Close();
  ds.TableName = table;
  ds.KeyField = keys;
  ds.CreateSelect = true;
  ds.DumpSql();
  if (where) ds.SelectSQL.push_back(where);
  // Fills generatorField from the named generator, stepping by 1, when each new record is created.
  if (generatorField) ds.GeneratorField = ib::TIBGeneratorField{generatorField, generator, 1,
                                                                 ib::TIBGeneratorField::Event::OnNewRecord};
}

// Only the three folder-level queries are opened here; TableAN is positioned later by
// StartPatient's Locate.
void ImportFixture::WriteSource(const SourceArchive& archive) {
  BindSourceDataSets(source, archive.Write(folder_.path()).string(), ctx.options.profile);
  source.QueryCart.Open();
  source.QueryClin.Open();
  source.QueryCont.Open();
}

std::int32_t ImportFixture::StartPatient(std::int64_t sourceCode) {
  // An unknown code throws before any transaction starts or any row is posted.
  if (!source.TableAN.Locate("Codice Cliente", Variant(sourceCode))) {
    throw Error("Paziente di prova assente: " + std::to_string(sourceCode));
  }
  if (!IBTrPa.Active()) IBTrPa.StartTransaction();
  if (!IBAN.Active()) IBAN.Open();
  IBAN.Append();
  CopyPatientColumns(ctx.Copy(), IBAN, source.TableAN);
  // For source code 57, OLDCOD becomes 57 and ctx.patient's code "57", while CODICE_CLIENTE comes
  // from the generator.
  IBAN.FieldByName("OLDCOD").SetAsInteger(sourceCode);
  IBAN.Post();
  ctx.NewPatientCode = static_cast<std::int32_t>(IBAN.FieldByName("CODICE_CLIENTE").AsInteger());
  ctx.patient = SourcePatient{std::to_string(sourceCode), source.TableAN.FieldByName("Cognome").AsString()};
  IBCart.Close();
  IBCart.ParamByName("idcod").SetAsInteger(ctx.NewPatientCode);
  IBCart.Open();
  return ctx.NewPatientCode;
}

void ImportFixture::ImportFolders() {
  // ImportRecordFolder is called once for each row of QueryCart, with the query on that row.
  for (source.QueryCart.First(); !source.QueryCart.Eof(); source.QueryCart.Next()) ImportRecordFolder(ctx);
}

std::vector<TargetRow> ImportFixture::Rows(const std::string& table, const std::string& orderBy) {
  ib::TIBDataSet probe;
  probe.Database = &IBDbPaz;
  probe.Transaction = &IBTrPa;
  // The query uses IBTrPa, so it sees the fixture's rows even before they are committed.
  probe.SelectSQL = {"select * from " + table + " where codice_cliente = " + std::to_string(ctx.NewPatientCode)};
  if (!orderBy.empty()) probe.SelectSQL.push_back("order by " + orderBy);
  probe.Open();
  std::vector<TargetRow> rows;
  for (; !probe.Eof(); probe.Next()) {
    TargetRow row;
    for (int i = 0; i < probe.FieldCount(); ++i) row[probe.Fields(i).FieldName()] = probe.Fields(i).AsVariant();
    rows.push_back(std::move(row));
  }
  probe.Close();
  return rows;
}

void ImportFixture::ExecuteOnArchive(const std::string& statement) {
  // Goes through a connection of its own rather than IBDbPaz, so the statement runs and commits
  // apart from any fixture transaction.
  TargetDatabase(ArchivePath()).Run({statement + ";"});
}

}  // namespace molvera::testkit
