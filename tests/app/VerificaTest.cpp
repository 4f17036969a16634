// "molvera-import verifica" run as a technician would: the summary, its last line, the report,
// and the exit codes (0 nothing stays behind, 1 something does, 2 source or target unreadable).

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/support/Installation.h"
#include "CommandRun.h"
#include "schema/TargetSchema.h"
#include "tests/support/ParadoxTables.h"
#include "tests/support/TestFolder.h"
#include "tools/SamplePractice.h"

namespace molvera {
namespace {

namespace stdfs = std::filesystem;
using testkit::RunImportCommand;

// Drops at most one trailing newline, so text ending in "\n\n" gives an empty last line. For
// "a\nb\n", end is 3, the newline before index 2 is at 1, and the result is "b". With no newline
// at all, rfind gives npos and the arithmetic wraps, returning the whole text.
std::string LastLine(const std::string& out) {
  const std::size_t end = out.size() && out.back() == '\n' ? out.size() - 1 : out.size();
  return out.substr(out.rfind('\n', end - 1) + 1, end - out.rfind('\n', end - 1) - 1);
}

// A 40-patient sample with its imaging folder, checked without importing anything.
TEST(VerificaTest, ListsWhatStaysBehindAndEndsWithItsLine) {
  const testkit::TestFolder folder;
  tools::SamplePracticeOptions options;
  options.patients = 40;
  const auto sample = tools::GenerateSamplePractice(folder.path() / "sorgente", options);
  const stdfs::path program = folder.path() / "programma";
  testkit::MakeInstallation(program);
  const auto r = RunImportCommand({"verifica", "--sorgente", sample.patientTable.string(), "--cartella-programma",
                                   program.string(), "--cartella-immagini", sample.imagingFolder.string()},
                                  folder.path());
  // The sample practice has source columns no archive column receives: they need attention. Its
  // suppliers and the practice's own movements stay behind by rule.
  EXPECT_EQ(r.exitCode, 3) << r.err << r.out;
  // Both sections must appear: things to fix before the import, and things left out by rule, which
  // are not counted as problems.
  EXPECT_NE(r.out.find("Da sistemare prima dell'importazione: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Esclusi per regola (non sono problemi):"), std::string::npos) << r.out;
  std::smatch m;
  const std::string last = LastLine(r.out);
  // regex_match needs the whole last line to fit the pattern; its three groups are the patients
  // read, those to import and the problems found.
  ASSERT_TRUE(std::regex_match(last, m, std::regex(R"(verifica: pazienti (\d+), da importare (\d+), problemi (\d+))")))
      << r.out;
  EXPECT_EQ(std::stoi(m[1].str()), sample.patients);
  EXPECT_EQ(std::stoi(m[2].str()), sample.importablePatients);
  EXPECT_GT(std::stoi(m[3].str()), 0);
  // One problem heading the sample practice is expected to trigger: patients whose code is 0 or
  // negative.
  EXPECT_NE(r.out.find("Pazienti con codice 0 o negativo"), std::string::npos) << r.out;
  // The detail file must be written under the installation's report folder and must contain the
  // same last line the console printed.
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Dettaglio: (.*)\n"))) << r.out;
  EXPECT_EQ(stdfs::path(m[1].str()).parent_path(), program / "report");
  EXPECT_NE(testkit::ReadFile(m[1].str()).find(last), std::string::npos);
  // Nothing was written into the archive.
  EXPECT_EQ(testkit::TargetDatabase(program / "database" / "pazienti.fdb").Count("ANAGRAFICA"), 0);
}

// A minimal practice that verifies clean, then two cases where the check cannot run at all.
TEST(VerificaTest, ExitCodes) {
  const testkit::TestFolder folder;
  const stdfs::path program = folder.path() / "programma";
  testkit::MakeInstallation(program);
  // A clean archive of one patient.
  const stdfs::path dati = folder.path() / "dati";
  using paradox::FieldType;
  // A supplier and the practice's own movement stay behind by rule: no problem, the check says go.
  testkit::WriteTable(dati / "pazienti.db", {{"Codice Cliente", FieldType::Long, 4}, {"Cognome", FieldType::Alpha, 20}},
                      {{5, "Rossi"}, {-2, "Fornitore"}});
  // The charts table has the columns the check reads but no rows.
  testkit::WriteTable(dati / "cartelle" / "pazienti.db",
        {{"Codice Cliente", FieldType::Long, 4}, {"Numero Cartella", FieldType::Short, 2}, {"Data apertura", FieldType::Date, 4},
         {"Note Anamnesi", FieldType::Alpha, 20}, {"Anam 1", FieldType::Short, 2}, {"Anam 2", FieldType::Short, 2},
         {"Anam 3", FieldType::Short, 2}, {"Anam 4", FieldType::Short, 2}},
        {});
  // One field layout shared by the clinical and the accounting tables.
  const std::vector<paradox::FieldDef> rows = {{"Codice Cliente", FieldType::Long, 4}, {"Numero Cartella", FieldType::Short, 2},
                                               {"Tipo", FieldType::Short, 2}, {"Dente", FieldType::Alpha, 3},
                                               {"Terapia", FieldType::Alpha, 8}, {"Progressivo", FieldType::Short, 2},
                                               {"Data", FieldType::Date, 4}};
  testkit::WriteTable(dati / "clinica" / "pazienti.db", rows, {});
  // The accounting table's single row has customer code 0 and Tipo 3; every other field is null
  // (an empty Variant).
  testkit::WriteTable(dati / "contab" / "pazienti.db", rows, {{0, 0, 3, Variant(), Variant(), Variant(), Variant()}});
  // Each case gives the source table, the program folder, the expected exit code, and a text that
  // must appear in the output.
  const struct {
    std::string source, program;
    int exitCode;
    const char* says;
  } cases[] = {
      {(dati / "pazienti.db").string(), program.string(), 0, "problemi 0"},
      {(folder.path() / "manca" / "pazienti.db").string(), program.string(), 1, "Verifica impossibile"},
      {(dati / "pazienti.db").string(), (folder.path() / "nessuna-installazione").string(), 1, "Verifica impossibile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " " + c.program);
    const auto r = RunImportCommand({"verifica", "--sorgente", c.source, "--cartella-programma", c.program}, folder.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err << r.out;
    // Output and errors are searched together, since the message may go to either stream.
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
}  // namespace molvera
