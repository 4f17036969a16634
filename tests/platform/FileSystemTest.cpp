#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "tests/support/Files.h"
#include "tests/support/TestFolder.h"
#include "tests/support/WinePrefix.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace molvera::fs {
namespace {

namespace stdfs = std::filesystem;
using molvera::testkit::ReadFile;
using molvera::testkit::TestFolder;
using molvera::testkit::WinePrefix;
using molvera::testkit::WriteFile;

// A folder with an accented name, reached through its UTF-8 text as the program's paths are:
// on Windows the conversion must not go through the ANSI code page.
TEST(Utf8Paths, AnAccentedFolderIsFoundListedAndCopiedInto) {
  TestFolder folder;
  const std::string root = Utf8Path(folder.path());
  const std::string city = root + "/Città di Cantù";
  ASSERT_TRUE(ForceDirectories(city + "/dati"));
  EXPECT_TRUE(DirectoryExists(city));
  EXPECT_TRUE(stdfs::is_directory(folder.path() / PathFromUtf8("Città di Cantù") / "dati"));
  WriteFile(PathFromUtf8(city + "/dati/Pazienti €.db"), "patients");
  EXPECT_TRUE(FileExists(city + "/dati/Pazienti €.db"));
  EXPECT_EQ(ListFiles(city + "/dati", "*.db"), (std::vector<std::string>{city + "/dati\\Pazienti €.db"}));
  EXPECT_TRUE(CopyFileBytes(city + "/dati/Pazienti €.db", city + "/copia è.db", false));
  EXPECT_EQ(ReadFile(PathFromUtf8(city + "/copia è.db")), "patients");
  EXPECT_EQ(Utf8Path(PathFromUtf8(city)), city);
  EXPECT_EQ(FromHostPath(ToHostPath(city)), city);
}

#ifdef _WIN32
// On Windows paths are the system's own: nothing is mapped, and "c:\x" stays what it says.
TEST(HostPaths, AreTheStoredPathsThemselvesOnWindows) {
  for (const std::string path : {"c:\\pravel\\dati\\pazienti.db", "\\\\srv\\share\\a.jpg", "dati\\x.db", ""}) {
    EXPECT_EQ(Utf8Path(ToHostPath(path)), path);
    EXPECT_EQ(FromHostPath(PathFromUtf8(path)), path);
  }
  EXPECT_TRUE(fs::WinePrefix().empty());
}
#else
// The Wine prefix stands for the Windows machine only elsewhere than on Windows.

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(prefix.DriveC() / "Pravel" / "Dati" / "Pazienti.DB", "patients");
    WriteFile(prefix.DriveC() / "Pravel" / "Dati" / "Immagini" / "pazienti.db", "images");
    stdfs::create_directories(prefix.DriveC() / "Pravel" / "Dati" / "cartelle");
  }
  stdfs::path C() const { return prefix.Prefix() / "dosdevices" / "c:"; }

  WinePrefix prefix;
};

TEST_F(FileSystemTest, ToHostPathMapsDrivesSeparatorsAndCase) {
  const std::string host = (prefix.DriveC() / "Pravel" / "Dati" / "Pazienti.DB").string();
  const struct {
    std::string stored;
    stdfs::path host;
  } cases[] = {
      {"c:\\pravel\\dati\\pazienti.db", C() / "Pravel" / "Dati" / "Pazienti.DB"},
      {"C:/PRAVEL\\dati/PAZIENTI.db", C() / "Pravel" / "Dati" / "Pazienti.DB"},
      {"c:\\pravel\\dati\\immagini\\", C() / "Pravel" / "Dati" / "Immagini"},
      {"c:\\Pravel\\nuova\\Foto.jpg", C() / "Pravel" / "nuova" / "Foto.jpg"},  // missing parts keep their spelling
      {"c:pravel", C() / "Pravel"},
      {"C:", C()},
      {"\\\\srv\\share\\img\\a.jpg", prefix.Prefix() / "dosdevices" / "unc" / "srv" / "share" / "img" / "a.jpg"},
      {host, host},  // a host path works as it is
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToHostPath(c.stored), c.host) << c.stored;
}

// Wine's own layout: c: a relative link to drive_c, z: the whole host, a drive nested in another,
// a dangling one, a raw device and the network shares.
TEST_F(FileSystemTest, FromHostPathGivesTheWindowsFormOnThePrefixDrives) {
  const stdfs::path devices = prefix.Prefix() / "dosdevices";
  stdfs::remove(devices / "c:");
  stdfs::create_directory_symlink("../../drive_c", devices / "c:");
  const stdfs::path d = prefix.AddDrive('d');
  stdfs::create_directory_symlink("/", devices / "z:");
  stdfs::create_directory_symlink(prefix.DriveC() / "Pravel" / "Dati", devices / "f:");
  stdfs::create_directory_symlink(prefix.Root() / "nowhere", devices / "e:");
  stdfs::create_directory_symlink("/dev/null", devices / "c::");
  stdfs::create_directories(devices / "unc" / "srv" / "share");
  const stdfs::path outside = prefix.Root() / "altrove" / "pazienti.db";
  WriteFile(outside, "x");
  stdfs::create_directory_symlink(prefix.Root() / "altrove", prefix.DriveC() / "collegata");

  const stdfs::path c = prefix.DriveC();
  const struct {
    stdfs::path host;
    std::string windows;
  } cases[] = {
      {c / "pravel", "c:\\pravel"},  // a folder that does not exist keeps its spelling
      {c / "Pravel" / "codici" / "listino.db", "c:\\Pravel\\codici\\listino.db"},
      {c, "c:\\"},
      {c.string() + "/", "c:\\"},
      {devices / "c:" / "Pravel", "c:\\Pravel"},  // through the drive's own link
      {c / "Pravel" / ".." / "Pravel" / "." / "x.db", "c:\\Pravel\\x.db"},
      {c / "Pravel" / "Dati" / "Pazienti.DB", "f:\\Pazienti.DB"},  // the deepest drive wins
      {d / "archivio" / "p.db", "d:\\archivio\\p.db"},
      {devices / "unc" / "srv" / "share" / "img" / "a.jpg", "\\\\srv\\share\\img\\a.jpg"},
      {devices / "unc" / "srv", (devices / "unc" / "srv").string()},  // no share named
      {c / "collegata" / "pazienti.db", "c:\\collegata\\pazienti.db"},  // a link out of the drive
      {outside, outside.string()},  // outside the drives (z: does not count)
      {"/usr/share", "/usr/share"},
      {"", ""},
  };
  for (const auto& k : cases) EXPECT_EQ(FromHostPath(k.host), k.windows) << k.host;
  // And back: the Windows form reaches the same file.
  for (const stdfs::path& file : {c / "Pravel" / "Dati" / "Immagini" / "pazienti.db", d / "archivio"}) {
    stdfs::create_directories(d / "archivio");
    EXPECT_TRUE(stdfs::equivalent(ToHostPath(FromHostPath(file)), file)) << file;
  }
}

#endif

TEST(SeparatorOf, FollowsTheFolder) {
  const struct {
    const char* folder;
    char separator;
  } cases[] = {
      {"c:\\pravel", '\\'}, {"/srv/molvera", '/'}, {"/srv/molvera/", '/'}, {"C:/Molvera", '/'},
      {"c:\\pravel/dati", '\\'}, {"c:", '\\'}, {"", '\\'},
  };
  for (const auto& k : cases) EXPECT_EQ(SeparatorOf(k.folder), k.separator) << k.folder;
}

#ifndef _WIN32
TEST_F(FileSystemTest, ExistenceIgnoresCaseAndTellsFilesFromFolders) {
  const struct {
    std::string path;
    bool file;
    bool folder;
  } cases[] = {
      {"c:\\pravel\\dati\\pazienti.db", true, false},
      {"C:\\PRAVEL\\DATI\\IMMAGINI\\PAZIENTI.DB", true, false},
      {"c:/pravel/dati/../dati/Pazienti.db", true, false},
      {"c:\\pravel\\dati\\cartelle", false, true},
      {"c:\\pravel\\dati\\cartelle\\pazienti.db", false, false},
      {"d:\\pravel\\dati\\pazienti.db", false, false},  // no such drive in the prefix
      {(prefix.DriveC() / "Pravel" / "Dati").string(), false, true},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.file) << c.path;
    EXPECT_EQ(DirectoryExists(c.path), c.folder) << c.path;
  }
}

TEST_F(FileSystemTest, ListFilesByWildcardLeavesOutFoldersAndHiddenFiles) {
  const stdfs::path codici = prefix.DriveC() / "Pravel" / "Codici";
  for (const char* name : {"listino.DB", "Base.db", "extra.dbf", "note.txt", ".nascosto.db", "CittÀ.db"})
    WriteFile(codici / name, "x");
  stdfs::create_directories(codici / "vecchi.db");

  EXPECT_EQ(ListFiles("c:\\pravel\\codici", "*.db"),
            (std::vector<std::string>{"c:\\pravel\\codici\\Base.db", "c:\\pravel\\codici\\CittÀ.db",
                                      "c:\\pravel\\codici\\listino.DB"}));
  EXPECT_EQ(ListFiles("c:\\pravel\\codici\\", "CITTà.DB"),
            (std::vector<std::string>{"c:\\pravel\\codici\\CittÀ.db"}));
  EXPECT_EQ(ListFiles("C:/Pravel/Codici", "*.*").size(), 5u);
  EXPECT_TRUE(ListFiles("c:\\pravel\\mancante", "*.db").empty());
  EXPECT_TRUE(ListFiles("", "*.db").empty());
}

#endif

TEST(WildcardMatch, WindowsRules) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.db", "pazienti.db", true},  {"*.db", "PAZIENTI.DB", true}, {"*.db", "pazienti.dbf", false},
      {"*.db", "db", false},          {"p?z*.db", "pazienti.db", true}, {"p?z*.db", "pzienti.db", false},
      {"*", "a", true},               {"*.*", "senza", true},        {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},     {"", "", true},                {"?", "à", true},
  };
  for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

#ifndef _WIN32
TEST_F(FileSystemTest, ForceDirectoriesReusesExistingFoldersWhateverTheirCase) {
  EXPECT_TRUE(ForceDirectories("c:\\PRAVEL\\dati\\immagini\\D\\De_Ann"));
  EXPECT_TRUE(stdfs::is_directory(prefix.DriveC() / "Pravel" / "Dati" / "Immagini" / "D" / "De_Ann"));
  EXPECT_FALSE(stdfs::exists(prefix.DriveC() / "PRAVEL"));
  EXPECT_TRUE(ForceDirectories("c:\\pravel\\dati"));  // already there

  EXPECT_FALSE(ForceDirectories("q:\\immagini"));  // a missing drive is never made up
  EXPECT_FALSE(stdfs::exists(prefix.Prefix() / "dosdevices" / "q:"));
  EXPECT_FALSE(ForceDirectories("c:\\pravel\\dati\\pazienti.db\\sotto"));  // a file in the way
  EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(FileSystemTest, CopyFileBytesOverwritesOnlyWhenAsked) {
  const std::string from = "C:\\pravel\\DATI\\pazienti.db";
  const std::string to = "c:\\pravel\\dati\\copia.jpg";
  EXPECT_TRUE(CopyFileBytes(from, to, false));
  EXPECT_EQ(ReadFile(prefix.DriveC() / "Pravel" / "Dati" / "copia.jpg"), "patients");

  EXPECT_FALSE(CopyFileBytes("c:\\pravel\\dati\\immagini\\pazienti.db", to, false));
  EXPECT_EQ(ReadFile(prefix.DriveC() / "Pravel" / "Dati" / "copia.jpg"), "patients");
  EXPECT_TRUE(CopyFileBytes("c:\\pravel\\dati\\immagini\\pazienti.db", to, true));
  EXPECT_EQ(ReadFile(prefix.DriveC() / "Pravel" / "Dati" / "copia.jpg"), "images");

  EXPECT_FALSE(CopyFileBytes("c:\\pravel\\manca.db", "c:\\pravel\\altro.db", true));
  EXPECT_FALSE(CopyFileBytes(from, "c:\\pravel\\cartella mancante\\x.jpg", true));

}

// A copy that breaks off half-way (here: a file-size limit, as a full disk would) leaves no
// file behind: a truncated copy must not pass for a picture.
TEST_F(FileSystemTest, CopyFileBytesLeavesNothingWhenItBreaksOff) {
  std::ofstream(prefix.DriveC() / "Pravel" / "Dati" / "grande.bmp", std::ios::binary) << std::string(64 * 1024, 'x');
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool copied = CopyFileBytes("c:\\pravel\\dati\\grande.bmp", "c:\\pravel\\dati\\rotta.bmp", false);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(copied);
  EXPECT_FALSE(stdfs::exists(prefix.DriveC() / "Pravel" / "Dati" / "rotta.bmp"));
}

#endif

TEST(FilePathParts, SplitAtTheLastSeparator) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"c:\\pravel\\dati\\pazienti.db", "c:\\pravel\\dati\\", "pazienti.db"},
      {"C:pazienti.fdb", "C:", "pazienti.fdb"},
      {"/srv/firebird/pazienti.fdb", "/srv/firebird/", "pazienti.fdb"},
      {"c:\\pravel\\", "c:\\pravel\\", ""},
      {"pazienti.db", "", "pazienti.db"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
  }
}

#ifndef _WIN32
TEST(WinePrefix, DefaultsToTheHomeFolder) {
  const char* old = std::getenv("WINEPREFIX");
  const std::string saved = old ? old : "";
  ::unsetenv("WINEPREFIX");
  const char* home = std::getenv("HOME");
  EXPECT_EQ(fs::WinePrefix(), stdfs::path(home ? home : "/root") / ".wine");
  if (old) ::setenv("WINEPREFIX", saved.c_str(), 1);
}
#endif

}  // namespace
}  // namespace molvera::fs
