#include "ImportFixture.h"

#include <unistd.h>

#include <atomic>
#include <system_error>

#include "access/firebird/IBScript.h"
#include "access/paradox/TableWriter.h"
#include "import/FieldRules.h"
#include "import/RecordFolderImport.h"
#include "platform/Error.h"
#include "schema/TargetSchema.h"
#include "tools/SampleTables.h"

namespace molvera::testing {

namespace {

std::filesystem::path FreshFolder(const std::string& what) {
  static std::atomic<int> counter{0};
  auto path = std::filesystem::temp_directory_path() /
              ("molvera-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

// Removes the shared archive when the process ends.
struct SharedArchive {
  SharedArchive() : folder(FreshFolder("archive")), path((folder / "pazienti.fdb").string()) {
    schema::CreatePatientArchive(path, "sysdba", "quillbown");
  }
  ~SharedArchive() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  std::string path;
};

}  // namespace

void WriteTable(const std::filesystem::path& dbFile, const std::vector<paradox::FieldDef>& fields,
                const std::vector<Row>& rows) {
  std::filesystem::create_directories(dbFile.parent_path());
  paradox::TableWriter writer(dbFile, fields);
  for (const Row& row : rows) {
    std::vector<Variant> values(fields.size());
    for (const auto& [name, value] : row) {
      std::size_t i = 0;
      while (i < fields.size() && fields[i].name != name) ++i;
      if (i == fields.size()) throw Error("La tabella di prova non ha la colonna " + name);
      values[i] = value;
    }
    writer.Append(values);
  }
  writer.Close();
}

SourceArchive::SourceArchive()
    : patientFields(tools::PatientFields()),
      folderFields(tools::FolderFields()),
      clinicalFields(tools::ClinicalFields()),
      movementFields(tools::MovementFields()),
      imageFields(tools::ImageFields()) {}

const Variant& At(const TargetRow& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end()) throw Error("Colonna assente nella riga: " + column);
  return it->second;
}

const std::string& ImportFixture::ArchivePath() {
  static SharedArchive archive;
  return archive.path;
}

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
  IBDbPaz.DefaultTransaction = &IBTrPa;
  IBTrPa.DefaultDatabase = &IBDbPaz;
  IBTrPa.Params = {"read_committed", "rec_version", "nowait"};
  IBDbPaz.Open();
  SetUpTarget(IBAN, "Anagrafica", "Codice_Cliente", nullptr, "CODICE_CLIENTE", "COD_AN_GEN");
  SetUpTarget(IBCart, "Cartelle", "Codice_Cliente;Numero_Cartella", "where codice_cliente = :idcod", nullptr, nullptr);
  SetUpTarget(IBClin, "Clinica", "Codice_Cliente;Numero_Cartella;Autoid",
              "where codice_cliente = :idcod and numero_cartella = :ncart", "AUTOID", "cod_clin_gen");
  SetUpTarget(IBCont, "Contab", "Codice_Cliente;Numero_Cartella;Autoid",
              "where codice_cliente = :idcod and numero_cartella = :ncart", "AUTOID", "cod_contab_gen");
  SetUpTarget(IBAnam, "ANAMNESI", "Codice_Cliente", "where codice_cliente = :idcod", nullptr, nullptr);
  SetUpTarget(IBImg, "Immagini", "Codice_Cliente;Numero_Cartella;Autoid", "where codice_cliente = :idcod", "AUTOID",
              "IMG_ID_GEN");
  if (IBTrPa.Active()) IBTrPa.Commit();
}

ImportFixture::~ImportFixture() {
  if (IBTrPa.Active()) IBTrPa.Rollback();
  IBDbPaz.Close();
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

void ImportFixture::SetUpTarget(TIBDatasetSQLDump& ds, const char* table, const char* keys, const char* where,
                                const char* generatorField, const char* generator) {
  ds.Database = &IBDbPaz;
  ds.Transaction = &IBTrPa;
  ds.Close();
  ds.TableName = table;
  ds.KeyField = keys;
  ds.CreateSelect = true;
  ds.DumpSql();
  if (where) ds.SelectSQL.push_back(where);
  if (generatorField) ds.GeneratorField = ib::TIBGeneratorField{generatorField, generator, 1,
                                                                 ib::TIBGeneratorField::Event::OnNewRecord};
}

void ImportFixture::WriteSource(const SourceArchive& archive) {
  if (folder_.empty()) folder_ = FreshFolder("source");
  WriteTable(folder_ / "pazienti.db", archive.patientFields, archive.patients);
  WriteTable(folder_ / "cartelle" / "pazienti.db", archive.folderFields, archive.folders);
  WriteTable(folder_ / "clinica" / "pazienti.db", archive.clinicalFields, archive.clinical);
  WriteTable(folder_ / "contab" / "pazienti.db", archive.movementFields, archive.movements);
  if (!archive.images.empty()) WriteTable(folder_ / "Immagini" / "pazienti.db", archive.imageFields, archive.images);
  BindSourceDataSets(source, (folder_ / "pazienti.db").string(), ctx.options.profile);
  source.QueryCart.Open();
  source.QueryClin.Open();
  source.QueryCont.Open();
}

std::int32_t ImportFixture::StartPatient(std::int64_t sourceCode) {
  if (!source.TableAN.Locate("Codice Cliente", Variant(sourceCode))) {
    throw Error("Paziente di prova assente: " + std::to_string(sourceCode));
  }
  if (!IBTrPa.Active()) IBTrPa.StartTransaction();
  if (!IBAN.Active()) IBAN.Open();
  IBAN.Append();
  CopyPatientColumns(ctx, IBAN, source.TableAN);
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
  for (source.QueryCart.First(); !source.QueryCart.Eof(); source.QueryCart.Next()) ImportRecordFolder(ctx);
}

std::vector<TargetRow> ImportFixture::Rows(const std::string& table, const std::string& orderBy) {
  ib::TIBDataSet probe;
  probe.Database = &IBDbPaz;
  probe.Transaction = &IBTrPa;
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

void ImportFixture::ExecuteOnArchive(const std::string& statement) { ExecuteOn(ArchivePath(), statement); }

void ImportFixture::ExecuteOn(const std::string& database, const std::string& statement) {
  ib::TIBDatabase db;
  ib::TIBTransaction tr;
  db.DatabaseName = database;
  db.Params = {"user_name=sysdba", "password=quillbown"};
  db.SQLDialect = 1;
  db.DefaultTransaction = &tr;
  tr.DefaultDatabase = &db;
  db.Open();
  ib::TIBScript script;
  script.Database = &db;
  script.Transaction = &tr;
  script.Script = {statement + ";"};
  script.ExecuteScript();
  if (tr.Active()) tr.Commit();
  db.Close();
}

}  // namespace molvera::testing
