// The check before an import: one kind of finding at a time on a small archive that is otherwise
// clean, and that the check writes nothing to the target.

#include "tests/support/Installation.h"
#include "import/check/ImportCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "tests/import/ImportFixture.h"
#include "tests/support/DamagedTable.h"
#include "tests/support/Files.h"
#include "platform/DateTime.h"

namespace molvera {
namespace {

using paradox::FieldType;
using Row = testkit::NamedRow;
using testkit::SourceArchive;

using testkit::C;

// One patient, code 5, with a folder, a treatment and a payment: nothing to say about it.
SourceArchive CleanArchive() {
  SourceArchive a;
  a.patients = {{{"Codice Cliente", 5}, {"Cognome", "Rossi"}, {"Nome", "Ada"}}};
  a.folders = {{{"Codice Cliente", 5}, {"Numero Cartella", 1}, {"Data apertura", EncodeDate(2004, 3, 1)}}};
  a.clinical = {{{"Codice Cliente", 5}, {"Numero Cartella", 1}, {"Dente", "11"}, {"Terapia", "T1"},
                 {"Prezzo", C("80")}}};
  a.movements = {{{"Codice Cliente", 5}, {"Numero Cartella", 1}, {"Tipo", 0}, {"Importo", C("80")}}};
  return a;
}

class ImportCheckTest : public ::testing::Test {
 protected:
  // Makes the target installation once per test, before any check, so every Check in the test
  // reads the same target database.
  void SetUp() override {
    program_ = folder_.path() / "programma";
    testkit::MakeInstallation(program_);
  }
  // Writes the archive to a new folder, optionally deletes its contab folder, then lets `damage`
  // alter the written files. It then checks the result with the given profile, images included,
  // and the report in the shared report folder.
  ImportCheckResult Check(const SourceArchive& a, int profile = kPravel, bool withoutContab = false,
                          const std::function<void(const std::filesystem::path& dati)>& damage = {}) {
    // Each call gets its own folder (dati1, dati2, …), so a test that checks twice never reads the
    // files of its first check.
    const auto dati = folder_.path() / ("dati" + std::to_string(++runs_));
    a.Write(dati);
    // Removing the whole contab folder after writing leaves every other table in place, so the
    // check sees exactly one missing table.
    if (withoutContab) std::filesystem::remove_all(dati / "contab");
    // Damage runs after Write, so it changes the files exactly as the archive wrote them.
    if (damage) damage(dati);
    ImportRequest request;
    request.programFolder = program_;
    request.sourceFile = (dati / "pazienti.db").string();
    request.options.profile = profile;
    // Images are turned on for every check, as the two image cases below need.
    request.options.importImages = true;
    request.reportFolder = folder_.path() / "report";
    return CheckBeforeImport(request);
  }
  // Returns the first finding whose title contains `title` and whose count is above zero, so a
  // finding listed with nothing to report counts as absent. Returns nullptr when none matches.
  static const CheckFinding* Find(const ImportCheckResult& r, const std::string& title) {
    for (const CheckFinding& f : r.findings)
      if (f.count > 0 && f.title.find(title) != std::string::npos) return &f;
    return nullptr;
  }

  testkit::TestFolder folder_;
  std::filesystem::path program_;
  int runs_ = 0;
};

TEST_F(ImportCheckTest, ACleanArchiveHasNothingToSay) {
  const ImportCheckResult r = Check(CleanArchive());
  EXPECT_EQ(r.Problems(), 0) << CheckSummary(r);
  EXPECT_EQ(r.patientRows, 1);
  EXPECT_EQ(r.patientsToImport, 1);
  EXPECT_EQ(r.folders, 1);
  EXPECT_EQ(r.clinicalRows, 1);
  EXPECT_EQ(r.movements, 1);
  const std::string summary = CheckSummary(r);
  // Takes the summary's last line. rfind starts at size-2 to skip the final newline, so for
  // "…\nverifica: …\n" it finds the newline before that line. If there were only one line, npos+1
  // wraps to 0 and the whole string is compared.
  EXPECT_EQ(summary.substr(summary.rfind('\n', summary.size() - 2) + 1),
            "verifica: pazienti 1, da importare 1, problemi 0\n");
  // It wrote nothing to the archive.
  testkit::TargetDatabase t(program_ / "database" / "pazienti.fdb");
  EXPECT_EQ(t.Count("ANAGRAFICA"), 0);
  EXPECT_EQ(t.Count("CARTELLE"), 0);
  EXPECT_EQ(t.Count("CLINICA"), 0);  // nor are the rows that measured its pace left there
}

// The estimate takes the pace at which this archive takes rows: an archive that takes them slowly
// (here a trigger that works on each row) is estimated to take longer for the same source.
TEST_F(ImportCheckTest, TheEstimateFollowsThePaceOfTheTarget) {
  SourceArchive a = CleanArchive();
  // Adds codes T2..T30, 30 clinical rows in all, so the pace is measured over more than a single
  // row.
  for (int n = 2; n <= 30; ++n)
    a.clinical.push_back({{"Codice Cliente", 5}, {"Numero Cartella", 1}, {"Dente", "11"}, {"Terapia", "T" + std::to_string(n)}});
  const double quick = Check(a).estimatedSeconds;
  // The trigger loops 20000 times before each insert into CLINICA, making only that table slow.
  // SET TERM switches the terminator so the semicolons inside the body don't end the statement.
  testkit::TargetDatabase(program_ / "database" / "pazienti.fdb")
      .Run({"SET TERM ^ ;\n"
            "CREATE TRIGGER LENTO FOR CLINICA BEFORE INSERT AS DECLARE I INTEGER = 0; BEGIN\n"
            "  WHILE (I < 20000) DO I = I + 1;\n"
            "END^\n"
            "SET TERM ; ^;"});
  // The same archive is checked again into a new folder; only the target's pace has changed.
  const double slow = Check(a).estimatedSeconds;
  EXPECT_GT(slow, quick * 5) << quick << " " << slow;
}

TEST_F(ImportCheckTest, EachKindOfFindingIsCountedWithItsExample) {
  // One case per kind of finding: the change made to the clean archive, the text the finding's
  // title must contain, its count and example, and whether it needs attention. The profile is
  // kPravel except in the last case.
  const struct Case {
    const char* name;
    std::function<void(SourceArchive&)> change;
    const char* title;
    std::int64_t count;
    std::string example;  // part of the first example's text
    bool attention;       // needs attention; else left out by a rule
    int profile = kPravel;
  } cases[] = {
      {"supplier", [](SourceArchive& a) { a.patients.push_back({{"Codice Cliente", -3}, {"Cognome", "Fornitore"}}); },
       "codice 0 o negativo", 1, "Fornitore", false},
      {"no surname", [](SourceArchive& a) { a.patients.push_back({{"Codice Cliente", 6}, {"Nome", "Ugo"}}); },
       "senza cognome", 1, "Ugo", false},
      {"folder of no patient",
       [](SourceArchive& a) { a.folders.push_back({{"Codice Cliente", 9}, {"Numero Cartella", 1}}); },
       "Cartelle di un codice paziente che non esiste", 1, "9", false},
      {"repeated folder",
       [](SourceArchive& a) { a.folders.push_back({{"Codice Cliente", 5}, {"Numero Cartella", 1}}); },
       "cartella ripetuta", 1, "Rossi", true},
      {"clinical row of no folder",
       [](SourceArchive& a) {
         // Folder 7 does not exist for patient 5, whose only folder is 1.
         a.clinical.push_back({{"Codice Cliente", 5}, {"Numero Cartella", 7}, {"Dente", "12"}, {"Terapia", "T2"}});
       },
       "Righe cliniche di una cartella che non esiste", 1, "cartella 7", false},
      {"movement of no folder",
       [](SourceArchive& a) { a.movements.push_back({{"Codice Cliente", 5}, {"Numero Cartella", 7}, {"Tipo", 0}}); },
       "Movimenti di una cartella che non esiste", 1, "cartella 7", false},
      {"general movement",
       [](SourceArchive& a) { a.movements.push_back({{"Codice Cliente", 0}, {"Numero Cartella", 0}, {"Tipo", 3}}); },
       "Movimenti generali dello studio", 1, "", false},
      {"kind 10",
       [](SourceArchive& a) { a.movements.push_back({{"Codice Cliente", 5}, {"Numero Cartella", 1}, {"Tipo", 10}}); },
       "tipo 10", 1, "Rossi", false},
      {"refused value",
       [](SourceArchive& a) {
         // Sconto becomes a 10-character text field in the source, so the folder can carry
         // "molto", a value the finding must name by its column.
         for (auto& field : a.folderFields)
           if (field.name == "Sconto") field = {"Sconto", FieldType::Alpha, 10};
         a.folders[0].push_back({"Sconto", "molto"});
       },
       "Valori che l'archivio rifiuterebbe", 1, "Sconto", true},
      {"text too long",
       [](SourceArchive& a) {
         // CAP is widened to 20 in the source. "00100-ROMA-CENTRO" is 17 characters, over the 10
         // the expected detail names.
         for (auto& field : a.patientFields)
           if (field.name == "CAP") field = {"CAP", FieldType::Alpha, 20};
         a.patients[0].push_back({"CAP", "00100-ROMA-CENTRO"});
       },
       "troncati", 1, "CAP (10 caratteri)", true},
      {"column without target",
       [](SourceArchive& a) {
         // A source column with no target column, given one value, hence "(1 valori)" in the
         // expected example.
         a.patientFields.push_back({"Soprannome", FieldType::Alpha, 20});
         a.patients[0].push_back({"Soprannome", "Adina"});
       },
       "nessuna colonna dell'archivio riceve", 1, "Soprannome (1 valori)", true},
      {"image of no patient",
       [](SourceArchive& a) { a.images = {{{"Codice", 77}, {"Cartella", 1}, {"IMMAGINE", "x.jpg"}}}; },
       "Immagini di un paziente che non esiste", 1, "77", false},
      {"missing picture",
       [](SourceArchive& a) { a.images = {{{"Codice", 5}, {"Cartella", 1}, {"IMMAGINE", "/nessuna/cartella/x.jpg"}}}; },
       "il cui file non si trova", 1, "x.jpg", true},
      {"no Auto for the first profiles",
       [](SourceArchive& a) {
         // Removing Auto from the clinical table's fields is paired with the kQDesk2001 profile.
         std::erase_if(a.clinicalFields, [](const paradox::FieldDef& f) { return f.name == "Auto"; });
       },
       "non potrebbe partire", 1, "Auto", true, kQDesk2001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh clean archive, so only its own change is present.
    SourceArchive a = CleanArchive();
    c.change(a);
    const ImportCheckResult r = Check(a, c.profile);
    const CheckFinding* f = Find(r, c.title);
    // An ASSERT leaves the whole test, so the cases after a missing finding are not run.
    ASSERT_NE(f, nullptr) << CheckSummary(r);
    EXPECT_EQ(f->count, c.count);
    ASSERT_FALSE(f->items.empty());
    std::string all;
    // Joins every example's fields into one text, so the expected part can match the code ("9",
    // "77"), the name ("Rossi"), the folder ("cartella 7") or the detail. An empty expected part
    // always matches.
    for (const SourceRowExample& e : f->items) all += std::to_string(e.code) + " " + e.name + " cartella " + e.folder + ": " + e.detail + "\n";
    EXPECT_NE(all.find(c.example), std::string::npos) << all;
    // What a rule leaves out is no problem: the check says go.
    if (f->group == CheckFinding::Group::Attention) EXPECT_GE(r.Problems(), c.count);
    else EXPECT_EQ(r.Problems(), 0) << CheckSummary(r);
    EXPECT_EQ(f->group == CheckFinding::Group::Attention, c.attention) << f->title;
    // Nothing else but what the case made (the missing Auto also fails the clinical query).
    for (const CheckFinding& other : r.findings)
      if (&other != f && other.group == CheckFinding::Group::Attention) {
        EXPECT_EQ(other.count, 0) << other.title;
      }
  }
}

TEST_F(ImportCheckTest, ADamagedTableIsListed) {
  const ImportCheckResult r = Check(CleanArchive(), kPravel, false, [](const std::filesystem::path& dati) {
    // Declares 4 records in the clinical table, which holds 1, as the expected detail "dichiarate
    // 4 righe, lette 1" shows.
    testkit::DeclareRecords(dati / "clinica" / "pazienti.db", 4);
  });
  const CheckFinding* f = Find(r, "Tabelle danneggiate");
  ASSERT_NE(f, nullptr) << CheckSummary(r);
  EXPECT_EQ(f->count, 1);
  EXPECT_NE(f->items[0].detail.find("dichiarate 4 righe, lette 1"), std::string::npos) << f->items[0].detail;
  EXPECT_EQ(r.Problems(), 1);
}

TEST_F(ImportCheckTest, AMissingTableIsSaidAndTheReportHoldsEveryFinding) {
  SourceArchive a = CleanArchive();
  // Ten suppliers, codes -10..-19, make 11 patient rows of which only code 5 is to be imported.
  for (int code = 10; code < 20; ++code) a.patients.push_back({{"Codice Cliente", -code}, {"Cognome", "Fornitore"}});
  const ImportCheckResult r = Check(a, kPravel, true);
  ASSERT_NE(Find(r, "Tabelle dell'archivio mancanti"), nullptr) << CheckSummary(r);
  EXPECT_NE(Find(r, "Tabelle dell'archivio mancanti")->items[0].detail.find("contab"), std::string::npos);
  ASSERT_NE(Find(r, "codice 0 o negativo"), nullptr);
  // The summary shows the first few; the report every one.
  const std::string summary = CheckSummary(r);
  // Supplier -13 is not among the examples the summary shows, though the report must hold it.
  EXPECT_EQ(summary.find("-13 Fornitore"), std::string::npos) << summary;
  const std::string report = testkit::ReadFile(r.report);
  // The report writes each example as tab-separated fields, so every one of the ten codes is
  // looked for between tabs.
  for (int code = 10; code < 20; ++code) EXPECT_NE(report.find("\t-" + std::to_string(code) + "\tFornitore\t"), std::string::npos);
  EXPECT_NE(report.find("verifica: pazienti 11, da importare 1, problemi "), std::string::npos) << report;
}

// A blob file whose last block is cut short: the import reads on without the values it lost, and
// so does the check, which names them instead of giving up.
TEST_F(ImportCheckTest, AValueThatCannotBeReadIsNamedAndTheCheckReadsOn) {
  SourceArchive a = CleanArchive();
  // 3000 characters is enough for the note to be stored in the blob file the damage then cuts.
  a.patients[0].push_back({"Note", std::string(3000, 'x')});  // long enough for the blob file
  const ImportCheckResult r = Check(a, kPravel, false, [](const std::filesystem::path& dati) {
    const std::filesystem::path blobs = dati / "pazienti.mb";
    ASSERT_TRUE(std::filesystem::exists(blobs));
    // Cutting 1000 bytes off the end of the blob file loses the note's value but leaves the tables
    // themselves readable.
    std::filesystem::resize_file(blobs, std::filesystem::file_size(blobs) - 1000);
  });
  const CheckFinding* f = Find(r, "Valori che l'archivio rifiuterebbe");
  ASSERT_NE(f, nullptr) << CheckSummary(r);
  EXPECT_EQ(f->count, 1);
  EXPECT_NE(f->items[0].detail.find("Anagrafica.Note: "), std::string::npos) << f->items[0].detail;
  // Exactly one problem: the rest of the archive is still checked and found clean.
  EXPECT_EQ(r.Problems(), 1) << CheckSummary(r);
}

}  // namespace
}  // namespace molvera
