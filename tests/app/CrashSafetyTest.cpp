// An import killed hard part-way, or stopped by a signal, leaves an archive that holds whole
// patients only: each patient there has exactly the folders, rows and totals that a complete
// import gives it.

// Real signals to child processes (fork, kill) and a server of its own: POSIX only; on Windows
// the same paths need the Firebird client, which cannot be had under Wine.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "tests/support/Installation.h"
#include "ChildProcess.h"
#include "CommandRun.h"
#include "import/walk/CopiedPictures.h"
#include "schema/TargetSchema.h"
#include "tests/support/TestFolder.h"
#include "tools/SamplePractice.h"

namespace molvera {
namespace {

namespace stdfs = std::filesystem;
using testkit::PatientsBySourceCode;
using testkit::ReadFile;
using testkit::RunImportCommand;
using testkit::TargetDatabase;

// The patients done so far, from the progress lines on the command's error stream.
int PatientsDone(const stdfs::path& errFile) {
  const std::string text = ReadFile(errFile);
  static const std::regex line(R"(Pazienti (\d+)/\d+ )");
  int done = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
    done = std::stoi((*it)[1].str());
  return done;
}

// A sample practice of 400 patients and what each patient brings when nothing goes wrong,
// imported once for the tests of this file.
struct Practice {
  static constexpr int kPatients = 400;
  testkit::TestFolder folder;
  tools::SamplePracticeSummary sample;
  std::vector<std::string> words;  // "pazienti" and its options but the program folder
  std::map<std::string, std::string> reference;

  Practice() {
    tools::SamplePracticeOptions options;
    options.patients = kPatients;
    options.seed = 5;
    sample = tools::GenerateSamplePractice(folder.path() / "sorgente", options);
    words = {"pazienti", "--sorgente", sample.patientTable.string(), "--cartella-immagini",
             sample.imagingFolder.string(), "--cartella-programma"};
    const stdfs::path whole = folder.path() / "intera";
    testkit::MakeInstallation(whole);
    const auto complete = RunImportCommand(With(whole), folder.path());
    EXPECT_EQ(complete.exitCode, 0) << complete.err;
    reference = PatientsBySourceCode(whole / "database" / "pazienti.fdb");
  }

  std::vector<std::string> With(const stdfs::path& program) const {
    std::vector<std::string> all = words;
    all.push_back(program.string());
    return all;
  }

  // The import into a new installation `name`, started as a child; its streams go to name-out.txt
  // and name-err.txt. With `copyPictures` the installation copies pictures into its image folder.
  pid_t Start(const std::string& name, bool copyPictures = false) const {
    testkit::MakeInstallation(folder.path() / name);
    if (copyPictures)
      TargetDatabase(folder.path() / name / "database" / "config.fdb")
          .Run({"delete from IMP_IMMAGINI;",
                "insert into IMP_IMMAGINI (ID, SAVETO, EXTERNAL_FOLDER, NO_SOTTODIR) values (1, '1', null, '0');"});
    std::vector<std::string> argv = With(folder.path() / name);
    argv.insert(argv.begin(), MOLVERA_IMPORT_EXE);
    return testkit::StartChild(argv, Out(name), Err(name));
  }
  stdfs::path Out(const std::string& name) const { return folder.path() / (name + "-out.txt"); }
  stdfs::path Err(const std::string& name) const { return folder.path() / (name + "-err.txt"); }
  stdfs::path Archive(const std::string& name) const { return folder.path() / name / "database" / "pazienti.fdb"; }

  // Each patient of the archive is one of the source's with all it brings; returns how many.
  std::size_t ExpectWholePatients(const std::string& name) const {
    const auto survivors = PatientsBySourceCode(Archive(name));
    testkit::ExpectWholePatients(survivors, reference);
    return survivors.size();
  }
};

const Practice& SamplePractice() {
  static const Practice practice;
  return practice;
}

// The picture files of the archive's image folder (its journal aside), and those its rows name.
std::set<std::string> PictureFiles(const stdfs::path& database) {
  std::set<std::string> files;
  const stdfs::path folder = database.parent_path() / "immagini";
  if (!stdfs::exists(folder)) return files;
  for (const auto& entry : stdfs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename() != CopiedPictures::kJournalName)
      files.insert(entry.path().string());
  return files;
}
std::set<std::string> NamedPictureFiles(const stdfs::path& database) {
  std::set<std::string> files;
  for (const auto& row : TargetDatabase(database).Values("select EXTFILE from IMMAGINI where EXTFILE starting with '+'")) {
    std::string relative = row[0].AsString().substr(2);
    for (char& c : relative)
      if (c == '\\') c = '/';
    files.insert((database.parent_path() / relative).string());
  }
  return files;
}

// Pictures embedded in the archive, or copied into its image folder.
class CrashSafety : public ::testing::TestWithParam<bool> {};

TEST_P(CrashSafety, AnImportKilledPartWayLeavesOnlyWholePatientsAndResumesToAWholeImport) {
  const bool copyPictures = GetParam();
  const Practice& practice = SamplePractice();
  ASSERT_EQ(static_cast<int>(practice.reference.size()), practice.sample.importablePatients);
  const std::string name = copyPictures ? "interrotta-copia" : "interrotta";

  // The same import, killed without warning once a tenth of the patients are done.
  const pid_t pid = practice.Start(name, copyPictures);
  ASSERT_GT(pid, 0);
  int status = 0;
  const bool running = testkit::WaitWhileRunning(
      pid, [&] { return PatientsDone(practice.Err(name)) >= Practice::kPatients / 10; }, std::chrono::minutes(5),
      &status);
  ASSERT_TRUE(running) << "the import ended before it could be killed: " << ReadFile(practice.Err(name));
  kill(pid, SIGKILL);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));

  const std::size_t survivors = practice.ExpectWholePatients(name);
  EXPECT_GT(survivors, 0u);
  EXPECT_LT(survivors, practice.reference.size());
  // Every committed row names a picture that is there.
  const stdfs::path archive = practice.Archive(name);
  const std::set<std::string> named = NamedPictureFiles(archive), copied = PictureFiles(archive);
  EXPECT_EQ(named.empty(), !copyPictures);
  for (const std::string& file : named) EXPECT_TRUE(copied.count(file)) << file << " is named but missing";

  // A new import of the same file refuses to start and names both ways on.
  std::vector<std::string> words = practice.With(practice.folder.path() / name);
  const auto refused = RunImportCommand(words, practice.folder.path());
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.err.find("--riprendi"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--da-capo"), std::string::npos) << refused.err;

  // Resumed, it passes by exactly the patients the killed run committed and gives the archive of
  // a whole import; the files the killed run copied for patients it never committed are gone.
  words.push_back("--riprendi");
  const auto resumed = RunImportCommand(words, practice.folder.path());
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err << resumed.out;
  EXPECT_NE(resumed.out.find("ripresa: pazienti già importati " + std::to_string(survivors) + " "),
            std::string::npos)
      << resumed.out;
  EXPECT_EQ(PatientsBySourceCode(archive), practice.reference);
  EXPECT_EQ(PictureFiles(archive), NamedPictureFiles(archive));
  EXPECT_FALSE(stdfs::exists(archive.parent_path() / "immagini" / CopiedPictures::kJournalName));
}

INSTANTIATE_TEST_SUITE_P(Pictures, CrashSafety, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Copied" : "Embedded"; });

// Ctrl+C (or SIGTERM) stops the import after the patient in progress: the exit code tells the
// signal, the totals and the report's path are printed, the report ends with its totals, and the
// archive holds whole patients. A second signal ends the command at once, with whole patients too.
TEST(CrashSafetySignals, ASignalStopsTheImportAfterThePatientInProgress) {
  const Practice& practice = SamplePractice();
  const struct {
    const char* name;
    int signal;
    bool twice;
    int exitCode;
  } cases[] = {
      {"ctrl-c", SIGINT, false, 130},
      {"sigterm", SIGTERM, false, 143},
      {"due-segnali", SIGINT, true, 143},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t pid = practice.Start(c.name);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_TRUE(testkit::WaitWhileRunning(
        pid, [&] { return PatientsDone(practice.Err(c.name)) >= Practice::kPatients / 10; }, std::chrono::minutes(5),
        &status))
        << "the import ended before the signal: " << ReadFile(practice.Err(c.name));
    kill(pid, c.signal);
    // A second signal at once, while the patient in progress is still being written: another
    // kind, since two of one kind sent together count as one.
    if (c.twice) kill(pid, SIGTERM);
    const auto ended = testkit::WaitForChild(pid, std::chrono::minutes(2));
    ASSERT_TRUE(ended) << "still running after the signal";
    ASSERT_TRUE(WIFEXITED(*ended)) << "ended by the signal itself";
    if (c.twice) {
      // The two may be handled on two of the process's threads at once: whichever comes second
      // ends it, with its own code.
      EXPECT_TRUE(WEXITSTATUS(*ended) == 128 + SIGINT || WEXITSTATUS(*ended) == 128 + SIGTERM) << WEXITSTATUS(*ended);
    } else {
      EXPECT_EQ(WEXITSTATUS(*ended), c.exitCode);
    }

    const std::size_t survivors = practice.ExpectWholePatients(c.name);
    EXPECT_GT(survivors, 0u);
    EXPECT_LT(survivors, practice.reference.size());
    const std::string out = ReadFile(practice.Out(c.name)), err = ReadFile(practice.Err(c.name));
    EXPECT_NE(err.find("Interruzione richiesta: l'importazione si ferma dopo il paziente in corso"), std::string::npos)
        << err;
    if (c.twice) {
      EXPECT_NE(err.find("Uscita immediata"), std::string::npos) << err;
      continue;
    }
    // After the opening line; then, last of all, how to continue.
    EXPECT_EQ(out.substr(out.find('\n') + 1).rfind("Importazione interrotta dall'utente\n", 0), 0u) << out;
    const std::string hint = "Per continuare l'importazione: molvera-import pazienti ";
    ASSERT_NE(err.find(hint), std::string::npos) << err;
    EXPECT_EQ(err.substr(err.rfind('\n', err.size() - 2) + 1).rfind(hint, 0), 0u) << err;
    EXPECT_EQ(err.substr(err.size() - std::string(" --riprendi\n").size()), " --riprendi\n") << err;
    EXPECT_NE(out.find("Pazienti importati: " + std::to_string(survivors) + "\n"), std::string::npos) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Rapporto: (.*)\n"))) << out;
    const std::string report = ReadFile(m[1].str());
    EXPECT_NE(report.find("Importazione interrotta dall'utente dopo"), std::string::npos) << report;
    EXPECT_NE(report.find("\nTotali\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Pazienti importati\t" + std::to_string(survivors) + "\n"), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace molvera

namespace molvera {
namespace {

// A trial of the first patients, then the rest resumed: the archive of a whole import. With
// nothing left to resume, --riprendi says so and fails.
TEST(TrialAndResume, ALimitedRunThenAResumeGiveAWholeImport) {
  const Practice& practice = SamplePractice();
  const stdfs::path program = practice.folder.path() / "prova";
  testkit::MakeInstallation(program);
  std::vector<std::string> words = practice.With(program);

  std::vector<std::string> trial = words;
  trial.insert(trial.end(), {"--limite", "50"});
  const auto first = RunImportCommand(trial, practice.folder.path());
  ASSERT_EQ(first.exitCode, 0) << first.err << first.out;
  EXPECT_EQ(first.out.substr(first.out.find('\n') + 1).rfind("Importazione fermata al limite di 50 pazienti\n", 0), 0u)
      << first.out;
  // The command that continues it, without the limit.
  EXPECT_NE(first.err.find("Per continuare l'importazione: molvera-import pazienti "), std::string::npos) << first.err;
  EXPECT_EQ(first.err.find("--limite"), std::string::npos) << first.err;
  const std::size_t tried = practice.ExpectWholePatients("prova");
  EXPECT_GT(tried, 40u);
  EXPECT_LE(tried, 50u);
  EXPECT_NE(first.out.find("riconciliazione: pazienti " + std::to_string(tried) + ", differenze 0\n"), std::string::npos)
      << first.out;

  std::vector<std::string> resume = words;
  resume.push_back("--riprendi");
  const auto rest = RunImportCommand(resume, practice.folder.path());
  ASSERT_EQ(rest.exitCode, 0) << rest.err << rest.out;
  EXPECT_NE(rest.out.find("ripresa: pazienti già importati " + std::to_string(tried) + " "), std::string::npos)
      << rest.out;
  EXPECT_EQ(PatientsBySourceCode(practice.Archive("prova")), practice.reference);

  const auto nothing = RunImportCommand(resume, practice.folder.path());
  EXPECT_NE(nothing.exitCode, 0);
  EXPECT_NE(nothing.err.find("da riprendere"), std::string::npos) << nothing.err;
  EXPECT_EQ(PatientsBySourceCode(practice.Archive("prova")), practice.reference);
}

}  // namespace
}  // namespace molvera
#endif  // _WIN32
