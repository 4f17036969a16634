// What the tool creates holds patients' names: reports (LineFile) and the folders made for them
// are readable by their owner only whatever the umask, and a closed report keeps no space
// reserved beyond its lines. File-system errors reach the user in Italian with the system's words.

// Mode bits, the umask and stat's blocks are POSIX's: Windows has none of them, so these tests are
// built for POSIX systems only.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/LineFile.h"
#include "tests/support/TestFolder.h"

namespace molvera {
namespace {

namespace stdfs = std::filesystem;

mode_t ModeOf(const stdfs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs `action` under `mask`, then puts the process's umask back.
template <typename Action>
void UnderUmask(mode_t mask, Action action) {
  const mode_t saved = ::umask(mask);
  action();
  ::umask(saved);
}

TEST(PrivateFiles, ReportsAndTheirFoldersAreTheOwnersOnlyWhateverTheUmask) {
  testkit::TestFolder folder;
  int n = 0;
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const stdfs::path made = folder / ("rapporti" + std::to_string(++n)) / "report";
    UnderUmask(mask, [&] {
      fs::CreatePrivateFolders(made);
      LineFile file(made / "importazione.txt");
      file.Finish("Rossi Mario\n");
    });
    EXPECT_EQ(ModeOf(made), 0700u);
    EXPECT_EQ(ModeOf(made.parent_path()), 0700u);
    EXPECT_EQ(ModeOf(made / "importazione.txt"), 0600u);
  }
  // A folder that was there keeps its own permissions.
  stdfs::create_directories(folder / "esistente");
  ::chmod((folder / "esistente").c_str(), 0755);
  fs::CreatePrivateFolders(folder / "esistente" / "report");
  EXPECT_EQ(ModeOf(folder / "esistente"), 0755u);
  EXPECT_EQ(ModeOf(folder / "esistente" / "report"), 0700u);
}

TEST(PrivateFiles, AClosedReportGivesBackTheSpaceReservedAhead) {
  testkit::TestFolder folder;
  const stdfs::path path = folder / "rapporto.txt";
  struct stat st {};
  LineFile file(path);
  file.Write("una riga\n");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  if (st.st_blocks * 512 < (1 << 20)) GTEST_SKIP() << "this file system reserves no space ahead";
  file.Finish("fine\n");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 14);
  EXPECT_LE(st.st_blocks * 512, 64 * 1024) << "blocks still held: " << st.st_blocks;
  EXPECT_EQ(file.Problem(), "");
}

TEST(PrivateFiles, AFolderThatCannotBeMadeIsSaidInItalianWithTheSystemsWords) {
  testkit::TestFolder folder;
  std::ofstream(folder / "un-file") << "x";
  try {
    fs::CreatePrivateFolders(folder / "un-file" / "report");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Impossibile creare la cartella \"" + (folder / "un-file" / "report").string() +
                                         "\": una parte del percorso è un file, non una cartella\n"
                                         "Messaggio del sistema: Not a directory");
  }
  try {
    LineFile again(folder / "un-file");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Impossibile creare il file \"" + (folder / "un-file").string() +
                                         "\": esiste già\nMessaggio del sistema: File exists");
  }
}

}  // namespace
}  // namespace molvera

#endif  // _WIN32
