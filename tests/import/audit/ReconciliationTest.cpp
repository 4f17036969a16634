// The reconciliation of an import: nothing to say on a clean import, every row accounted for; and
// each fault a faulty import could leave in the archive (put there behind the import's back, one
// at a time) named with its patient, table, row, column, the value expected and the one found.

#include "import/audit/Reconciliation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "import/job/ImportRuns.h"
#include "import/job/PatientImportJob.h"
#include "platform/Bitmap.h"
#include "platform/DateTime.h"
#include "platform/ProgramFolder.h"
#include "tests/import/ImportFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Installation.h"

namespace molvera {
namespace {

using testkit::NamedRow;
using testkit::TestFolder;

using testkit::C;

// Every difference as "code|table|column|expected|found|reported".
struct Differences : QuietObserver {
  std::vector<std::string> lines;
  Reconciliation result;
  void Unreconciled(const SourcePatient& p, const Difference& d) override {
    lines.push_back(p.code + "|" + d.table + "|" + d.column + "|" + d.expected + "|" + d.found + "|" + d.reported);
  }
  void Reconciled(const Reconciliation& r) override { result = r; }
  std::string All() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
};

// A small practice with something of every rule: lire converted to euro, a discount with an
// unpriced row, a row done without its date, one that counts in no total, payments, an invoice
// with its text, a kind 9, a billing name, anamnesis, a supplier and rows no patient reaches.
testkit::SourceArchive Practice() {
  testkit::SourceArchive a;
  auto& rossi = a.Patient(57, "Rossi", "Mario");
  rossi.insert(rossi.end(), {{"Indirizzo", "Via Garibaldi 12"}, {"Citta", "Torino"}, {"CF", "RSSMRA70A01L219X"},
                             {"CognomeF", "Studio Rossi"}, {"NomeF", ""}, {"Privacy", true},
                             {"Note", "Paziente ansioso, preferisce gli appuntamenti del mattino"}});
  auto& bruni = a.Patient(58, "Bruni", "Ida");
  bruni.insert(bruni.end(), {{"Indirizzo", "Corso Francia 3"}, {"CF", "BRNDIA80B41L219Y"}, {"Cassa", "1"}});
  a.patients.push_back({{"Codice Cliente", -2}, {"Cognome", "Fornitore"}});

  auto& first = a.FolderRow(57, 1, EncodeDate(2001, 2, 3));
  first.insert(first.end(), {{"Sconto", 10}, {"Note Anamnesi", "allergico alla penicillina"}, {"Anam 3", 1},
                             {"CONTO", "3"}, {"Disattiva", "S"}, {"Preventivo", C("999")}});
  a.FolderRow(57, 2, EncodeDate(2002, 5, 6));
  a.FolderRow(58, 1, Variant());
  a.folders.push_back({{"Codice Cliente", 77}, {"Numero Cartella", 1}});  // no such patient

  const auto row = [&a](std::int64_t code, int folder, const char* tooth, const char* therapy, const char* price,
                        NamedRow more) {
    NamedRow r{{"Codice Cliente", code}, {"Numero Cartella", folder}, {"Dente", tooth}, {"Terapia", therapy},
               {"Data", EncodeDate(2001, 3, 1)}, {"Prezzo", C(price)}};
    r.insert(r.end(), more.begin(), more.end());
    a.clinical.push_back(r);
  };
  row(57, 1, "11", "OTT", "200000", {{"Fatto", 1}});                            // done, no date of its own
  row(57, 1, "0", "IGI", "100000", {{"PrezzoSC", C("80000")}});                 // priced already
  row(57, 1, "ab", "EST", "50000", {{"Stato", "1"}});                           // counts in no total
  row(58, 1, "36", "DEV", "300000", {{"Fatto", 1}, {"DataFatto", EncodeDate(2004, 1, 1)}});

  const auto movement = [&a](std::int64_t code, int folder, int kind, const char* amount, NamedRow more) {
    NamedRow m{{"Codice Cliente", code}, {"Numero Cartella", folder}, {"Tipo", kind},
               {"Data", EncodeDate(2001, 4, kind + 1)}, {"Importo", C(amount)}};
    m.insert(m.end(), more.begin(), more.end());
    a.movements.push_back(m);
  };
  movement(57, 1, 0, "100000", {});
  movement(57, 1, 8, "50000", {{"CONTO", "7"}});
  movement(57, 1, 1, "300000", {{"Descrizione", "Fattura n. 12"}, {"ImportoIVA", C("12345")}});
  movement(57, 1, 9, "20000", {{"ImportoRA", C("4000")}});
  movement(57, 1, 10, "9", {});
  movement(58, 1, 0, "70000", {});
  a.movements.push_back({{"Codice Cliente", 0}, {"Numero Cartella", 0}, {"Tipo", 3}, {"Importo", C("1")}});
  return a;
}

class ReconciliationTest : public testkit::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    request_.programFolder = program_;
    request_.options.convertLire = true;
    request_.sourceFile = Practice().Write(folder_ / "dati").string();
    request_.reportFolder = folder_.path() / "report";
  }

  // The reconciliation of the recorded import, as "riconcilia" runs it.
  Reconciliation Reconcile(Differences& seen) { return ReconcileImport(request_, &seen).reconciliation; }

  // The journal of the import's run: what it said of its patients.
  std::filesystem::path Journal() {
    SetProgramFolder(program_);
    return ImportRuns::ForInstallation().Read().back().journal;
  }

  ImportRequest request_;
};

TEST_F(ReconciliationTest, ACleanImportHasNothingToSayAndAccountsForEveryRow) {
  Differences seen;
  const PatientImportOutcome outcome = RunPatientImportJob(request_, &seen);
  const Reconciliation& r = outcome.reconciliation;
  ASSERT_TRUE(r.done);
  EXPECT_EQ(seen.All(), "");
  EXPECT_TRUE(outcome.Complete());
  EXPECT_EQ(r.patients, 2);
  std::vector<std::string> tables;
  for (const ReconciledTable& t : r.tables)
    tables.push_back(t.table + " " + std::to_string(t.source) + " " + std::to_string(t.imported) + " " +
                     std::to_string(t.leftOutByRule) + " " + std::to_string(t.notMoved) + " " +
                     std::to_string(t.unexplained) + " " + std::to_string(t.pending));
  EXPECT_EQ(tables, (std::vector<std::string>{"Anagrafica 3 2 1 0 0 0", "ANAMNESI 1 1 0 0 0 0",
                                              "Cartelle 4 3 1 0 0 0", "Clinica 4 4 0 0 0 0",
                                              "Contab 7 5 2 0 0 0", "Immagini 0 0 0 0 0 0"}));
  EXPECT_EQ(r.valuesLeftOutByRule, 1);  // the invoice's text

  // Asked again at any later time, it says the same.
  Differences again;
  EXPECT_TRUE(Reconcile(again).Clean()) << again.All();
}

// Faults a faulty import could leave, each alone: the archive changed behind its back (and, where
// the fault is in what the import said, its journal), then reconciled again.
TEST_F(ReconciliationTest, EveryFaultIsNamed) {
  RunPatientImportJob(request_, nullptr);
  const std::filesystem::path archive = Archive();
  const std::filesystem::path pristine = folder_.path() / "pristine.fdb";
  std::filesystem::copy_file(archive, pristine);
  const std::filesystem::path journal = Journal();
  const std::string said = testkit::ReadFile(journal);

  const auto sql = [&archive](std::vector<std::string> script) {
    return [&archive, script] { testkit::TargetDatabase(archive).Run(script); };
  };
  const auto saying = [&journal](std::string line) {
    return [&journal, line] { std::ofstream(journal, std::ios::app) << line << '\n'; };
  };
  const struct Case {
    const char* name;
    std::function<void()> fault;
    std::function<void()> alsoSaid;
    std::string named;  // "code|table|column|expected|found" as the difference starts
  } cases[] = {
      {"an amount off by a cent", sql({"update CONTAB set IMPORTOIVA = IMPORTOIVA + 0.01 where TIPO = 1;"}), {},
       "57|Contab|IMPORTOIVA|6,38|6,39"},
      {"lire left unconverted", sql({"update CLINICA set PREZZOSC = PREZZOSC * 1936.27 where DENTE = 'GL';"}), {},
       "57|Clinica|PREZZOSC|41,32|80006,68"},
      {"a discount applied twice", sql({"update CLINICA set PREZZOSC = 83.67 where DENTE = '11';"}), {},
       "57|Clinica|PREZZOSC|92,96|83,67"},
      {"the done flag lost", sql({"update CLINICA set FATTO = 0 where DENTE = '11';"}), {}, "57|Clinica|FATTO|1|0"},
      {"kind 8 written as 0", sql({"update CONTAB set TIPO = 0 where TIPO = 8;"}), {}, "57|Contab|TIPO|8|0"},
      {"a date a day late", sql({"update CARTELLE set DATA_APERTURA = DATA_APERTURA + 1 where NUMERO_CARTELLA = 2;"}),
       {}, "57|Cartelle|DATA_APERTURA|06/05/2002|07/05/2002"},
      {"a text cut to 20", sql({"update ANAGRAFICA set INDIRIZZO = substring(INDIRIZZO from 1 for 10);"}), {},
       "57|Anagrafica|INDIRIZZO|\"Via Garibaldi 12\"|\"Via Gariba\""},
      {"the name of the row before",
       sql({"update ANAGRAFICA set COGNOME = 'Rossi', CF = 'RSSMRA70A01L219X' where OLDCOD = 58;"}), {},
       "58|Anagrafica|COGNOME|\"Bruni\"|\"Rossi\""},
      {"a patient reported imported but absent",
       sql({"delete from CONTAB where CODICE_CLIENTE = (select CODICE_CLIENTE from ANAGRAFICA where OLDCOD = 58);",
            "delete from CLINICA where CODICE_CLIENTE = (select CODICE_CLIENTE from ANAGRAFICA where OLDCOD = 58);",
            "delete from CARTELLE where CODICE_CLIENTE = (select CODICE_CLIENTE from ANAGRAFICA where OLDCOD = 58);",
            "delete from ANAGRAFICA where OLDCOD = 58;"}),
       {}, "58|Anagrafica|paziente|importato|assente|"},
      {"a failed patient not rolled back", {}, saying("non importato\t58\tBruni Ida\tchiave doppia"),
       "58|Anagrafica|paziente|assente (chiave doppia)|presente"},
      {"a wrong rate for lire", sql({"update CLINICA set PREZZO = PREZZO * 1936.27 / 1937;"}), {},
       "57|Clinica|PREZZO|103,29|103,25"},
      {"a total that disagrees with its rows", sql({"update CARTELLE set ACCONTI = ACCONTI + 1;"}), {},
       "57|Cartelle|ACCONTI|77,47|78,47"},
      {"a movement refused, with a line of the report",
       sql({"delete from CONTAB where TIPO = 0 and IMPORTO = 36.15;"}),
       saying("riga\t58\tBruni Ida\tContab\t1\trifiutata dal server"),
       "58|Contab|riga|presente|assente|rifiutata dal server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::copy_file(pristine, archive, std::filesystem::copy_options::overwrite_existing);
    testkit::WriteFile(journal, said);
    if (c.fault) c.fault();
    if (c.alsoSaid) c.alsoSaid();
    Differences seen;
    const Reconciliation r = Reconcile(seen);
    EXPECT_FALSE(r.Clean());
    EXPECT_GT(r.differences, 0);
    EXPECT_NE(seen.All().find(c.named), std::string::npos) << seen.All();
  }
}

// A picture not found did not move: the import says so and ends as such; an embedded picture that
// is not the source's picture is a difference.
TEST_F(ReconciliationTest, PicturesAreCheckedForWhatTheyMustBe) {
  testkit::SourceArchive a = Practice();
  const std::filesystem::path pictures = folder_.path() / "foto";
  std::filesystem::create_directories(pictures);
  RgbImage image;
  image.width = 7;
  image.height = 5;
  image.rgb.assign(7 * 5 * 3, 90);
  testkit::WriteBytes(pictures / "denti.bmp", EncodeBitmap(image, 2835, 2835));
  a.images = {{{"Codice", 57}, {"Cartella", 2}, {"IMMAGINE", (pictures / "denti.bmp").string()}, {"DENTE", "16"}},
              {{"Codice", 58}, {"Cartella", 1}, {"IMMAGINE", (pictures / "manca.bmp").string()}}};
  request_.sourceFile = a.Write(folder_ / "dati").string();
  request_.options.importImages = true;
  Differences seen;
  const PatientImportOutcome outcome = RunPatientImportJob(request_, &seen);
  EXPECT_FALSE(outcome.Complete());
  EXPECT_EQ(outcome.reconciliation.notMoved, 1);
  EXPECT_NE(seen.All().find("58|Immagini|GRAPHICS|l'immagine " + (pictures / "manca.bmp").string() + " come JPEG|il file non c"), std::string::npos)
      << seen.All();
  EXPECT_EQ(seen.lines.size(), 1u) << seen.All();

  // Molvera set to copy pictures after the import: they are reconciled as the import kept them.
  testkit::TargetDatabase(program_ / "database" / "config.fdb")
      .Run({"delete from IMP_IMMAGINI;",
            "insert into IMP_IMMAGINI (ID, SAVETO, EXTERNAL_FOLDER, NO_SOTTODIR) values (1, '1', null, '0');"});
  Differences later;
  EXPECT_EQ(Reconcile(later).differences, 1) << later.All();

  testkit::TargetDatabase(Archive()).Run({"update IMMAGINI set GRAPHICS = x'FFD8FFE000104A464946' where ZONA = '16';"});
  Differences again;
  EXPECT_FALSE(Reconcile(again).Clean());
  EXPECT_NE(again.All().find("57|Immagini|GRAPHICS|"), std::string::npos) << again.All();
}

// A blob file cut short: the values it lost did not move, and the import ends saying so.
TEST_F(ReconciliationTest, ASourceValueThatCannotBeReadDidNotMove) {
  testkit::SourceArchive a = Practice();
  a.patients[1].push_back({"Note", std::string(3000, 'y')});
  request_.sourceFile = a.Write(folder_ / "dati").string();
  const std::filesystem::path blobs = folder_.path() / "dati" / "pazienti.mb";
  std::filesystem::resize_file(blobs, std::filesystem::file_size(blobs) - 1000);
  Differences seen;
  const PatientImportOutcome outcome = RunPatientImportJob(request_, &seen);
  EXPECT_FALSE(outcome.Complete());
  EXPECT_EQ(outcome.reconciliation.notMoved, 1) << seen.All();
  EXPECT_NE(seen.All().find("58|Anagrafica|NOTE|non leggibile nella sorgente"), std::string::npos) << seen.All();
}

// The reconciliation after a resumed import covers every run; after a trial, the patients it did
// not reach yet are pending, not missing.
TEST_F(ReconciliationTest, TheWholeImportIsReconciledAcrossItsRuns) {
  ImportRunControl control;
  control.limit = 1;
  const PatientImportOutcome trial = RunPatientImportJob(request_, nullptr, control);
  EXPECT_EQ(trial.reconciliation.patients, 1);
  EXPECT_EQ(trial.reconciliation.pending, 1);
  EXPECT_EQ(trial.reconciliation.differences, 0);
  EXPECT_TRUE(trial.Complete());
  // Every source row is in one column: the patient not reached yet and its rows are pending.
  for (const ReconciledTable& t : trial.reconciliation.tables)
    EXPECT_EQ(t.source, t.imported + t.leftOutByRule + t.notMoved + t.unexplained + t.pending) << t.table;

  control.limit = 0;
  control.previousRun = PreviousRun::Resume;
  const PatientImportOutcome rest = RunPatientImportJob(request_, nullptr, control);
  EXPECT_EQ(rest.alreadyImported, 1);
  EXPECT_EQ(rest.reconciliation.patients, 2);
  EXPECT_EQ(rest.reconciliation.pending, 0);
  EXPECT_TRUE(rest.Complete());
}

// A practice of many patients committed in small groups: the reconciliation beside the walk
// compares them a span at a time while the walk goes on.
testkit::SourceArchive ManyPatients(int count) {
  testkit::SourceArchive a;
  for (int code = 1; code <= count; ++code) {
    a.Patient(code, "Paziente" + std::to_string(code), "Nome");
    a.FolderRow(code, 1, EncodeDate(2003, 1 + code % 12, 1 + code % 28));
    a.clinical.push_back({{"Codice Cliente", code}, {"Numero Cartella", 1}, {"Dente", "11"}, {"Terapia", "OTT"},
                          {"Data", EncodeDate(2003, 2, 1)}, {"Prezzo", C(std::to_string(1000 * code).c_str())}});
    a.movements.push_back({{"Codice Cliente", code}, {"Numero Cartella", 1}, {"Tipo", 0},
                           {"Data", EncodeDate(2003, 3, 1)}, {"Importo", C(std::to_string(500 * code).c_str())}});
  }
  return a;
}

std::vector<std::string> TableLines(const Reconciliation& r) {
  std::vector<std::string> lines;
  for (const ReconciledTable& t : r.tables)
    lines.push_back(t.table + " " + std::to_string(t.source) + " " + std::to_string(t.imported) + " " +
                    std::to_string(t.leftOutByRule) + " " + std::to_string(t.notMoved) + " " +
                    std::to_string(t.unexplained) + " " + std::to_string(t.pending));
  return lines;
}

// Each span compared beside the walk counts its patients and rows once: the whole comes to what a
// reconciliation run afterwards finds, and to the source.
TEST_F(ReconciliationTest, BesideTheWalkEveryPatientIsComparedOnce) {
  request_.sourceFile = ManyPatients(260).Write(folder_ / "dati").string();
  request_.groups = CommitGroups{7, 60};
  Differences seen;
  const PatientImportOutcome outcome = RunPatientImportJob(request_, &seen);
  ASSERT_TRUE(outcome.reconciliation.done);
  EXPECT_EQ(seen.All(), "");
  EXPECT_EQ(outcome.reconciliation.patients, 260);
  EXPECT_EQ(TableLines(outcome.reconciliation),
            (std::vector<std::string>{"Anagrafica 260 260 0 0 0 0", "ANAMNESI 0 0 0 0 0 0", "Cartelle 260 260 0 0 0 0",
                                      "Clinica 260 260 0 0 0 0", "Contab 260 260 0 0 0 0",
                                      "Immagini 0 0 0 0 0 0"}));
  Differences again;
  EXPECT_EQ(TableLines(Reconcile(again)), TableLines(outcome.reconciliation)) << again.All();
}

// A patient's rows changed in the archive while the walk goes on, after their group committed: the
// reconciliation names it, whether it compared that patient before the change or after.
TEST_F(ReconciliationTest, BesideTheWalkARowChangedAfterItsGroupIsNamed) {
  request_.sourceFile = ManyPatients(260).Write(folder_ / "dati").string();
  request_.groups = CommitGroups{7, 60};
  struct Meddler : Differences {
    std::filesystem::path archive;
    std::vector<std::string> rows;
    void PatientStarted(const SourcePatient& p) override {
      if (p.code == "250")
        testkit::TargetDatabase(archive).Run(
            {"update CLINICA set PREZZO = PREZZO + 1 where CODICE_CLIENTE = "
             "(select CODICE_CLIENTE from ANAGRAFICA where OLDCOD = 3);"});
    }
    void Unreconciled(const SourcePatient& p, const Difference& d) override {
      Differences::Unreconciled(p, d);
      rows.push_back(d.table + "|" + d.row);
    }
  } meddler;
  meddler.archive = Archive();
  const PatientImportOutcome outcome = RunPatientImportJob(request_, &meddler);
  EXPECT_FALSE(outcome.Complete());
  EXPECT_EQ(outcome.reconciliation.differences, 1) << meddler.All();
  const bool comparedAfter = meddler.All().find("3|Clinica|PREZZO|") != std::string::npos;
  const bool comparedBefore =
      std::find(meddler.rows.begin(), meddler.rows.end(), "Clinica|righe del codice 3") != meddler.rows.end();
  EXPECT_TRUE(comparedAfter || comparedBefore) << meddler.All();
}

// The rows read back tell which codes were written, changed or deleted after they were read.
TEST_F(ReconciliationTest, RowsReadBackKnowWhatChangedSince) {
  RunPatientImportJob(request_, nullptr);
  testkit::TargetDatabase target(Archive());
  const std::int64_t rossi = target.Values("select CODICE_CLIENTE from ANAGRAFICA where OLDCOD = 57").at(0).at(0).AsInteger();
  const std::int64_t bruni = target.Values("select CODICE_CLIENTE from ANAGRAFICA where OLDCOD = 58").at(0).at(0).AsInteger();
  const std::vector<audit::CodeRange> all{{1, 1000}};
  const std::string b = std::to_string(bruni);
  const struct Case {
    const char* name;
    std::vector<std::string> change;
    audit::Table table;
    std::vector<std::int64_t> codes;  // named as changed
  } cases[] = {
      {"nothing", {}, audit::Table::Clinica, {}},
      {"a value", {"update CLINICA set DENTE = '12' where DENTE = '11';"}, audit::Table::Clinica, {rossi}},
      {"a row deleted", {"delete from CONTAB where TIPO = 0 and CODICE_CLIENTE = " + b + ";"}, audit::Table::Contab,
       {bruni}},
      {"a row written where there was none", {"insert into ANAMNESI (CODICE_CLIENTE) values (" + b + ");"}, audit::Table::Anamnesi, {bruni}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ib::TIBDatabase db;
    db.DatabaseName = Archive().string();
    db.Params = target.db.Params;
    db.Open();
    audit::ArchiveRows rows(db, false);
    rows.Open(all);
    for (const audit::Table t : audit::kTables) {
      std::vector<audit::ArchivedRow> read;
      rows.Rest(t, read);
    }
    target.Run(c.change.empty() ? std::vector<std::string>{"update ANAGRAFICA set NOTE = NOTE where 1 = 0;"} : c.change);
    for (const audit::Table t : audit::kTables) {
      std::vector<std::int64_t> named;
      for (const auto& [was, is] : rows.ChangedSinceRead(t, audit::ArchiveRows::RowsNow(db, t, all)))
        named.push_back(was.code);
      EXPECT_EQ(named, t == c.table ? c.codes : std::vector<std::int64_t>{}) << audit::TableName(t);
    }
  }
}

}  // namespace
}  // namespace molvera
