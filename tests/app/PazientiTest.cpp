// The built molvera-import run as a technician would: "pazienti" with its options, and "demo" run
// again in its folder (what a demo moves is in DemoTest.cpp).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "tests/support/Installation.h"
#include "access/paradox/TableFile.h"
#include "schema/TargetSchema.h"
#include "tests/app/CommandRun.h"
#include "tests/support/TestFolder.h"
#include "tools/SamplePractice.h"

namespace molvera {
namespace {

using testkit::ReadFile;
using testkit::TargetDatabase;
using Result = testkit::CommandResult;

// Runs the built "pazienti" and "demo" commands against sample practices and installations
// generated in a fresh test folder. It checks the exit code, the printed lines, the progress on
// the error stream, the report file, and the patient counts in the target archives. Run hands the
// command words and the folder's path to RunImportCommand. CountPatients counts the ANAGRAFICA
// rows of one archive file.
class PazientiTest : public ::testing::Test {
 protected:
  Result Run(const std::vector<std::string>& words) { return testkit::RunImportCommand(words, folder_.path()); }
  static std::int64_t CountPatients(const std::filesystem::path& archive) {
    return TargetDatabase(archive).Count("ANAGRAFICA");
  }

  testkit::TestFolder folder_;
};

TEST_F(PazientiTest, ImportsIntoTheChosenArchiveWithProgressAndReport) {
  tools::SamplePracticeOptions options;
  // With 20 patients and no pictures, the source has no image table, which the "Immagini" line
  // must report.
  options.patients = 20;
  options.withPictures = false;
  const auto sample = tools::GenerateSamplePractice(folder_ / "sorgente", options);
  testkit::MakeInstallation(folder_ / "programma");

  // "--archivio 2" sends the patients to pazienti1.fdb, so pazienti.fdb must stay empty.
  const Result r = Run({"pazienti", "--sorgente", sample.patientTable.string(), "--cartella-programma",
                        (folder_ / "programma").string(), "--archivio", "2", "--gestionale", "pravel avanzato",
                        "--euro"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("Conversione terminata\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Pazienti importati: " + std::to_string(sample.importablePatients) + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Immagini: non importate (la sorgente non ha la tabella delle immagini)\n"), std::string::npos)
      << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Rapporto: (.*)\n"))) << r.out;
  const std::filesystem::path report = m[1].str();
  // The report must be written under the program folder's "report" subfolder, and it must give the
  // same imported count as the output.
  EXPECT_EQ(report.parent_path(), folder_ / "programma" / "report");
  EXPECT_NE(ReadFile(report).find("Pazienti importati\t" + std::to_string(sample.importablePatients)), std::string::npos);
  // Not a terminal: lines, no redrawn bar. The last is full: every patient with a positive code,
  // the one without a surname included.
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  // The final progress line must end the error stream, with both numbers equal and at 100%.
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(\nPazienti (\d+)/(\d+) \(100%\)\n$)"))) << r.err;
  EXPECT_EQ(m[1].str(), m[2].str());
  EXPECT_GT(std::stoi(m[1].str()), sample.importablePatients);

  EXPECT_EQ(CountPatients(folder_ / "programma" / "database" / "pazienti1.fdb"), sample.importablePatients);
  EXPECT_EQ(CountPatients(folder_ / "programma" / "database" / "pazienti.fdb"), 0);

  // The reconciliation table, then exactly this line as the last one.
  EXPECT_NE(r.out.find("\nRiconciliazione\ntabella\tsorgente\timportate\tescluse per regola\tnon spostate\tnon spiegate\t"
                   "ancora da importare\n"
                       "Anagrafica\t20\t" + std::to_string(sample.importablePatients) + "\t"),
            std::string::npos)
      << r.out;
  const std::string last = "riconciliazione: pazienti " + std::to_string(sample.importablePatients) + ", differenze 0\n";
  ASSERT_GE(r.out.size(), last.size());
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << r.out;
  // The first "\nriconciliazione: " must sit just before the final line, which proves the summary
  // line appears only once.
  EXPECT_EQ(r.out.find("\nriconciliazione: "), r.out.size() - last.size() - 1);
}

TEST_F(PazientiTest, ImageOptionsDecideWhereThePicturesGo) {
  tools::SamplePracticeOptions options;
  options.patients = 12;
  const auto sample = tools::GenerateSamplePractice(folder_ / "sorgente", options);
  std::set<std::string> sourcePaths;
  {
    // The source image table is read directly to collect the path text stored in its IMMAGINE
    // column.
    const auto images = paradox::TableFile::Open(folder_ / "sorgente" / "dati" / "Immagini" / "pazienti.db");
    std::size_t column = 0;
    while (images->fields().at(column).name != "IMMAGINE") ++column;
    for (std::size_t r = 0; r < images->recordCount(); ++r) sourcePaths.insert(images->Value(r, column).AsString());
  }
  enum class Expect { Embedded, SourcePaths, NoRows };
  const struct {
    std::vector<std::string> flags;
    std::string line;  // after "Immagini: "
    Expect expect;
  } cases[] = {
      {{}, "(incorporate come JPEG nel campo GRAPHICS)", Expect::Embedded},
      {{"--immagini", "--lascia-immagini"}, "(file lasciati nella posizione attuale)", Expect::SourcePaths},
      {{"--senza-immagini"}, "non importate (--senza-immagini)", Expect::NoRows},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own installation (programma1, programma2, programma3), so the archives of
    // different cases never mix.
    const auto program = folder_ / ("programma" + std::to_string(++n));
    testkit::MakeInstallation(program);
    std::vector<std::string> words = {"pazienti", "--sorgente", sample.patientTable.string(), "--cartella-programma",
                                      program.string(), "--cartella-immagini", sample.imagingFolder.string()};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    const Result r = Run(words);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    std::smatch m;
    // Group 1 is an optional count with its space, and group 2 is the rest of the line. For
    // example, "Immagini: 7 (incorporate …)" gives "7 " and "(incorporate …)", while "non
    // importate (--senza-immagini)" gives an empty group 1.
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(\nImmagini: (\d* ?)(.*)\n)"))) << r.out;
    EXPECT_EQ(m[2].str(), c.line) << r.out;

    const auto rows = TargetDatabase(program / "database" / "pazienti.fdb").Values("select EXTFILE, GRAPHICS from IMMAGINI");
    if (c.expect == Expect::NoRows) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_FALSE(rows.empty());
    // The printed count must equal the number of IMMAGINI rows.
    EXPECT_EQ(m[1].str(), std::to_string(rows.size()) + " ");
    for (const auto& row : rows) {
      if (c.expect == Expect::Embedded) {
        EXPECT_TRUE(row[0].IsNull());
        EXPECT_FALSE(row[1].IsNull());
      } else {
        // The stored text as the source wrote it, plain or in alias form; no file read.
        EXPECT_TRUE(sourcePaths.count(row[0].AsString())) << row[0].AsString();
        EXPECT_TRUE(row[1].IsNull());
      }
    }
    // In none of the three cases may a database/immagini folder appear.
    EXPECT_FALSE(std::filesystem::exists(program / "database" / "immagini"));
  }
}

TEST_F(PazientiTest, CommandLineAndJobErrors) {
  const std::string program = (folder_ / "programma").string();
  struct Case {
    std::vector<std::string> words;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"pazienti", "--cartella-programma", program}, 2, "Manca --sorgente"},
      {{"pazienti", "--sorgente", "a.db"}, 2, "Manca --cartella-programma"},
      {{"pazienti", "--sorgente", "a.db", "--cartella-programma", program, "--archivio", "3"}, 2,
       "Archivio non valido: 3"},
      {{"pazienti", "--sorgente", "a.db", "--cartella-programma", program, "--gestionale", "Dentix"}, 2,
       "Gestionale non valido: Dentix"},
      {{"pazienti", "--sorgente", "a.db", "--cartella-programma", program, "--veloce"}, 2,
       "Opzione sconosciuta: --veloce"},
      {{"pazienti", "--sorgente"}, 2, "Manca il valore dopo --sorgente"},
      {{"pazienti", "--sorgente", "a.db", "--cartella-programma", program, "--immagini", "--senza-immagini"}, 2,
       "--immagini e --senza-immagini si escludono"},
      {{"pazienti", "--sorgente", "a.db", "--cartella-programma", program, "--senza-immagini", "--lascia-immagini"}, 2,
       "--lascia-immagini vale solo importando le immagini"},
      {{"pazienti", "--sorgente", (folder_ / "manca.db").string(), "--cartella-programma", program}, 1, "Errore: "},
      {{"demo"}, 2, "Manca --cartella"},
      {{"demo", "--cartella", program, "--pazienti", "0"}, 2, "Numero di pazienti non valido: 0"},
      {{"demo", "--cartella", program, "--copia"}, 2, "Opzione sconosciuta: --copia"},
  };
  // Usage errors exit with 2. A source that cannot be opened makes the job fail with exit 1 and a
  // message containing "Errore: ".
  for (const Case& c : cases) {
    const Result r = Run(c.words);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The help text must list each command with its main options.
  const Result help = Run({"aiuto"});
  EXPECT_NE(help.out.find("  pazienti --sorgente FILE.db"), std::string::npos);
  EXPECT_NE(help.out.find("[--immagini|--senza-immagini] [--lascia-immagini]"), std::string::npos);
  EXPECT_NE(help.out.find("  demo --cartella CARTELLA"), std::string::npos);
  EXPECT_NE(help.out.find("  ispeziona FILE.db"), std::string::npos);
}

TEST_F(PazientiTest, DemoMakesAPracticeImportsItAndCanBeRunAgain) {
  const auto demo = folder_ / "demo";
  // Both runs use the same folder with --senza-copia. The second run must rebuild the practice, so
  // the archive holds one import's patients rather than two.
  for (int run = 0; run < 2; ++run) {
    const Result r = Run({"demo", "--cartella", demo.string(), "--pazienti", "20", "--senza-copia"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(importabili: (\d+)\))"))) << r.out;
    EXPECT_NE(r.out.find("Pazienti importati: " + m[1].str() + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(Cartelle: [1-9]\d*\n)"))) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(Righe cliniche: [1-9]\d*\n)"))) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(Movimenti contabili: [1-9]\d*\n)"))) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(Tempo dell'importazione: \d+,\d s)"))) << r.out;
    // Made again from scratch: the archive holds one import, not two.
    EXPECT_EQ(CountPatients(demo / "programma" / "database" / "pazienti.fdb"), std::stoi(m[1].str()));
    // With --senza-copia, pazienti1.fdb stays empty and no archive 2 line is printed.
    EXPECT_EQ(CountPatients(demo / "programma" / "database" / "pazienti1.fdb"), 0);
    EXPECT_EQ(r.out.find("Pazienti nell'archivio 2"), std::string::npos) << r.out;
  }
  std::filesystem::create_directories(folder_ / "altro");
  std::ofstream(folder_ / "altro" / "mio.txt") << "dati";
  // A folder that already holds a file not made by the demo is refused with exit 1, and its file
  // is left in place.
  const Result refused = Run({"demo", "--cartella", (folder_ / "altro").string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("non è vuota"), std::string::npos) << refused.err;
  EXPECT_TRUE(std::filesystem::exists(folder_ / "altro" / "mio.txt"));
}

}  // namespace
}  // namespace molvera
