// The patient import end to end: source archives written by code, an installation made by
// schema/, the job run as the window runs it, the target read back.

#include "tests/support/Installation.h"
#include "import/walk/PatientImport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/import/ImportFixture.h"
#include "import/job/PatientImportJob.h"
#include "access/paradox/Table.h"
#include "platform/Clock.h"
#include "tools/SamplePractice.h"
#include "platform/DateTime.h"
#include "platform/Error.h"
#include "tests/support/DamagedTable.h"
#include "tests/support/Files.h"

namespace molvera {
namespace {

using testkit::ReadFile;
using testkit::RecordingObserver;
using testkit::SourceArchive;
using testkit::TargetDatabase;
using testkit::TargetRow;
using testkit::TestFolder;

// Each test gets a fresh installation from InstallationTest. Run builds the request the way the
// window does and returns the job's outcome. recorder_ collects the observer events for the whole
// test, across every Run it makes.
class PatientImportTest : public testkit::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    // Fixing the seed source makes any value the job draws from it repeat from run to run, so
    // generated values such as the badges expected in the first test stay the same.
    SetSeedSource([] { return 1234567890u; });
  }
  // Empties the seed source again so the fixed one set in SetUp does not reach other tests.
  void TearDown() override { SetSeedSource({}); }

  // By default Run targets archive 1 and requires the previous run to have finished. A second
  // plain Run on the same source is therefore refused, as
  // RunningTwiceAppendsEveryPatientAgainOnlyWhenAskedTo checks.
  PatientImportOutcome Run(const std::filesystem::path& source, int archive = 1,
                           PreviousRun previous = PreviousRun::MustHaveFinished) {
    ImportRequest request;
    request.options.importImages = true;
    request.programFolder = program_;
    request.sourceFile = source.string();
    request.archive = archive;
    // The report goes under the test folder, and tests read it back through outcome.report.
    request.reportFolder = folder_.path() / "report";
    ImportRunControl control;
    control.previousRun = previous;
    return RunPatientImportJob(request, &recorder_, control);
  }
  RecordingObserver recorder_;
};

TEST_F(PatientImportTest, PatientsArriveWithNewCodesFixedValuesAndAnamnesis) {
  SourceArchive a;
  // Only Rossi has its own Cassa, SMS and Badge values. The other patients get the values the
  // import supplies: "00", "0" and a generated badge.
  auto& rossi = a.Patient(57, "Rossi", "Mario");
  rossi.emplace_back("Cassa", "01");
  rossi.emplace_back("SMS", "1");
  rossi.emplace_back("Badge", "B123");
  // Code 60 has an empty surname, so it is skipped and reported. Codes 0 and -3 are not walked at
  // all, which keeps them out of every count and out of the observer's total.
  a.Patient(60, "", "Senza");
  a.Patient(61, "D'Amico", "Anna");
  a.Patient(62, "Verdi", "");
  a.Patient(0, "Fornitore", "Zero");
  a.Patient(-3, "Fornitore", "Negativo");
  a.Patient(63, "Bianchi", "Luca");

  a.FolderRow(57, 1, EncodeDate(2001, 3, 5)).emplace_back("Anam 3", 1);
  a.FolderRow(57, 2, EncodeDate(2002, 1, 1)).emplace_back("Anam 1", 1);  // later folders' anamnesis is not read
  // Patient 61's first folder has no opening date, so its INTRO_DATE stays null.
  auto& amico = a.FolderRow(61, 1, Variant());
  amico.emplace_back("Anam 1", 2);
  amico.emplace_back("Anam 2", 0);
  auto& bianchi = a.FolderRow(63, 4, EncodeDate(1999, 12, 31));
  bianchi.emplace_back("Note Anamnesi", "allergia alla penicillina");
  bianchi.emplace_back("Anam 1", 1);
  bianchi.emplace_back("Anam 4", 2);

  const auto outcome = Run(a.Write(folder_ / "sorgente" / "dati"));

  EXPECT_EQ(recorder_.total, 5);  // positive codes only
  EXPECT_EQ(outcome.counts.patientsImported, 4);
  EXPECT_EQ(outcome.counts.patientsSkipped, 1);
  EXPECT_EQ(outcome.counts.patientsFailed, 0);
  // Four folders arrive: two for patient 57, one for 61 and one for 63. Patient 62 has no folder.
  EXPECT_EQ(outcome.counts.foldersImported, 4);
  ASSERT_EQ(recorder_.Only("skipped").size(), 1u);
  EXPECT_EQ(recorder_.Only("skipped")[0], "skipped|60|Senza|cognome vuoto");
  const std::string report = ReadFile(outcome.report);
  // The skip appears as a tab-separated line carrying the code, the name and the reason. The
  // totals section then counts skipped patients by that reason.
  EXPECT_NE(report.find("\tsaltato\t60\tSenza\tAnagrafica\t\tcognome vuoto\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Pazienti saltati (cognome vuoto)\t1\n"), std::string::npos) << report;

  TargetDatabase t(Archive());
  std::map<std::int64_t, TargetRow> byOld;
  // Target rows are keyed by OLDCOD, the source code each patient keeps. The new CODICE_CLIENTE is
  // checked separately.
  for (auto& row : t.Rows("select * from ANAGRAFICA")) byOld[row["OLDCOD"].AsInteger()] = row;
  std::set<std::int64_t> oldCodes;
  for (auto& [code, row] : byOld) oldCodes.insert(code);
  ASSERT_EQ(oldCodes, (std::set<std::int64_t>{57, 61, 62, 63}));
  std::set<std::int64_t> newCodes;
  for (auto& [old, row] : byOld) {
    newCodes.insert(row["CODICE_CLIENTE"].AsInteger());
    // Every imported patient gets the fixed values CLI_FOR 0 and INCURA "0".
    EXPECT_EQ(row["CLI_FOR"].AsInteger(), 0) << old;
    EXPECT_EQ(row["INCURA"].AsString(), "0") << old;
  }
  // There are four distinct new codes, and none of them is 57, so the new codes are not the source
  // codes copied over.
  EXPECT_EQ(newCodes.size(), 4u);
  EXPECT_FALSE(newCodes.count(57));

  struct Expected {
    std::int64_t old;
    const char* cassa;
    const char* sms;
    const char* badge;
    Variant intro;
  };
  // Rossi keeps its own values and the others get the defaults. The badges of 61, 62 and 63 are
  // generated, and they are stable only because of the fixed seed. INTRO_DATE is the opening date
  // of the first folder: it is null when that folder has no date (61) or when there is no folder
  // (62).
  const Expected expected[] = {
      {57, "01", "1", "B123", Variant(EncodeDate(2001, 3, 5))},
      {61, "00", "0", "NNAA_D12345678", Variant()},  // the first folder has no opening date
      {62, "00", "0", "000REV12345678", Variant()},  // no folder at all
      {63, "00", "0", "CULAIB12345678", Variant(EncodeDate(1999, 12, 31))},
  };
  for (const auto& e : expected) {
    auto& row = byOld[e.old];
    EXPECT_EQ(row["COGNOME"].AsString().empty(), false) << e.old;
    EXPECT_EQ(row["CASSA"].AsString(), e.cassa) << e.old;
    EXPECT_EQ(row["SMS"].AsString(), e.sms) << e.old;
    EXPECT_EQ(row["BADGE"].AsString(), e.badge) << e.old;
    // Null-ness is compared on its own first; the dates are compared only when one is expected.
    EXPECT_EQ(row["INTRO_DATE"].IsNull(), e.intro.IsNull()) << e.old;
    if (!e.intro.IsNull()) {
      EXPECT_EQ(row["INTRO_DATE"].AsDateTime(), e.intro.AsDateTime()) << e.old;
    }
  }

  // Every folder carries the new code of its patient.
  for (auto& folder : t.Rows("select c.CODICE_CLIENTE, a.OLDCOD, c.NUMERO_CARTELLA from CARTELLE c "
                             "left join ANAGRAFICA a on a.CODICE_CLIENTE = c.CODICE_CLIENTE"))
    EXPECT_FALSE(folder["OLDCOD"].IsNull());
  // Patient 57 had two source folders, and both arrive under its new code.
  EXPECT_EQ(t.Count("CARTELLE", "CODICE_CLIENTE = " + std::to_string(byOld[57]["CODICE_CLIENTE"].AsInteger())), 2);

  // Anamnesis: only from the first folder, only when it says something.
  auto anamnesis = t.Rows("select n.*, a.OLDCOD from ANAMNESI n join ANAGRAFICA a on a.CODICE_CLIENTE = n.CODICE_CLIENTE "
                          "order by a.OLDCOD");
  // Only two anamnesis rows exist: one for 57, from folder 1 and dated by its opening date, and
  // one for 63. The first folder of patient 61 gives none.
  ASSERT_EQ(anamnesis.size(), 2u);
  EXPECT_EQ(anamnesis[0]["OLDCOD"].AsInteger(), 57);
  // For 57, Anam 3 = 1 of folder 1 shows as IPERTENSIONE 1. DIABETICO stays 0 even though folder 2
  // has Anam 1 = 1, because only the first folder is read.
  EXPECT_EQ(anamnesis[0]["IPERTENSIONE"].AsInteger(), 1);
  EXPECT_EQ(anamnesis[0]["DIABETICO"].AsInteger(), 0);
  EXPECT_EQ(anamnesis[0]["EVIDENZIA"].AsInteger(), 1);
  EXPECT_EQ(anamnesis[0]["NOTE"].AsString(), "");
  EXPECT_EQ(anamnesis[0]["DATA"].AsDateTime(), EncodeDate(2001, 3, 5));
  EXPECT_EQ(anamnesis[1]["OLDCOD"].AsInteger(), 63);
  // For 63, the note is copied into NOTE, Anam 1 = 1 gives DIABETICO 1 and Anam 4 = 2 gives
  // ALLERGIE 2.
  EXPECT_EQ(anamnesis[1]["NOTE"].AsString(), "allergia alla penicillina");
  EXPECT_EQ(anamnesis[1]["DIABETICO"].AsInteger(), 1);
  EXPECT_EQ(anamnesis[1]["CARDIOPATICO"].AsInteger(), 0);
  EXPECT_EQ(anamnesis[1]["ALLERGIE"].AsInteger(), 2);
}

// The first folder has a note but no opening date. The anamnesis row is still written, with DATA
// null, and INTRO_DATE is null as well.
TEST_F(PatientImportTest, AnamnesisWithoutOpeningDateKeepsDataNull) {
  SourceArchive a;
  a.Patient(5, "Neri", "Ugo");
  a.FolderRow(5, 1, Variant()).emplace_back("Note Anamnesi", "cardiopatico");
  Run(a.Write(folder_ / "sorgente" / "dati"));
  TargetDatabase t(Archive());
  auto rows = t.Rows("select * from ANAMNESI");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0]["DATA"].IsNull());
  EXPECT_TRUE(t.Rows("select INTRO_DATE from ANAGRAFICA")[0]["INTRO_DATE"].IsNull());
}

// Patient 70's second folder row fails to post. The whole patient is gone from the target,
// including its first folder and the anamnesis from its Anam 2, while patient 71 is imported
// normally.
TEST_F(PatientImportTest, FailingPatientLeavesNothingAndTheWalkGoesOn) {
  SourceArchive a;
  a.Patient(70, "Neri", "Ada");
  a.FolderRow(70, 1, EncodeDate(2005, 5, 5)).emplace_back("Anam 2", 1);
  a.FolderRow(70, 1, EncodeDate(2006, 6, 6));  // the same folder number again: its post fails
  a.Patient(71, "Gialli", "Bruno");
  a.FolderRow(71, 1, EncodeDate(2007, 7, 7));

  const auto outcome = Run(a.Write(folder_ / "sorgente" / "dati"));

  EXPECT_EQ(outcome.counts.patientsFailed, 1);
  EXPECT_EQ(outcome.counts.patientsImported, 1);
  EXPECT_EQ(outcome.counts.foldersImported, 1);  // the failed patient's folder is not counted
  ASSERT_EQ(recorder_.Only("failed").size(), 1u);
  // The failed event starts with the code and "surname name", and carries a non-empty error text
  // after them.
  EXPECT_EQ(recorder_.Only("failed")[0].rfind("failed|70|Neri Ada|", 0), 0u) << recorder_.Only("failed")[0];
  EXPECT_GT(recorder_.Only("failed")[0].size(), std::string("failed|70|Neri Ada|").size());

  TargetDatabase t(Archive());
  // Only patient 71's row and folder remain in the target.
  EXPECT_EQ(t.Count("ANAGRAFICA"), 1);
  EXPECT_EQ(t.Count("ANAGRAFICA", "OLDCOD = 70"), 0);
  EXPECT_EQ(t.Count("ANAMNESI"), 0);
  EXPECT_EQ(t.Count("CARTELLE"), 1);

  const std::string report = ReadFile(outcome.report);
  EXPECT_NE(report.find("\tnon importato\t70\tNeri Ada\t"), std::string::npos) << report;
  EXPECT_NE(report.find("\timportato\t71\tGialli Bruno\t"), std::string::npos) << report;
  EXPECT_NE(report.find("Pazienti non importati (errore)\t1\n"), std::string::npos) << report;
}

// A finished import is not repeated by a plain run; asked for, it appends every patient again.
TEST_F(PatientImportTest, RunningTwiceAppendsEveryPatientAgainOnlyWhenAskedTo) {
  SourceArchive a;
  a.Patient(1, "Rossi", "Mario");
  a.FolderRow(1, 1, EncodeDate(2001, 1, 1));
  a.Patient(2, "Bruni", "Ida");
  const auto source = a.Write(folder_ / "sorgente" / "dati");
  const auto first = Run(source);
  try {
    // The second plain run must throw an Error whose text names the --reimporta option.
    Run(source);
    FAIL() << "a second plain run was not refused";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("--reimporta"), std::string::npos) << e.what();
  }
  // The refused run added nothing, so the count is still 2.
  EXPECT_EQ(TargetDatabase(Archive()).Count("ANAGRAFICA"), 2);
  // Asking for Reimport appends every patient again. The run writes a new report, keeps the first
  // one and completes.
  const auto second = Run(source, 1, PreviousRun::Reimport);
  EXPECT_NE(first.report, second.report);
  EXPECT_TRUE(second.Complete());
  EXPECT_TRUE(std::filesystem::exists(first.report));

  TargetDatabase t(Archive());
  EXPECT_EQ(t.Count("ANAGRAFICA"), 4);
  EXPECT_EQ(t.Count("ANAGRAFICA", "OLDCOD = 1"), 2);
  // Patient 1 appears twice but under different new codes, so all four CODICE_CLIENTE values are
  // distinct. CARTELLE counts 2 because patient 1's only folder is added again.
  EXPECT_EQ(t.Rows("select distinct CODICE_CLIENTE from ANAGRAFICA").size(), 4u);
  EXPECT_EQ(t.Count("CARTELLE"), 2);
}

TEST_F(PatientImportTest, ArchiveTwoReceivesEverything) {
  SourceArchive a;
  a.Patient(9, "Galli", "Rita");
  a.FolderRow(9, 1, EncodeDate(2010, 2, 3)).emplace_back("Anam 4", 1);
  Run(a.Write(folder_ / "sorgente" / "dati"), 2);
  {
    // Archive(2) opens the second target archive. The inner block closes it before archive 1 is
    // opened and checked to be empty.
    TargetDatabase two(Archive(2));
    EXPECT_EQ(two.Count("ANAGRAFICA"), 1);
    EXPECT_EQ(two.Count("CARTELLE"), 1);
    EXPECT_EQ(two.Count("ANAMNESI"), 1);
  }
  TargetDatabase one(Archive(1));
  EXPECT_EQ(one.Count("ANAGRAFICA"), 0);
  EXPECT_EQ(one.Count("CARTELLE"), 0);
}

TEST_F(PatientImportTest, OnlyNonPositiveCodesImportNothing) {
  SourceArchive a;
  a.Patient(0, "Zero", "");
  a.Patient(-1, "Meno", "");
  const auto outcome = Run(a.Write(folder_ / "sorgente" / "dati"));
  // Codes 0 and -1 are never walked, so no event is recorded and patientsSeen stays 0.
  EXPECT_EQ(recorder_.total, 0);
  EXPECT_EQ(outcome.counts.patientsSeen, 0);
  TargetDatabase t(Archive());
  EXPECT_EQ(t.Count("ANAGRAFICA"), 0);
}

// Two jobs that cannot run. The first names a source file inside a missing folder; the second asks
// for archive 3, and the error names "Archivio 3". Both still write a report, so two .txt files
// each carry the "interrotta" line.
TEST_F(PatientImportTest, JobThatCannotRunRaisesAndNamesItInTheReport) {
  ImportRequest request;
  request.options.importImages = true;
  request.programFolder = program_;
  request.sourceFile = (folder_.path() / "manca" / "pazienti.db").string();
  request.reportFolder = folder_.path() / "report";
  // A null observer is passed here, so the job runs without one.
  EXPECT_THROW(RunPatientImportJob(request, nullptr), Error);
  request.sourceFile.clear();
  SourceArchive a;
  request.sourceFile = a.Write(folder_ / "sorgente" / "dati").string();
  request.archive = 3;
  try {
    RunPatientImportJob(request, nullptr);
    FAIL() << "archive 3 accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("Archivio 3"), std::string::npos) << e.what();
  }
  int reports = 0;
  for (auto& entry : std::filesystem::directory_iterator(folder_.path() / "report")) {
    if (entry.path().extension() != ".txt") continue;  // the practice's page and list go beside each
    ++reports;
    EXPECT_NE(ReadFile(entry.path()).find("\tinterrotta\t"), std::string::npos);
  }
  EXPECT_EQ(reports, 2);
}

}  // namespace
}  // namespace molvera

namespace molvera {
namespace {

TEST_F(PatientImportTest, CharactersWithoutWin1252FormAreReportedForTheirPatient) {
  SourceArchive a;
  a.Patient(12, "Łukasiewicz", "Jan");  // Ł exists in code page 1250, not in WIN1252
  a.Patient(13, "Cáceres", "Ágnes");  // both in 1250 and in WIN1252
  // Passing 1250 writes the source in that code page. Ł has no WIN1252 form, so it is replaced and
  // reported against patient 12. Patient 13's letters convert, so it gets no report line and its
  // surname arrives unchanged.
  const auto outcome = Run(a.Write(folder_ / "sorgente" / "dati", 1250));
  EXPECT_EQ(outcome.counts.patientsImported, 2);
  EXPECT_GE(outcome.counts.charactersReplaced, 1);
  const std::string report = ReadFile(outcome.report);
  EXPECT_NE(report.find("\tcarattere sostituito\t12\tŁukasiewicz Jan\t"), std::string::npos) << report;
  EXPECT_EQ(report.find("\tcarattere sostituito\t13\t"), std::string::npos) << report;
  TargetDatabase t(Archive());
  EXPECT_EQ(t.Rows("select COGNOME from ANAGRAFICA where OLDCOD = 13")[0]["COGNOME"].AsString(), "Cáceres");
}

// A table without the patient code or the surname is no patient table: refused before the first
// patient, naming the table and the column.
TEST_F(PatientImportTest, ATableWithoutSurnameOrCodeIsRefusedAndNothingIsWritten) {
  // Each case lacks one column. The first has no Cognome; the second calls its code column Codice
  // instead of Codice Cliente.
  const struct { const char* missing; std::vector<paradox::FieldDef> fields; } cases[] = {
      {"Cognome", {{"Codice Cliente", paradox::FieldType::Long, 4}, {"Nome", paradox::FieldType::Alpha, 20}}},
      {"Codice Cliente", {{"Codice", paradox::FieldType::Long, 4}, {"Cognome", paradox::FieldType::Alpha, 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    const auto dati = folder_.path() / c.missing / "dati";
    // Writes one row, code 5 and surname Rossi, under that case's own column names.
    testkit::WriteTableByName(dati / "pazienti.db", c.fields, {{{c.fields[0].name, 5}, {c.fields[1].name, "Rossi"}}});
    std::string error;
    try {
      // If Run does not throw, error stays empty and both finds below fail.
      Run(dati / "pazienti.db");
    } catch (const Error& e) {
      error = e.what();
    }
    // The message names the table's full path and the missing column in quotes.
    EXPECT_NE(error.find((dati / "pazienti.db").string()), std::string::npos) << error;
    EXPECT_NE(error.find(std::string("colonna \"") + c.missing + "\""), std::string::npos) << error;
    // No event at all was recorded, which shows the refusal came before the first patient.
    EXPECT_TRUE(recorder_.events.empty());
  }
  // After both cases the archive still holds no patient.
  TargetDatabase t(Archive());
  EXPECT_EQ(t.Count("ANAGRAFICA"), 0);
}

// A folder table without the anamnesis and the opening date still gives whole patients, and the
// report says once which columns it lacks.
TEST_F(PatientImportTest, AFolderTableWithoutAnamnesisColumnsImportsThePatientsAndSaysSo) {
  SourceArchive a;
  a.Patient(40, "Riva", "Elsa");
  a.Patient(41, "Sala", "Dino");
  const auto source = a.Write(folder_ / "sorgente" / "dati");
  // Replaces the folder table written by SourceArchive with one that has only the code and
  // folder-number columns.
  testkit::WriteTableByName(source.parent_path() / "cartelle" / "pazienti.db",
                            {{"Codice Cliente", paradox::FieldType::Long, 4}, {"Numero Cartella", paradox::FieldType::Short, 2}},
                            {{{"Codice Cliente", 40}, {"Numero Cartella", 1}}, {{"Codice Cliente", 41}, {"Numero Cartella", 3}}});
  const auto outcome = Run(source);
  EXPECT_EQ(outcome.counts.patientsImported, 2);
  EXPECT_EQ(outcome.counts.foldersImported, 2);
  TargetDatabase t(Archive());
  EXPECT_EQ(t.Count("ANAMNESI"), 0);
  // Without an opening-date column, both patients have INTRO_DATE null.
  EXPECT_EQ(t.Count("ANAGRAFICA", "INTRO_DATE is null"), 2);
  const std::string report = ReadFile(outcome.report);
  // The notice lists the six missing columns in exactly this order.
  const std::size_t notice = report.find("\tavviso\t\t\t\t\tAnamnesi incompleta: la tabella delle cartelle non ha le "
                                         "colonne Data apertura, Note Anamnesi, Anam 1, Anam 2, Anam 3, Anam 4;");
  EXPECT_NE(notice, std::string::npos) << report;
  // A second search starting just after the first hit finds nothing, so the notice appears once
  // even though two patients lack the columns.
  EXPECT_EQ(report.find("Anamnesi incompleta", report.find("Anamnesi incompleta") + 1), std::string::npos) << report;
}

// A damaged source table is read as far as its blocks go, said at the start of the report, counted
// in its totals and named in the job's outcome.
TEST_F(PatientImportTest, ADamagedTableIsNamedInTheReportAndTheOutcome) {
  SourceArchive a;
  a.Patient(1, "Rossi", "Mario");
  a.FolderRow(1, 1, EncodeDate(2001, 1, 1));
  const auto source = a.Write(folder_ / "sorgente" / "dati");
  // Declares 9 records in a folder table that holds 1, so reading stops where the blocks end and
  // the table is reported as "dichiarate 9 righe, lette 1".
  testkit::DeclareRecords(source.parent_path() / "cartelle" / "pazienti.db", 9);
  const auto outcome = Run(source);
  EXPECT_EQ(outcome.counts.patientsImported, 1);
  EXPECT_EQ(outcome.counts.foldersImported, 1);
  EXPECT_EQ(outcome.counts.damagedTables, 1);
  ASSERT_EQ(outcome.damagedTables.size(), 1u);
  EXPECT_NE(outcome.damagedTables[0].find("danneggiata: dichiarate 9 righe, lette 1"), std::string::npos)
      << outcome.damagedTables[0];
  const std::string report = ReadFile(outcome.report);
  const std::size_t damaged = report.find("\ttabella danneggiata\t\t\t\t\t" + outcome.damagedTables[0] + "\n");
  EXPECT_NE(damaged, std::string::npos) << report;
  // The damaged-table line must come before the report's "inizio" line.
  EXPECT_LT(damaged, report.find("\tinizio\t")) << report;
  EXPECT_NE(report.find("Tabelle danneggiate (lette fin dove arrivano i blocchi)\t1\n"), std::string::npos) << report;
}

// An import that ends on an error still counts, in its report, the patients it left in the archive:
// with a commit per patient the error comes after the second; with the three patients committed
// together every one of them is counted, though reporting the second failed.
TEST_F(PatientImportTest, AnInterruptedImportCountsThePatientsAlreadyImported) {
  SourceArchive a;
  a.Patient(12, "Rossi", "Mario");
  a.Patient(13, "Bianchi", "Lia");
  a.Patient(14, "Verdi", "Ugo");
  // Both cases share this one source. Each case makes its own installation, so the archive counts
  // start from empty.
  const std::filesystem::path source = a.Write(folder_.path() / "sorgente");
  const struct {
    std::int64_t groupPatients;
    int walked, imported;
  } cases[] = {{1, 2, 2}, {200, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groupPatients);
    const std::filesystem::path program = folder_.path() / ("programma-" + std::to_string(c.groupPatients));
    testkit::MakeInstallation(program);
    // This observer throws from its second PatientImported call, after the second patient has been
    // written.
    struct FailsAtTheSecond : QuietObserver {
      int imported = 0;
      void PatientImported(const SourcePatient&, std::int32_t) override {
        if (++imported == 2) throw Error("disco pieno");
      }
    } failing;
    ImportRequest request;
    request.options.importImages = true;
    request.programFolder = program;
    request.sourceFile = source.string();
    request.reportFolder = program / "report";
    request.groups.patients = c.groupPatients;
    std::string error;
    try {
      RunPatientImportJob(request, &failing);
    } catch (const std::exception& e) {
      error = e.what();
    }
    ASSERT_NE(error.find("disco pieno"), std::string::npos) << error;
    // The error text holds "Rapporto: " followed by the report path up to its end; at + 10 skips
    // those ten characters.
    const std::size_t at = error.find("Rapporto: ");
    ASSERT_NE(at, std::string::npos) << error;
    const std::string report = ReadFile(error.substr(at + 10));
    EXPECT_NE(report.find("\tinterrotta\t\t\t\t\tdisco pieno\n\nTotali fino all'interruzione\nPazienti letti\t" +
                          std::to_string(c.walked) + "\nPazienti importati\t" + std::to_string(c.imported) + "\n"),
              std::string::npos)
        << report;
    // Each case reads its own installation's archive, at its fixed path under the program folder.
    TargetDatabase t(program / "database" / "pazienti.fdb");
    EXPECT_EQ(t.Count("ANAGRAFICA"), c.imported);
  }
}

// The sample practice end to end: every importable patient arrives with all its rows, and
// every row belongs to a patient of the archive.
TEST_F(PatientImportTest, SamplePracticeMovesEveryImportablePatientWithItsRows) {
  // Generates a practice of 30 patients with seed 11, two folders per patient, four clinical rows
  // per folder and two movements per folder.
  tools::SamplePracticeOptions options;
  options.patients = 30;
  options.seed = 11;
  options.foldersPerPatient = 2;
  options.clinicalRowsPerFolder = 4;
  options.movementsPerFolder = 2;
  const auto sample = tools::GenerateSamplePractice(folder_.path() / "sorgente", options);
  const auto outcome = Run(sample.patientTable);

  // What the source holds for importable patients.
  std::set<std::int64_t> importable;
  // positive counts every code above zero, which is what the walk reports as its total. importable
  // keeps only the codes that also have a surname.
  std::int64_t positive = 0;
  {
    paradox::TTable patients;
    patients.SetDatabaseName(sample.patientTable.parent_path().string());
    patients.SetTableName("pazienti.db");
    patients.Open();
    for (patients.First(); !patients.Eof(); patients.Next()) {
      const std::int64_t code = patients.FieldByName("Codice Cliente").AsInteger();
      if (code > 0) ++positive;
      if (code > 0 && !patients.FieldByName("Cognome").AsString().empty()) importable.insert(code);
    }
  }
  // rowsOf counts the rows of one sub-folder's table that belong to importable patients.
  auto rowsOf = [&](const char* sub) {
    paradox::TTable table;
    table.SetDatabaseName((sample.patientTable.parent_path() / sub).string());
    table.SetTableName("pazienti.db");
    table.Open();
    std::int64_t n = 0;
    for (table.First(); !table.Eof(); table.Next())
      n += importable.count(table.FieldByName("Codice Cliente").AsInteger());
    return n;
  };

  EXPECT_EQ(recorder_.total, positive);
  EXPECT_EQ(outcome.counts.patientsFailed, 0) << ::testing::PrintToString(recorder_.Only("failed"));
  EXPECT_EQ(outcome.counts.patientsImported, static_cast<std::int64_t>(importable.size()));
  EXPECT_EQ(outcome.counts.patientsImported, sample.importablePatients);
  EXPECT_EQ(outcome.counts.foldersImported, rowsOf("cartelle"));
  EXPECT_GT(outcome.counts.foldersImported, 0);

  TargetDatabase t(Archive());
  EXPECT_EQ(t.Count("ANAGRAFICA"), outcome.counts.patientsImported);
  EXPECT_EQ(t.Count("CARTELLE"), outcome.counts.foldersImported);
  EXPECT_EQ(t.Count("CLINICA"), outcome.counts.clinicalRowsImported);
  EXPECT_EQ(t.Count("CONTAB"), outcome.counts.movementsImported);
  EXPECT_GT(outcome.counts.clinicalRowsImported, 0);
  EXPECT_GT(outcome.counts.movementsImported, 0);
  // None of the four dependent tables holds a row whose patient is not in ANAGRAFICA.
  for (const char* table : {"CARTELLE", "CLINICA", "CONTAB", "ANAMNESI"})
    EXPECT_EQ(t.Count(table, "CODICE_CLIENTE not in (select CODICE_CLIENTE from ANAGRAFICA)"), 0) << table;
  std::set<std::int64_t> oldCodes;
  for (auto& row : t.Rows("select OLDCOD from ANAGRAFICA")) oldCodes.insert(row["OLDCOD"].AsInteger());
  EXPECT_EQ(oldCodes, importable);
  // Every imported patient ends up with a non-empty badge.
  EXPECT_EQ(t.Count("ANAGRAFICA", "CHAR_LENGTH(BADGE) = 0 or BADGE is null"), 0);

  // Every folder's totals are what its own clinical rows and movements give, to the cent.
  const std::string same = " where x.CODICE_CLIENTE = c.CODICE_CLIENTE and x.NUMERO_CARTELLA = c.NUMERO_CARTELLA";
  auto folders = t.Rows(
      "select c.CODICE_CLIENTE, c.NUMERO_CARTELLA, c.CLIN_SCAD, coalesce(c.PREVENTIVO, 0) as PREVENTIVO, "
      "coalesce(c.PREVTOTSCONT, 0) as PREVTOTSCONT, coalesce(c.CUREFATTE, 0) as CUREFATTE, "
      "coalesce(c.ACCONTI, 0) as ACCONTI, coalesce(c.FATTURATO, 0) as FATTURATO, "
      "coalesce(c.CUREMATURATE, 0) as CUREMATURATE, coalesce(c.SALDOPARZIALE, 0) as SALDOPARZIALE, "
      "(select coalesce(sum(x.PREZZO), 0) from CLINICA x" + same + " and coalesce(x.STATO, '0') <> '1') as E, "
      "(select coalesce(sum(x.PREZZOSC), 0) from CLINICA x" + same + " and coalesce(x.STATO, '0') <> '1') as S, "
      "(select coalesce(sum(x.PREZZOSC), 0) from CLINICA x" + same +
      " and coalesce(x.STATO, '0') <> '1' and x.FATTO = 1) as D, "
      "(select coalesce(sum(x.IMPORTO), 0) from CONTAB x" + same + " and x.TIPO in (0, 8)) as A, "
      "(select coalesce(sum(x.IMPORTO), 0) from CONTAB x" + same + " and x.TIPO in (1, 7)) as I "
      "from CARTELLE c");
  ASSERT_EQ(static_cast<std::int64_t>(folders.size()), outcome.counts.foldersImported);
  int byDueDates = 0;
  for (auto& f : folders) {
    SCOPED_TRACE("folder " + f["NUMERO_CARTELLA"].AsString() + " of patient " + f["CODICE_CLIENTE"].AsString());
    EXPECT_EQ(f["PREVENTIVO"].AsCurrency(), f["E"].AsCurrency());
    EXPECT_EQ(f["PREVTOTSCONT"].AsCurrency(), f["S"].AsCurrency());
    EXPECT_EQ(f["CUREFATTE"].AsCurrency(), f["D"].AsCurrency());
    EXPECT_EQ(f["ACCONTI"].AsCurrency(), f["A"].AsCurrency());
    EXPECT_EQ(f["FATTURATO"].AsCurrency(), f["I"].AsCurrency());
    // Folders with CLIN_SCAD "1" skip the balance check. The byDueDates > 0 check at the end makes
    // sure the sample contains some of them.
    if (f["CLIN_SCAD"].AsString() == "1") {
      ++byDueDates;
      continue;
    }
    // Less than one euro either way settles to zero.
    const Currency balance = f["CUREMATURATE"].AsCurrency() - f["ACCONTI"].AsCurrency();
    const Currency stored = f["SALDOPARZIALE"].AsCurrency();
    // For example, a balance of 0.40 may be stored as 0.00 or as 0.40. A balance of exactly 1.00
    // must be stored as it is.
    const bool underOneEuro = balance > Currency::FromInteger(-1) && balance < Currency::FromInteger(1);
    EXPECT_TRUE(stored == balance || (underOneEuro && stored == Currency())) << stored.ToString(',') << " vs " << balance.ToString(',');
  }
  EXPECT_GT(byDueDates, 0);
}

}  // namespace
}  // namespace molvera
