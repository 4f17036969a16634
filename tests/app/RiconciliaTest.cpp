// "riconcilia" run as a technician would, any time after an import: the same table and last line
// as "pazienti", exit 0 while the archive holds what the source gives, 3 once it does not.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/app/CommandRun.h"
#include "tests/support/Installation.h"
#include "tests/support/TestFolder.h"
#include "tools/SamplePractice.h"

namespace molvera {
namespace {

// Returns the last line that has text, skipping any run of trailing newlines. For "a\nb\n\n", end
// is 2 (the 'b'), the newline before it is at 1, and the result is "b". With no newline before
// `end`, rfind gives npos, the start wraps to 0 and the length to end + 1, so the whole text is
// returned.
std::string LastLine(const std::string& out) {
  const std::size_t end = out.find_last_not_of('\n');
  return out.substr(out.rfind('\n', end) + 1, end - out.rfind('\n', end));
}

// One installation goes through three states in order: no import yet (exit 1), a fresh import that
// matches its source (exit 0), and the same archive with one value changed behind the program's
// back (exit 3).
TEST(RiconciliaTest, SaysWhatTheArchiveHoldsAgainstTheSourceAtAnyTime) {
  const testkit::TestFolder folder;
  tools::SamplePracticeOptions options;
  options.patients = 12;
  options.withPictures = false;
  const auto sample = tools::GenerateSamplePractice(folder.path() / "sorgente", options);
  const auto program = folder.path() / "programma";
  testkit::MakeInstallation(program);
  const std::vector<std::string> words = {"--sorgente", sample.patientTable.string(), "--cartella-programma",
                                          program.string()};
  // Every run gets the same source and program folder; only the verb in front changes.
  const auto run = [&](const char* verb) {
    std::vector<std::string> all = {verb};
    all.insert(all.end(), words.begin(), words.end());
    return testkit::RunImportCommand(all, folder.path());
  };

  const auto nothing = run("riconcilia");
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_NE(nothing.err.find("nessuna importazione di "), std::string::npos) << nothing.err;

  ASSERT_EQ(run("pazienti").exitCode, 0);
  // The count comes from the sample's importable patients, not from options.patients, because not
  // every generated patient is imported.
  const std::string clean = "riconciliazione: pazienti " + std::to_string(sample.importablePatients) + ", differenze 0";
  const auto same = run("riconcilia");
  EXPECT_EQ(same.exitCode, 0) << same.err << same.out;
  EXPECT_EQ(LastLine(same.out), clean) << same.out;
  // The same aligned table as "pazienti" prints, with its totals and the time it took.
  EXPECT_EQ(same.out.find('\t'), std::string::npos) << same.out;
  // The table's row for patients must have four number columns (digits and dots) followed by two
  // columns of 0, separated by spaces and not tabs.
  EXPECT_TRUE(std::regex_search(same.out, std::regex("\nPazienti +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +0 +0\n"))) << same.out;
  EXPECT_TRUE(std::regex_search(same.out, std::regex("\nTotale +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +0 +0\n\n"
                                                     "Tempo: riconciliazione [0-9,]+ s\n")))
      << same.out;

  // Writes straight into the target database: FIDO_PAZ becomes 5 on chart 1 of the patient with
  // the lowest customer code, so exactly one value differs from what the source gives.
  testkit::TargetDatabase(program / "database" / "pazienti.fdb")
      .Run({"update CARTELLE set FIDO_PAZ = 5 where NUMERO_CARTELLA = 1 and "
            "CODICE_CLIENTE = (select min(CODICE_CLIENTE) from ANAGRAFICA);"});
  const auto changed = run("riconcilia");
  EXPECT_EQ(changed.exitCode, 3) << changed.err << changed.out;
  EXPECT_EQ(LastLine(changed.out), "riconciliazione: pazienti " + std::to_string(sample.importablePatients) +
                                       ", differenze 1")
      << changed.out;
  std::smatch m;
  // The path printed after "Rapporto: " is opened. The report must mark the row as not reconciled
  // in a tab-separated column and name the chart, the field, and the expected and found values.
  ASSERT_TRUE(std::regex_search(changed.out, m, std::regex("Rapporto: (.*)\n"))) << changed.out;
  const std::string report = testkit::ReadFile(m[1].str());
  EXPECT_NE(report.find("\tnon riconciliato\t"), std::string::npos) << report;
  EXPECT_NE(report.find("cartella 1, FIDO_PAZ: atteso 0, trovato 5"), std::string::npos) << report;
}

}  // namespace
}  // namespace molvera
