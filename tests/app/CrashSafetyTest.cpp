// An import killed hard part-way leaves an archive that holds whole patients only: each patient
// there has exactly the folders, rows and totals that a complete import gives it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "CommandRun.h"
#include "import/CopiedPictures.h"
#include "schema/TargetSchema.h"
#include "tests/support/TestFolder.h"
#include "tools/SamplePractice.h"

extern char** environ;

namespace molvera {
namespace {

namespace stdfs = std::filesystem;
using testing::ReadFile;
using testing::RunImportCommand;
using testing::PatientsBySourceCode;
using testing::SelectRows;

// The patients done so far, from the progress bar on the command's error stream.
int PatientsDone(const stdfs::path& errFile) {
  const std::string text = ReadFile(errFile);
  static const std::regex bar(R"(\] (\d+)/\d+ )");
  int done = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), bar); it != std::sregex_iterator(); ++it)
    done = std::stoi((*it)[1].str());
  return done;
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
  for (const auto& row : SelectRows(database, 1, "select EXTFILE from IMMAGINI where EXTFILE starting with '+'")) {
    std::string relative = row[0].AsString().substr(2);
    for (char& c : relative)
      if (c == '\\') c = '/';
    files.insert((database.parent_path() / relative).string());
  }
  return files;
}

// Pictures embedded in the archive, or copied into its image folder.
class CrashSafety : public ::testing::TestWithParam<bool> {};

TEST_P(CrashSafety, AnImportKilledPartWayLeavesOnlyWholePatients) {
  const bool copyPictures = GetParam();
  const testing::TestFolder folder;
  tools::SamplePracticeOptions options;
  options.patients = 400;
  options.seed = 5;
  const auto sample = tools::GenerateSamplePractice(folder.path() / "sorgente", options);
  const stdfs::path whole = folder.path() / "intera", killed = folder.path() / "interrotta";
  schema::CreateInstallation(whole);
  schema::CreateInstallation(killed);
  if (copyPictures) {
    for (const stdfs::path& installation : {whole, killed})
      testing::ExecuteOn(installation / "database" / "config.fdb", 1,
                         {"delete from IMP_IMMAGINI;",
                          "insert into IMP_IMMAGINI (ID, SAVETO, EXTERNAL_FOLDER, NO_SOTTODIR) values (1, '1', null, '0');"});
  }
  const stdfs::path killedArchive = killed / "database" / "pazienti.fdb";
  const std::vector<std::string> words = {"pazienti", "--sorgente", sample.patientTable.string(),
                                          "--cartella-immagini", sample.imagingFolder.string(),
                                          "--cartella-programma"};

  // What every patient brings when nothing goes wrong.
  std::vector<std::string> wholeWords = words;
  wholeWords.push_back(whole.string());
  const auto complete = RunImportCommand(wholeWords, folder.path());
  ASSERT_EQ(complete.exitCode, 0) << complete.err;
  const auto reference = PatientsBySourceCode(whole / "database" / "pazienti.fdb");
  ASSERT_EQ(static_cast<int>(reference.size()), sample.importablePatients);

  // The same import, killed without warning once a tenth of the patients are done.
  const stdfs::path errFile = folder.path() / "killed-stderr.txt";
  std::vector<std::string> argv = {MOLVERA_IMPORT_EXE};
  argv.insert(argv.end(), words.begin(), words.end());
  argv.push_back(killed.string());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  int status = 0;
  bool ended = false;
  while (PatientsDone(errFile) < options.patients / 10 && std::chrono::steady_clock::now() < giveUp) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(ended) << "the import ended before it could be killed: " << ReadFile(errFile);
  kill(pid, SIGKILL);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));

  const auto survivors = PatientsBySourceCode(killed / "database" / "pazienti.fdb");
  EXPECT_GT(survivors.size(), 0u);
  EXPECT_LT(survivors.size(), reference.size());
  testing::ExpectWholePatients(survivors, reference);

  // Every committed row names a picture that is there.
  const std::set<std::string> named = NamedPictureFiles(killedArchive), copied = PictureFiles(killedArchive);
  EXPECT_EQ(named.empty(), !copyPictures);
  for (const std::string& file : named) EXPECT_TRUE(copied.count(file)) << file << " is named but missing";

  // A new import of the same file refuses to start and names both ways on.
  std::vector<std::string> killedWords = words;
  killedWords.push_back(killed.string());
  const auto refused = RunImportCommand(killedWords, folder.path());
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.err.find("--riprendi"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--da-capo"), std::string::npos) << refused.err;

  // Resumed, it passes by exactly the patients the killed run committed and gives the archive of
  // a whole import; the files the killed run copied for patients it never committed are gone.
  killedWords.push_back("--riprendi");
  const auto resumed = RunImportCommand(killedWords, folder.path());
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err << resumed.out;
  EXPECT_NE(resumed.out.find("ripresa: pazienti gi\xC3\xA0 importati " + std::to_string(survivors.size()) + " "),
            std::string::npos)
      << resumed.out;
  EXPECT_EQ(PatientsBySourceCode(killedArchive), reference);
  EXPECT_EQ(PictureFiles(killedArchive), NamedPictureFiles(killedArchive));
  EXPECT_FALSE(stdfs::exists(killedArchive.parent_path() / "immagini" / CopiedPictures::kJournalName));
}

INSTANTIATE_TEST_SUITE_P(Pictures, CrashSafety, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Copied" : "Embedded"; });

}  // namespace
}  // namespace molvera
