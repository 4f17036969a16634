// "molvera-import demo" on a small practice, run once for the suite: what it prints and what the
// target databases hold afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "platform/Jpeg.h"
#include "tests/app/CommandRun.h"
#include "tests/support/TestFolder.h"

namespace molvera {
namespace {

namespace stdfs = std::filesystem;
using testkit::CommandResult;
using testkit::ReadFile;
using testkit::TargetDatabase;
using testkit::TestFolder;

// Runs the "demo" command once for the whole suite, with 12 patients, into a fresh test folder,
// and lets every test compare what it printed with what the target databases hold. SetUpTestSuite
// makes the folder and the command result before any test runs. SetUp then stops each test at once
// if the command did not exit with 0, so no test reads the output of a failed run. Printed pulls
// numbers out of the output by regex, so the tests can set printed counts against row counts in
// pazienti.fdb, pazienti1.fdb, config.fdb and agenda.fdb. TearDownTestSuite frees both objects
// after the last test.
class DemoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TestFolder;
    // The path given to --cartella decides where everything lands, and Database below builds its
    // paths under that same "demo" folder.
    result_ = new CommandResult(
        testkit::RunImportCommand({"demo", "--cartella", (*folder_ / "demo").string(), "--pazienti", "12"}, folder_->path()));
  }
  static void TearDownTestSuite() {
    // The result is freed before the folder it was run in; no test runs after this point.
    delete result_;
    delete folder_;
  }
  // A failed ASSERT here ends only the current test, and the message shows both streams of the
  // run.
  void SetUp() override { ASSERT_EQ(result_->exitCode, 0) << result_->err << result_->out; }

  static const std::string& Out() { return result_->out; }
  static stdfs::path Database(const std::string& file) { return *folder_ / "demo" / "programma" / "database" / file; }

  // The number the output gives after `label` (a regex, with one group for the number).
  static std::int64_t Printed(const std::string& pattern, int occurrence = 0) {
    const std::regex re(pattern);
    auto it = std::sregex_iterator(Out().begin(), Out().end(), re);
    // Skips `occurrence` matches, so 0 gives the first import's count and 1 gives the second. If
    // fewer matches exist, the iterator reaches the end.
    for (int i = 0; i < occurrence && it != std::sregex_iterator(); ++i) ++it;
    // A missing number records a non-fatal failure and returns -1. The caller's own EXPECT_GT(…,
    // 0) or row-count comparison then fails as well.
    if (it == std::sregex_iterator()) {
      ADD_FAILURE() << "not printed: " << pattern << "\n" << Out();
      return -1;
    }
    // Group 1 of the match is the number, and stoll converts it.
    return std::stoll((*it)[1].str());
  }

  static TestFolder* folder_;
  static CommandResult* result_;
};

// Both pointers stay null until SetUpTestSuite fills them.
TestFolder* DemoTest::folder_ = nullptr;
CommandResult* DemoTest::result_ = nullptr;

TEST_F(DemoTest, PrintsWhatEveryJobMoved) {
  // Both imports: each count once per archive, each a positive number.
  for (const char* label : {"Pazienti importati", "Cartelle", "Righe cliniche", "Movimenti contabili", "Immagini"})
    for (int archive = 0; archive < 2; ++archive)
      EXPECT_GT(Printed(std::string("\n") + label + R"(: (\d+))", archive), 0) << label;
  // The leading "\n" ties each label to the start of a line. The loop expects every count twice,
  // once per archive, and each must be above zero.
  EXPECT_NE(Out().find("Pazienti nell'archivio 1, immagini incorporate come JPEG nell'archivio\n"),
            std::string::npos)
      << Out();
  EXPECT_NE(Out().find("Pazienti nell'archivio 2, immagini copiate nella cartella " + Database("immagini").string()),
            std::string::npos)
      << Out();
  // Exactly two timing lines must appear, one per import, each written as digits, a comma, one
  // decimal and " s".
  const std::regex importTime(R"(Tempo dell'importazione: \d+,\d s\n)");
  EXPECT_EQ(std::distance(std::sregex_iterator(Out().begin(), Out().end(), importTime), std::sregex_iterator()), 2);
  // Each of these four lines must appear with a positive first number. Agenda 1 must also report
  // exactly one appointment not copied.
  for (const char* line : {R"(File Prestazioni 1 sostituito: (\d+) prestazioni da .*listino\.db \(\d+,\d s, rapporto .*\))",
                           R"(File Prestazioni 3 \(Ortodonzia\) sostituito: (\d+) prestazioni da .*ortodonzia\.db)",
                           R"(Agenda 1: (\d+) appuntamenti copiati da agenda1\.db, 1 non copiato \(\d+,\d s, rapporto .*\))",
                           R"(Agenda 2: (\d+) appuntamenti copiati da .*igiene\.db, 0 non copiati)"})
    EXPECT_GT(Printed(line), 0) << line;
  // The $ anchor makes the total time the last line of the output.
  EXPECT_TRUE(std::regex_search(Out(), std::regex(R"(\nTempo totale: \d+,\d s\n$)"))) << Out();

  // One report per import, each naming its counts.
  std::smatch m;
  // Each pass searches only what follows the previous match, so each "Rapporto:" line is counted
  // once. Each report file it names must mention "Pazienti importati".
  std::string rest = Out();
  int reports = 0;
  while (std::regex_search(rest, m, std::regex("Rapporto: (.*)\n"))) {
    EXPECT_NE(ReadFile(m[1].str()).find("Pazienti importati"), std::string::npos) << m[1];
    rest = m.suffix();
    ++reports;
  }
  EXPECT_EQ(reports, 2);
}

TEST_F(DemoTest, BothArchivesHoldTheImportablePatients) {
  // The first "importabili: N)" in the output is the expected number of patients in both archives.
  const std::int64_t importable = Printed(R"(importabili: (\d+)\))");
  EXPECT_GT(importable, 0);
  for (const char* file : {"pazienti.fdb", "pazienti1.fdb"}) {
    EXPECT_EQ(TargetDatabase(Database(file)).Count("ANAGRAFICA"), importable) << file;
    // Both archives are checked against the first printed "Cartelle" count.
    EXPECT_EQ(TargetDatabase(Database(file)).Count("CARTELLE"), Printed(R"(\nCartelle: (\d+))"));
  }
}

TEST_F(DemoTest, ArchiveOneHoldsEveryPictureAsJpeg) {
  // In archive 1 every picture is embedded. EXTFILE is null, and GRAPHICS must be a JPEG with a
  // positive width and a density in dots per inch. Decoding it must give the same width as the
  // header inspection.
  const auto rows = TargetDatabase(Database("pazienti.fdb")).Values("select EXTFILE, GRAPHICS from IMMAGINI");
  EXPECT_EQ(static_cast<std::int64_t>(rows.size()), Printed(R"(\nImmagini: (\d+))", 0));
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    EXPECT_TRUE(row[0].IsNull()) << row[0].AsString();
    ASSERT_FALSE(row[1].IsNull());
    const Bytes jpeg = row[1].AsBytes();
    const JpegInfo info = InspectJpeg(jpeg);
    EXPECT_GT(info.width, 0);
    ASSERT_TRUE(info.density.has_value());
    EXPECT_EQ(info.density->unit, JfifUnit::DotsPerInch);
    EXPECT_EQ(DecodeJpeg(jpeg).width, info.width);
  }
}

TEST_F(DemoTest, ArchiveTwoNamesCopiesOfTheSourcePictures) {
  std::set<std::string> sourcePictures;
  // The set holds each source picture's file contents, not its name, so a copy is recognised by
  // its bytes.
  for (const auto& entry : stdfs::recursive_directory_iterator(*folder_ / "demo" / "sorgente" / "foto"))
    if (entry.is_regular_file()) sourcePictures.insert(ReadFile(entry.path()));
  ASSERT_FALSE(sourcePictures.empty());

  const auto rows = TargetDatabase(Database("pazienti1.fdb")).Values("select EXTFILE, GRAPHICS from IMMAGINI");
  EXPECT_EQ(static_cast<std::int64_t>(rows.size()), Printed(R"(\nImmagini: (\d+))", 1));
  ASSERT_FALSE(rows.empty());
  std::set<std::string> files;
  for (const auto& row : rows) {
    EXPECT_TRUE(row[1].IsNull());
    const std::string stored = row[0].AsString();
    // "+\" names the folder of the archive.
    ASSERT_EQ(stored.rfind("+\\immagini\\", 0), 0u) << stored;
    // Dropping "+\" and turning the backslashes into slashes maps, for example, "+\immagini\a.jpg"
    // to database/immagini/a.jpg.
    std::string relative = stored.substr(2);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const stdfs::path file = Database("pazienti1.fdb").parent_path() / relative;
    ASSERT_TRUE(stdfs::is_regular_file(file)) << stored;
    EXPECT_EQ(file.extension(), ".jpg");
    EXPECT_TRUE(sourcePictures.count(ReadFile(file))) << stored << " is not a copy of a source picture";
    files.insert(stored);
  }
  // A smaller set than the row count would mean two rows name the same copied file.
  EXPECT_EQ(files.size(), rows.size()) << "two rows share one copied file";
}

TEST_F(DemoTest, PriceListsAndAgendasAreFilled) {
  EXPECT_EQ(TargetDatabase(Database("config.fdb")).Count("CODICI"),
            Printed(R"(File Prestazioni 1 sostituito: (\d+))"));
  EXPECT_EQ(TargetDatabase(Database("config.fdb")).Count("CODICI_ORTO"),
            Printed(R"(File Prestazioni 3 \(Ortodonzia\) sostituito: (\d+))"));
  // The agenda database is opened with dialect 3. The demo fills Agenda 1 and Agenda 2 only, so
  // AGENDA3 must stay empty.
  EXPECT_EQ(TargetDatabase(Database("agenda.fdb"), {.dialect = 3}).Count("AGENDA1"),
            Printed(R"(Agenda 1: (\d+))"));
  EXPECT_EQ(TargetDatabase(Database("agenda.fdb"), {.dialect = 3}).Count("AGENDA2"),
            Printed(R"(Agenda 2: (\d+))"));
  EXPECT_EQ(TargetDatabase(Database("agenda.fdb"), {.dialect = 3}).Count("AGENDA3"), 0);
}

// The sample practice holds its data as a real source does: the columns whose names a real
// source shares with the archive reach it, the books are in the agenda's column order, and the
// prices have cents.
TEST_F(DemoTest, TheSamplePracticeReachesTheArchiveAsARealSourceWould) {
  const auto patients = TargetDatabase(Database("pazienti.fdb"))
                            .Values("select count(DATA_NASCITA), count(LUOGO_NASCITA), count(TELEFONO2) from ANAGRAFICA");
  for (int c = 0; c < 3; ++c) EXPECT_GT(patients[0][c].AsInteger(), 0) << "column " << c;
  // The columns are, in order: count(*), PAZIENTE, TERAPIA, DURATA, durations of 30, 60 or 90, and
  // patient values made of digits only.
  const auto book = TargetDatabase(Database("agenda.fdb"), {.dialect = 3})
                        .Values("select count(*), count(PAZIENTE), count(TERAPIA), count(DURATA), "
                                "sum(case when DURATA in (30, 60, 90) then 1 else 0 end), "
                                "sum(case when PAZIENTE similar to '[0-9]+' then 1 else 0 end) from AGENDA1");
  EXPECT_EQ(book[0][0].AsInteger(), book[0][1].AsInteger());  // every appointment names its patient
  EXPECT_EQ(book[0][0].AsInteger(), book[0][2].AsInteger());
  EXPECT_EQ(book[0][0].AsInteger(), book[0][4].AsInteger());  // durations are durations
  // No PAZIENTE value may be all digits.
  EXPECT_EQ(book[0][5].AsInteger(), 0);
  // At least one price must have cents. For example, 12.50 gives 1250, and 1250 mod 100 is 50,
  // which is not 0.
  EXPECT_GT(TargetDatabase(Database("config.fdb")).Values("select count(*) from CODICI where mod(cast(PREZZO * 100 as integer), 100) <> 0")[0][0].AsInteger(), 0);
}

}  // namespace
}  // namespace molvera
