#include "alias/TAlias.h"

#include <gtest/gtest.h>

#include "platform/Error.h"
#include "tests/support/Files.h"
#include "tests/support/WinePrefix.h"

namespace molvera {
namespace {

// The cases name drives C: and D: that a Wine prefix of the test's own stands for; on Windows the
// drives are the machine's own, so these run elsewhere only (the rules are the same code).
#ifndef _WIN32

using testkit::WinePrefix;
using testkit::WriteFile;

const char* const kUnresolvedText =
    " non è stato possibile convertirla in un percorso reale\r\n"
    "Controllare le impostazioni del percorsi sostitutivi";

// A Wine prefix with the imaging program's settings in c:\Pixora and one picture on disk,
// c:\img\2003\a.jpg.
class TAliasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(prefix.DriveC() / "img" / "2003" / "a.jpg", "jpeg");
    WriteFile(prefix.AddDrive('d') / "img" / "b.jpg", "jpeg");
  }
  void WriteSettings(const std::string& folder, const std::string& aliasIni, const std::string& fotoIni) {
    if (!aliasIni.empty()) WriteFile(prefix.DriveC() / folder / "alias.ini", aliasIni);
    if (!fotoIni.empty()) WriteFile(prefix.DriveC() / folder / "foto.ini", fotoIni);
  }
  static TAlias LocalArchive() {
    return TAlias([] { return ArchiveLocation{"", "C:\\dati\\pazienti.fdb"}; });
  }

  WinePrefix prefix;
};

std::string UnresolvedMessage(TAlias& alias, const std::string& stored) {
  try {
    alias.AliasToPath(stored);
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(TAliasTest, AliasToPathCases) {
  const struct {
    const char* what;
    std::vector<std::string> table;
    std::string iDrive, iiDrive;
    std::string stored, real;
  } cases[] = {
      {"alias folder with final backslash", {"ARCHIVIO=C:\\img\\"}, "", "", ":ARCHIVIO:2003\\a.jpg", "C:\\img\\2003\\a.jpg"},
      {"alias folder without it", {"ARCHIVIO=C:\\img"}, "", "", ":ARCHIVIO:2003\\a.jpg", "C:\\img\\2003\\a.jpg"},
      {"name found without regard to case", {"Archivio=C:\\img"}, "", "", ":aRCHIVIO:2003\\a.jpg", "C:\\img\\2003\\a.jpg"},
      {"first line of a name wins", {"A=C:\\uno", "a=C:\\due"}, "", "", ":A:x.jpg", "C:\\uno\\x.jpg"},
      {"unresolved alias, first drive substitute", {}, "D:", "", ":NOTHERE:x.jpg", "D:OTHERE:x.jpg"},
      {"network path never substituted", {}, "D:", "E:", "\\\\srv\\img\\a.jpg", "\\\\srv\\img\\a.jpg"},
      {"second substitute only after the first", {}, "", "E:", "C:\\manca\\a.jpg", "C:\\manca\\a.jpg"},
      {"existing file unchanged", {}, "D:", "E:", "C:\\IMG\\2003\\A.JPG", "C:\\IMG\\2003\\A.JPG"},
      {"missing file, both substitutes", {}, "D:", "E:", "C:\\manca\\a.jpg", "E:\\manca\\a.jpg"},
      {"first substitute finds the file", {}, "D:", "E:", "C:\\img\\b.jpg", "D:\\img\\b.jpg"},
      {"resolved alias still substituted", {"ARCHIVIO=X:\\img"}, "C:", "", ":ARCHIVIO:2003\\a.jpg", "C:\\img\\2003\\a.jpg"},
      {"resolved alias, file exists", {"ARCHIVIO=C:\\img"}, "D:", "", ":ARCHIVIO:2003\\a.jpg", "C:\\img\\2003\\a.jpg"},
      {"plain path, no substitutes", {}, "", "", "C:\\manca\\a.jpg", "C:\\manca\\a.jpg"},
      {"empty path", {"ARCHIVIO=C:\\img"}, "D:", "E:", "", ""},
  };
  for (const auto& c : cases) {
    TAlias alias;
    alias.strlist = c.table;
    alias.numAlias = c.table.size();
    alias.IDrive = c.iDrive;
    alias.IIDrive = c.iiDrive;
    EXPECT_EQ(alias.AliasToPath(c.stored), c.real) << c.what;
  }
}

TEST_F(TAliasTest, UnresolvedAliasRaisesWithThePath) {
  TAlias alias;
  alias.strlist = {"ARCHIVIO=C:\\img"};
  EXPECT_EQ(UnresolvedMessage(alias, ":ALTRO:2003\\a.jpg"), "l'immagine :ALTRO:2003\\a.jpg" + std::string(kUnresolvedText));
  // With only the second substitute set nothing is substituted, so the alias stays.
  alias.IIDrive = "E:";
  EXPECT_EQ(UnresolvedMessage(alias, ":ALTRO:x.jpg"), "l'immagine :ALTRO:x.jpg" + std::string(kUnresolvedText));
}

TEST_F(TAliasTest, LocalArchiveGivesThePlusForm) {
  TAlias alias = LocalArchive();
  EXPECT_EQ(alias.PathToAlias("C:\\DATI\\immagini\\x.jpg"), "+\\immagini\\x.jpg");
  EXPECT_EQ(alias.RelativePath, "C:\\dati\\");
  EXPECT_EQ(alias.AliasToPath("+\\immagini\\x.jpg"), "C:\\dati\\immagini\\x.jpg");
  EXPECT_EQ(alias.PathToAlias("C:\\altro\\x.jpg"), "C:\\altro\\x.jpg");  // empty table, outside the archive
  EXPECT_EQ(alias.PathToAlias(""), "");
}

TEST_F(TAliasTest, RemoteArchiveKeepsTheDoubledBackslash) {
  int located = 0;
  TAlias alias([&located] {
    ++located;
    return ArchiveLocation{"srv", "C:\\dati\\pazienti.fdb"};
  });
  EXPECT_EQ(alias.PathToAlias("\\\\srv\\C\\dati\\x.jpg"), "\\\\srv\\C\\dati\\x.jpg");  // not recognised
  EXPECT_EQ(alias.RelativePath, "\\\\srv\\C\\\\dati\\");
  EXPECT_EQ(alias.PathToAlias("\\\\SRV\\c\\\\dati\\x.jpg"), "+\\x.jpg");
  EXPECT_EQ(alias.AliasToPath("+\\x.jpg"), "\\\\srv\\C\\\\dati\\x.jpg");
  EXPECT_EQ(located, 1);  // computed once, then kept

  TAlias hostPath;  // a local archive named by its host path
  hostPath.ExtractRelativePath(ArchiveLocation{"", "/var/lib/firebird/pazienti.fdb"});
  EXPECT_EQ(hostPath.RelativePath, "/var/lib/firebird/");
}

TEST_F(TAliasTest, PathToAliasUsesTheFirstMatchingFolder) {
  const struct {
    std::vector<std::string> table;
    std::string real, stored;
  } cases[] = {
      {{"ARCHIVIO=C:\\img"}, "c:\\IMG\\2003\\a.jpg", ":ARCHIVIO:2003\\a.jpg"},
      {{"A=C:\\img\\2003", "B=C:\\img"}, "C:\\img\\2003\\a.jpg", ":A:a.jpg"},
      {{"B=C:\\img", "A=C:\\img\\2003"}, "C:\\img\\2003\\a.jpg", ":B:2003\\a.jpg"},
      // The character after the folder is dropped whatever it is.
      {{"ARCHIVIO=C:\\img\\"}, "C:\\img\\2003\\a.jpg", ":ARCHIVIO:003\\a.jpg"},
      {{"ARCHIVIO=C:\\img"}, "C:\\dati\\immagini\\a.jpg", "+\\immagini\\a.jpg"},  // the archive comes first
      {{"ARCHIVIO=D:\\img"}, "C:\\img\\a.jpg", "C:\\img\\a.jpg"},
  };
  for (const auto& c : cases) {
    TAlias alias = LocalArchive();
    alias.strlist = c.table;
    EXPECT_EQ(alias.PathToAlias(c.real), c.stored) << c.real;
  }
}

TEST_F(TAliasTest, SetAliasFromIniReadsMarkersAndDriveSubstitutes) {
  WriteSettings("Pixora",
                "[Alias]\r\n:ARCHIVIO:=C:\\img\\\r\n*VECCHIO:=D:\\vecchie\r\nSENZA=C:\\x\r\n:ARCHIVIO:=C:\\secondo\r\n"
                "::=C:\\vuoto\r\n[Altro]\r\n:NO:=C:\\no\r\n",
                "[Auto Save]\r\npath=C:\\foto\r\n[Alias 1]\r\nunita=D:\r\n[Alias 2]\r\nUNITA=E:\r\n");
  TAlias alias;
  alias.RelativePath = "C:\\dati\\";
  alias.SetAliasFromIni("C:\\PIXORA");
  EXPECT_EQ(alias.strlist, (std::vector<std::string>{"ARCHIVIO=C:\\img\\", "VECCHIO=D:\\vecchie", "=C:\\x",
                                                     "ARCHIVIO=C:\\img\\", "=C:\\vuoto"}));
  EXPECT_EQ(alias.numAlias, 5u);
  EXPECT_EQ(alias.IDrive, "D:");
  EXPECT_EQ(alias.IIDrive, "E:");
  EXPECT_EQ(alias.RelativePath, "C:\\dati\\");
  EXPECT_EQ(alias.AliasToPath(":archivio:2003\\a.jpg"), "C:\\img\\2003\\a.jpg");

  // A second load replaces the table and both substitutes entirely.
  WriteSettings("Altra", "[Alias]\r\n:NUOVO:=C:\\nuovo\r\n", "[Alias 1]\r\nunita=F:\r\n");
  alias.SetAliasFromIni("c:\\altra\\");
  EXPECT_EQ(alias.strlist, (std::vector<std::string>{"NUOVO=C:\\nuovo"}));
  EXPECT_EQ(alias.numAlias, 1u);
  EXPECT_EQ(alias.IDrive, "F:");
  EXPECT_EQ(alias.IIDrive, "");

  // Missing files: empty table, empty substitutes; SetAlias keeps the substitutes.
  alias.SetAlias();
  EXPECT_TRUE(alias.strlist.empty());
  EXPECT_EQ(alias.numAlias, 0u);
  EXPECT_EQ(alias.IDrive, "F:");
  alias.SetAliasFromIni("c:\\nessuna");
  EXPECT_TRUE(alias.strlist.empty());
  EXPECT_EQ(alias.IDrive, "");
  EXPECT_EQ(alias.RelativePath, "C:\\dati\\");
}

TEST_F(TAliasTest, EveryEntryOfALongAliasFileIsFound) {
  std::string ini = "[Alias]\n";
  for (int i = 0; i < 300; ++i) ini += ":A" + std::to_string(i) + ":=C:\\f" + std::to_string(i) + "\n";
  WriteSettings("Pixora", ini, "");
  TAlias alias;
  alias.SetAliasFromIni("c:\\pixora");
  EXPECT_EQ(alias.numAlias, 300u);
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(alias.AliasToPath(":A" + n + ":x.jpg"), "C:\\f" + n + "\\x.jpg") << i;
  }
}

TEST_F(TAliasTest, ArchiveErrorsReachTheCaller) {
  TAlias broken([]() -> ArchiveLocation { throw Error("stringa di connessione non valida"); });
  EXPECT_THROW(
      {
        try {
          broken.AliasToPath("+\\x.jpg");
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "stringa di connessione non valida");
          throw;
        }
      },
      Error);
  EXPECT_THROW(broken.PathToAlias("C:\\x.jpg"), Error);
  TAlias unset;
  EXPECT_THROW(unset.PathToAlias("C:\\x.jpg"), Error);
  EXPECT_EQ(unset.AliasToPath("C:\\x.jpg"), "C:\\x.jpg");  // no archive needed
}

#endif

}  // namespace
}  // namespace molvera
