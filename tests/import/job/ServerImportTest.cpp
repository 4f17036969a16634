// The patient import into an archive behind the loopback server, through the objects the product
// uses: TargetConnections with archive 1 named by a "host/port:path" string (what start-up makes
// of a config.ini with a host), the source bound from real Paradox files, and ImportPatients as
// the window and the headless command run it. Skipped when no server was started for the tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "tests/import/ImportFixture.h"
#include "import/job/PatientImportJob.h"

namespace molvera {
namespace {

using testkit::RecordingObserver;
using testkit::TargetDatabase;
using testkit::TargetRow;
using testkit::TestFolder;
using Row = testkit::NamedRow;
using testkit::SourceArchive;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

using testkit::C;

TEST(ServerImportTest, PatientsFoldersAndRowsArriveThroughTheServer) {
  const std::string server = Env("MOLVERA_FB_SERVER");
  if (server.empty()) GTEST_SKIP() << "MOLVERA_FB_SERVER is not set: start scripts/firebird-server.sh and export its env";
  const std::string password = Env("MOLVERA_FB_PASSWORD");

  TestFolder folder;
  // Made and held by the server: no embedded engine of this process opens the file.
  const std::string archive = server + ":" + (folder.path() / "pazienti.fdb").string();
  schema::CreatePatientArchive(archive, "SYSDBA", password);

  SourceArchive a;
  a.patients = {{{"Codice Cliente", 31}, {"Cognome", "Rossi"}, {"Nome", "Niccolò"}},
                {{"Codice Cliente", 32}, {"Cognome", "Bianchi"}, {"Nome", "Anna"}},
                {{"Codice Cliente", 33}, {"Nome", "Senza cognome"}}};
  a.folders = {{{"Codice Cliente", 31}, {"Numero Cartella", 1}, {"Data apertura", EncodeDate(2019, 4, 2)},
                {"Descrizione", "Conservativa"}, {"Sconto", 10}},
               {{"Codice Cliente", 31}, {"Numero Cartella", 2}, {"Data apertura", EncodeDate(2020, 9, 15)}},
               {{"Codice Cliente", 32}, {"Numero Cartella", 1}, {"Data apertura", EncodeDate(2021, 1, 20)}}};
  const auto treatment = [](int patient, int folder, int sequence, const char* tooth, Row more) {
    Row row = {{"Codice Cliente", patient}, {"Numero Cartella", folder}, {"Progressivo", sequence},
               {"Dente", tooth}, {"Terapia", "T" + std::to_string(sequence)}};
    row.insert(row.end(), more.begin(), more.end());
    return row;
  };
  a.clinical = {treatment(31, 1, 1, "11", {{"Prezzo", C("100")}, {"Fatto", 1}}),
                treatment(31, 1, 2, "12", {{"Prezzo", C("50")}}),
                treatment(32, 1, 1, "36", {{"Prezzo", C("200")}})};
  a.movements = {{{"Codice Cliente", 31}, {"Numero Cartella", 1}, {"Tipo", 0}, {"Data", EncodeDate(2019, 5, 1)},
                  {"Importo", C("90")}},
                 {{"Codice Cliente", 32}, {"Numero Cartella", 1}, {"Tipo", 0}, {"Data", EncodeDate(2021, 2, 1)},
                  {"Importo", C("50")}}};
  const auto patientTable = a.Write(folder / "dati");

  TargetConnections target;
  target.file1 = archive;
  target.IBDbPaz.Params = {"user_name=SYSDBA", "password=" + password};  // config.ini's "user" and "pwd"
  SourceDataSets source;
  BindSourceDataSets(source, patientTable.string(), kPravel);
  TPrezziStruct ps;
  TAlias Alias, AliasFoto;
  RecordingObserver recorder;
  const ImportCounts counts = ImportPatients(target, source, ps, Alias, AliasFoto, ImportRequest{}, recorder).counts;

  EXPECT_EQ(counts.patientsImported, 2);
  EXPECT_EQ(counts.patientsSkipped, 1);
  EXPECT_EQ(counts.patientsFailed, 0) << ::testing::PrintToString(recorder.Only("failed"));
  EXPECT_EQ(counts.foldersImported, 3);
  EXPECT_EQ(counts.clinicalRowsImported, 3);
  EXPECT_EQ(counts.movementsImported, 2);

  // Read through a second attachment while the import's is still open: only committed rows show.
  TargetDatabase t(archive, {"SYSDBA", password});
  std::map<std::int64_t, TargetRow> byOld;
  for (auto& row : t.Rows("select * from ANAGRAFICA")) byOld[row["OLDCOD"].AsInteger()] = row;
  ASSERT_EQ(byOld.size(), 2u);
  ASSERT_TRUE(byOld.count(31) && byOld.count(32));
  EXPECT_EQ(byOld[31]["COGNOME"].AsString(), "Rossi");
  EXPECT_EQ(byOld[31]["NOME"].AsString(), "Niccolò");  // WIN1252 both ways over the wire
  EXPECT_NE(byOld[31]["CODICE_CLIENTE"].AsInteger(), byOld[32]["CODICE_CLIENTE"].AsInteger());
  EXPECT_EQ(t.Count("CARTELLE"), 3);
  EXPECT_EQ(t.Count("CLINICA"), 3);
  EXPECT_EQ(t.Count("CONTAB"), 2);

  // Joined to ANAGRAFICA, every row shows up under its patient's old code: each carries the new one.
  const auto folders = t.Rows(
      "select a.OLDCOD, c.NUMERO_CARTELLA, c.DATA_APERTURA, c.DESCRIZIONE, c.PREVENTIVO, c.PREVTOTSCONT, "
      "c.CUREFATTE, c.ACCONTI from CARTELLE c join ANAGRAFICA a on a.CODICE_CLIENTE = c.CODICE_CLIENTE "
      "order by a.OLDCOD, c.NUMERO_CARTELLA");
  ASSERT_EQ(folders.size(), 3u);
  const std::pair<std::int64_t, std::int64_t> folderKeys[] = {{31, 1}, {31, 2}, {32, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(folders[i].at("OLDCOD").AsInteger(), folderKeys[i].first) << i;
    EXPECT_EQ(folders[i].at("NUMERO_CARTELLA").AsInteger(), folderKeys[i].second) << i;
  }
  const auto& first = folders[0];
  EXPECT_EQ(first.at("DATA_APERTURA").AsDateTime(), EncodeDate(2019, 4, 2));
  EXPECT_EQ(first.at("DESCRIZIONE").AsString(), "Conservativa");
  // Totals the import computes from the rows it wrote: 100 and 50 less 10 %, the first done.
  EXPECT_EQ(first.at("PREVENTIVO").AsCurrency(), Currency::FromInteger(150));
  EXPECT_EQ(first.at("PREVTOTSCONT").AsCurrency(), Currency::FromInteger(135));
  EXPECT_EQ(first.at("CUREFATTE").AsCurrency(), Currency::FromInteger(90));
  EXPECT_EQ(first.at("ACCONTI").AsCurrency(), Currency::FromInteger(90));

  const auto clinical = t.Rows(
      "select a.OLDCOD, x.NUMERO_CARTELLA, x.DENTE, x.PREZZO, x.PREZZOSC, x.FATTO from CLINICA x "
      "join ANAGRAFICA a on a.CODICE_CLIENTE = x.CODICE_CLIENTE order by a.OLDCOD, x.NUMERO_CARTELLA, x.DENTE");
  ASSERT_EQ(clinical.size(), 3u);
  const struct {
    std::int64_t old;
    const char* tooth;
    int price, discounted, done;
  } expected[] = {{31, "11", 100, 90, 1}, {31, "12", 50, 45, 0}, {32, "36", 200, 200, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(clinical[i].at("OLDCOD").AsInteger(), expected[i].old) << i;
    EXPECT_EQ(clinical[i].at("NUMERO_CARTELLA").AsInteger(), 1) << i;
    EXPECT_EQ(clinical[i].at("DENTE").AsString(), expected[i].tooth) << i;
    EXPECT_EQ(clinical[i].at("PREZZO").AsCurrency(), Currency::FromInteger(expected[i].price)) << i;
    EXPECT_EQ(clinical[i].at("PREZZOSC").AsCurrency(), Currency::FromInteger(expected[i].discounted)) << i;
    EXPECT_EQ(clinical[i].at("FATTO").AsInteger(), expected[i].done) << i;
  }

  const auto movements = t.Rows(
      "select a.OLDCOD, x.NUMERO_CARTELLA, x.TIPO, x.IMPORTO, x.DATA from CONTAB x "
      "join ANAGRAFICA a on a.CODICE_CLIENTE = x.CODICE_CLIENTE order by a.OLDCOD");
  ASSERT_EQ(movements.size(), 2u);
  EXPECT_EQ(movements[0].at("OLDCOD").AsInteger(), 31);
  EXPECT_EQ(movements[0].at("TIPO").AsInteger(), 0);
  EXPECT_EQ(movements[0].at("IMPORTO").AsCurrency(), Currency::FromInteger(90));
  EXPECT_EQ(movements[0].at("DATA").AsDateTime(), EncodeDate(2019, 5, 1));
  EXPECT_EQ(movements[1].at("OLDCOD").AsInteger(), 32);
  EXPECT_EQ(movements[1].at("IMPORTO").AsCurrency(), Currency::FromInteger(50));
}

}  // namespace
}  // namespace molvera
