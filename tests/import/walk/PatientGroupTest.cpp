// Patients committed in groups: each is reported imported only once its group is in the archive,
// one that fails is undone alone, a stop or a limit commits the open group, and a group whose
// commit fails leaves none of its patients and says so for each; a clean import writes each row
// once.

#include "import/walk/PatientGroup.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/import/ImportFixture.h"
#include "tests/support/Files.h"
#include "import/job/PatientImportJob.h"
#include "tools/SamplePractice.h"

namespace molvera {
namespace {

using testkit::ReadFile;
using testkit::SourceArchive;
using testkit::TargetDatabase;
using Recorder = testkit::RecordingObserver;

class PatientGroupTest : public testkit::InstallationTest {
 protected:
  ImportRequest Request(const std::filesystem::path& source, std::int64_t groupPatients) const {
    ImportRequest request;
    request.options.importImages = true;
    request.programFolder = program_;
    request.sourceFile = source.string();
    request.reportFolder = folder_.path() / "report";
    // Only the number of patients closes a group here.
    request.groups = CommitGroups{groupPatients, 1e9};
    return request;
  }
  // Five patients, codes 1 to 5, a folder each; the fourth with the surname given.
  std::filesystem::path FivePatients(const std::string& fourth = "Gallo") {
    SourceArchive a;
    const char* surnames[] = {"Rossi", "Bianchi", "Verdi", fourth.c_str(), "Neri"};
    for (int code = 1; code <= 5; ++code) {
      a.Patient(code, surnames[code - 1], "Ada");
      a.FolderRow(code, 1, EncodeDate(2000 + code, 1, 1));
    }
    return a.Write(folder_.path() / "sorgente");
  }
};

// What another connection sees of each patient when it is written and when it is said imported.
struct Witness : Recorder {
  explicit Witness(const std::filesystem::path& archive) : archive(archive) {}
  std::filesystem::path archive;
  std::vector<std::string> seen;
  std::int64_t InArchive(const SourcePatient& p) {
    TargetDatabase t(archive);  // its own transaction: it sees what is committed
    return t.Count("ANAGRAFICA", "OLDCOD = " + p.code);
  }
  void PatientWritten(const SourcePatient& p) override {
    seen.push_back("written " + p.code + ": " + std::to_string(InArchive(p)));
  }
  void PatientImported(const SourcePatient& p, std::int32_t) override {
    seen.push_back("imported " + p.code + ": " + std::to_string(InArchive(p)));
  }
};

TEST_F(PatientGroupTest, APatientIsReportedImportedOnlyOnceItsGroupIsInTheArchive) {
  Witness witness(Archive());
  const PatientImportOutcome outcome = RunPatientImportJob(Request(FivePatients(), 2), &witness);
  EXPECT_EQ(outcome.counts.patientsImported, 5);
  EXPECT_EQ(witness.seen, (std::vector<std::string>{"written 1: 0", "written 2: 0", "imported 1: 1", "imported 2: 1",
                                                    "written 3: 0", "written 4: 0", "imported 3: 1", "imported 4: 1",
                                                    "written 5: 0", "imported 5: 1"}));
  EXPECT_EQ(outcome.reconciliation.differences, 0);
  EXPECT_EQ(outcome.reconciliation.patients, 5);
}

// The savepoint of the failing patient undoes it alone: the patient written before it in the same
// group keeps every row.
TEST_F(PatientGroupTest, APatientThatFailsInsideAGroupIsUndoneAlone) {
  SourceArchive a;
  a.Patient(1, "Rossi", "Ada");
  a.FolderRow(1, 1, EncodeDate(2001, 1, 1)).emplace_back("Anam 1", 1);
  a.Patient(2, "Bianchi", "Ugo");
  a.FolderRow(2, 1, EncodeDate(2002, 2, 2));
  a.FolderRow(2, 1, EncodeDate(2003, 3, 3));  // the same folder number again: the patient fails
  a.Patient(3, "Verdi", "Lia");
  a.FolderRow(3, 1, EncodeDate(2004, 4, 4));
  Recorder recorder;
  const PatientImportOutcome outcome = RunPatientImportJob(Request(a.Write(folder_.path() / "sorgente"), 200), &recorder);
  EXPECT_EQ(outcome.counts.patientsImported, 2);
  EXPECT_EQ(outcome.counts.patientsFailed, 1);
  EXPECT_EQ(outcome.counts.foldersImported, 2);
  ASSERT_EQ(recorder.Only("failed").size(), 1u);
  EXPECT_EQ(recorder.Only("failed")[0].rfind("failed|2|Bianchi Ugo|", 0), 0u) << recorder.Only("failed")[0];

  TargetDatabase t(Archive());
  EXPECT_EQ(t.Count("ANAGRAFICA"), 2);
  EXPECT_EQ(t.Count("ANAGRAFICA", "OLDCOD = 2"), 0);
  EXPECT_EQ(t.Count("CARTELLE"), 2);
  EXPECT_EQ(t.Count("ANAMNESI"), 1);
  // The patient that failed did not move: the reconciliation names it, with the import's reason.
  EXPECT_EQ(outcome.reconciliation.differences, 1);
  EXPECT_EQ(outcome.reconciliation.notMoved, 1);
  EXPECT_FALSE(outcome.Complete());
}

// "Interrompi" (or Ctrl+C) and the trial limit commit the patients of the open group before the
// walk ends.
TEST_F(PatientGroupTest, AStopOrTheLimitCommitsTheOpenGroupFirst) {
  const std::filesystem::path source = FivePatients();
  struct StopAfter : Recorder {
    std::atomic<bool> stop{false};
    int after = 0, written = 0;
    void PatientWritten(const SourcePatient& p) override {
      Recorder::PatientWritten(p);
      if (++written == after) stop = true;
    }
  };
  const struct {
    int stopAfter;
    std::int64_t limit;
    WalkEnd end;
    std::int64_t imported;
  } cases[] = {{3, 0, WalkEnd::Stopped, 3}, {0, 2, WalkEnd::AtLimit, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.imported);
    StopAfter observer;
    observer.after = c.stopAfter;
    ImportRequest request = Request(source, 200);
    ImportRunControl control;
    control.stopRequested = &observer.stop;
    control.limit = c.limit;
    control.previousRun = PreviousRun::Reimport;
    const PatientImportOutcome outcome = RunPatientImportJob(request, &observer, control);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.counts.patientsImported, c.imported);
    EXPECT_EQ(static_cast<std::int64_t>(observer.Only("imported").size()), c.imported);
    EXPECT_EQ(outcome.reconciliation.differences, 0);
    const std::string report = ReadFile(outcome.report);
    EXPECT_NE(report.find("Pazienti importati\t" + std::to_string(c.imported) + "\n"), std::string::npos) << report;
  }
  TargetDatabase t(Archive());
  EXPECT_EQ(t.Count("ANAGRAFICA"), 5);  // 3 + 2
}

// A commit the archive refuses (here a commit trigger) leaves none of the group's patients: each
// is reported not imported with the reason, its rows leave the totals, and the next group goes on.
TEST_F(PatientGroupTest, AGroupWhoseCommitFailsLeavesNoneOfItsPatients) {
  TargetDatabase(Archive()).Run({"CREATE EXCEPTION E_GRUPPO 'gruppo rifiutato';\n"
                                    "SET TERM ^ ;\n"
                                    "CREATE TRIGGER T_GRUPPO ON TRANSACTION COMMIT AS BEGIN\n"
                                    "  IF (EXISTS (SELECT 1 FROM ANAGRAFICA WHERE COGNOME = 'Rifiuta')) THEN\n"
                                    "    EXCEPTION E_GRUPPO;\n"
                                    "END^\n"
                                    "SET TERM ; ^;"});
  Recorder recorder;
  const PatientImportOutcome outcome = RunPatientImportJob(Request(FivePatients("Rifiuta"), 2), &recorder);
  EXPECT_EQ(outcome.counts.patientsImported, 3);
  EXPECT_EQ(outcome.counts.patientsFailed, 2);
  EXPECT_EQ(outcome.counts.foldersImported, 3);
  const std::vector<std::string> failed = recorder.Only("failed");
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].rfind("failed|3|Verdi Ada|gruppo di pazienti non confermato", 0), 0u) << failed[0];
  EXPECT_EQ(failed[1].rfind("failed|4|Rifiuta Ada|gruppo di pazienti non confermato", 0), 0u) << failed[1];
  EXPECT_NE(failed[1].find("gruppo rifiutato"), std::string::npos) << failed[1];
  std::vector<std::string> imported;
  for (const std::string& e : recorder.Only("imported")) imported.push_back(e.substr(0, e.find('|', 9)));
  EXPECT_EQ(imported, (std::vector<std::string>{"imported|1", "imported|2", "imported|5"}));

  TargetDatabase t(Archive());
  EXPECT_EQ(t.Count("ANAGRAFICA"), 3);
  EXPECT_EQ(t.Count("ANAGRAFICA", "OLDCOD in (3, 4)"), 0);
  EXPECT_EQ(t.Count("CARTELLE"), 3);
  const std::string report = ReadFile(outcome.report);
  EXPECT_NE(report.find("\tnon importato\t3\tVerdi Ada\t"), std::string::npos) << report;
  EXPECT_EQ(report.find("\timportato\t3\t"), std::string::npos) << report;
  EXPECT_NE(report.find("Pazienti non importati (errore)\t2\n"), std::string::npos) << report;
  EXPECT_EQ(outcome.reconciliation.differences, 2);
  EXPECT_EQ(outcome.reconciliation.notMoved, 2);
  EXPECT_NE(report.find("\tnon spostato\t3\tVerdi Ada\tAnagrafica\t\tpaziente, paziente: atteso importato, trovato "
                        "assente (non importato: gruppo di pazienti non confermato"),
            std::string::npos)
      << report;
  EXPECT_EQ(outcome.reconciliation.patients, 3);
}

// Rows the archive refuses when the group is written are left out alone, each named with the
// archive's words: the folder's figures are worked out again over the rows it took, and the
// patients around go on; a patient whose folder it refuses is left out whole, its rows written
// before that undone.
TEST_F(PatientGroupTest, RowsRefusedWhenTheGroupIsWrittenAreLeftOutAlone) {
  TargetDatabase(Archive()).Run(
      {"ALTER TABLE CLINICA ADD CONSTRAINT CHK_CLINICA CHECK (DESCRIZIONE IS NULL OR DESCRIZIONE <> 'RIFIUTATA');",
       "ALTER TABLE CONTAB ADD CONSTRAINT CHK_CONTAB CHECK (DESCRIZIONE IS NULL OR DESCRIZIONE <> 'RIFIUTATO');",
       "ALTER TABLE CARTELLE ADD CONSTRAINT CHK_CARTELLE CHECK (DESCRIZIONE IS NULL OR DESCRIZIONE <> 'RIFIUTATA');"});
  SourceArchive a;
  a.Patient(1, "Rossi", "Ada");
  a.FolderRow(1, 5, EncodeDate(2001, 1, 1)).emplace_back("Sconto", 10);
  a.Patient(2, "Bianchi", "Ugo");
  a.FolderRow(2, 1, EncodeDate(2002, 2, 2));
  a.FolderRow(2, 2, EncodeDate(2002, 3, 3)).emplace_back("Descrizione", "RIFIUTATA");
  a.Patient(3, "Verdi", "Lia");
  a.FolderRow(3, 1, EncodeDate(2004, 4, 4));
  const auto treatment = [](int patient, int folder, int sequence, const char* price, const char* text) {
    testkit::NamedRow row = {{"Codice Cliente", patient}, {"Numero Cartella", folder}, {"Progressivo", sequence},
                             {"Dente", "11"}, {"Terapia", "T" + std::to_string(sequence)},
                             {"Prezzo", Variant(Currency::Parse(price))}};
    if (text) row.emplace_back("Descrizione", text);
    return row;
  };
  a.clinical = {treatment(1, 5, 1, "10", nullptr), treatment(1, 5, 2, "20", "RIFIUTATA"),
                treatment(1, 5, 3, "30", nullptr), treatment(2, 1, 1, "50", nullptr), treatment(3, 1, 1, "70", nullptr)};
  const auto payment = [](int patient, int folder, const char* amount, const char* text) {
    return testkit::NamedRow{{"Codice Cliente", patient}, {"Numero Cartella", folder}, {"Tipo", 0},
                             {"Data", EncodeDate(2001, 2, 1)}, {"Importo", Variant(Currency::Parse(amount))},
                             {"Descrizione", text}};
  };
  a.movements = {payment(1, 5, "8", "acconto"), payment(1, 5, "99", "RIFIUTATO"), payment(2, 1, "5", "acconto")};
  Recorder recorder;
  const PatientImportOutcome outcome = RunPatientImportJob(Request(a.Write(folder_.path() / "sorgente"), 200), &recorder);
  EXPECT_EQ(outcome.counts.patientsImported, 2);
  EXPECT_EQ(outcome.counts.patientsFailed, 1);
  EXPECT_EQ(outcome.counts.foldersImported, 2);
  EXPECT_EQ(outcome.counts.clinicalRowsImported, 3);
  EXPECT_EQ(outcome.counts.movementsImported, 1);
  ASSERT_EQ(recorder.Only("failed").size(), 1u);
  EXPECT_EQ(recorder.Only("failed")[0].rfind("failed|2|Bianchi Ugo|", 0), 0u) << recorder.Only("failed")[0];
  EXPECT_NE(recorder.Only("failed")[0].find("CHK_CARTELLE"), std::string::npos) << recorder.Only("failed")[0];
  ASSERT_EQ(recorder.rows.size(), 2u);
  EXPECT_EQ(recorder.rows[0].table, "Contab");
  EXPECT_NE(recorder.rows[0].reason.find("CHK_CONTAB"), std::string::npos) << recorder.rows[0].reason;
  EXPECT_EQ(recorder.rows[1].table, "Clinica");
  EXPECT_EQ(recorder.rows[1].folder, "5");
  EXPECT_NE(recorder.rows[1].reason.find("CHK_CLINICA"), std::string::npos) << recorder.rows[1].reason;

  TargetDatabase t(Archive());
  EXPECT_EQ(t.Count("ANAGRAFICA"), 2);
  EXPECT_EQ(t.Count("ANAGRAFICA", "OLDCOD = 2"), 0);
  EXPECT_EQ(t.Count("CARTELLE"), 2);
  EXPECT_EQ(t.Count("CONTAB"), 1);
  const auto folder = t.Rows("select c.PREVENTIVO, c.PREVTOTSCONT, c.ACCONTI from CARTELLE c join ANAGRAFICA a "
                             "on a.CODICE_CLIENTE = c.CODICE_CLIENTE where a.OLDCOD = 1");
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(folder[0].at("PREVENTIVO").AsCurrency(), Currency::FromInteger(40));  // 10 + 30, not 60
  EXPECT_EQ(folder[0].at("PREVTOTSCONT").AsCurrency(), Currency::FromInteger(36));
  EXPECT_EQ(folder[0].at("ACCONTI").AsCurrency(), Currency::FromInteger(8));
  const auto prices = t.Values("select x.PREZZOSC from CLINICA x join ANAGRAFICA a on a.CODICE_CLIENTE = "
                               "x.CODICE_CLIENTE where a.OLDCOD = 1 order by x.PREZZO");
  ASSERT_EQ(prices.size(), 2u);
  EXPECT_EQ(prices[0][0].AsCurrency(), Currency::FromInteger(9));
  EXPECT_EQ(prices[1][0].AsCurrency(), Currency::FromInteger(27));
  // Every row of the written patients carries its patient's code.
  EXPECT_EQ(t.Count("CLINICA", "CODICE_CLIENTE not in (select CODICE_CLIENTE from ANAGRAFICA)"), 0);
  EXPECT_EQ(t.Count("CONTAB", "CODICE_CLIENTE not in (select CODICE_CLIENTE from ANAGRAFICA)"), 0);
}

// Totals, discounted prices, the opening date and pictures go into each row before its insert:
// a clean import updates no row (but the balance of a folder billed by due dates, which the
// archive's procedure gives once the folder's movements are in).
TEST_F(PatientGroupTest, ACleanImportWritesEveryRowOnce) {
  std::string script = "CREATE GENERATOR ROWS_UPDATED;\nSET TERM ^ ;\n";
  for (const char* table : {"ANAGRAFICA", "ANAMNESI", "CARTELLE", "CLINICA", "CONTAB", "IMMAGINI"}) {
    const std::string condition = std::string(table) == "CARTELLE" ? "NEW.CLIN_SCAD IS DISTINCT FROM '1'" : "1 = 1";
    script += std::string("CREATE TRIGGER T_UPD_") + table + " FOR " + table +
              " BEFORE UPDATE AS DECLARE VARIABLE N INTEGER; BEGIN IF (" + condition +
              ") THEN N = GEN_ID(ROWS_UPDATED, 1); END^\n";
  }
  TargetDatabase(Archive()).Run({script + "SET TERM ; ^;"});
  tools::SamplePracticeOptions options;
  options.patients = 40;
  options.seed = 3;
  const tools::SamplePracticeSummary sample = tools::GenerateSamplePractice(folder_.path() / "sorgente", options);
  ImportRequest request = Request(sample.patientTable, 200);
  request.options.imagingFolder = sample.imagingFolder.string();
  const PatientImportOutcome outcome = RunPatientImportJob(request, nullptr);
  EXPECT_EQ(outcome.counts.patientsImported, sample.importablePatients);
  EXPECT_GT(outcome.counts.imagesImported, 0);
  EXPECT_GT(outcome.counts.clinicalRowsImported, 0);
  EXPECT_EQ(outcome.reconciliation.differences, 0);

  TargetDatabase t(Archive());
  EXPECT_EQ(t.Rows("select gen_id(ROWS_UPDATED, 0) as N from RDB$DATABASE")[0]["N"].AsInteger(), 0);
  EXPECT_EQ(t.Count("IMMAGINI", "GRAPHICS is null"), 0);  // every picture embedded in its insert
}

}  // namespace
}  // namespace molvera
