#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include "tests/support/Files.h"
#include "tests/support/TestFolder.h"

namespace molvera {
namespace {

std::filesystem::path WriteIni(const std::string& name, const std::string& text) {
  static const testkit::TestFolder folder;
  testkit::WriteFile(folder / name, text);
  return folder / name;
}

TEST(IniFile, PrivateProfileRules) {
  const auto path = WriteIni("molvera_ini_test.ini",
                              "; comment\r\n[Database]\r\nFile = C:\\Molvera\\ \r\nprotocollo=abc\r\n"
                              "FILE=second\r\n[database]\r\nhost=server\r\n[Agende]\r\nb=2\r\na=1\r\nb=3\r\n");
  const IniFile ini(path);
  EXPECT_EQ(ini.ReadString("DATABASE", "file", "x"), "C:\\Molvera\\");  // first key wins, trimmed
  EXPECT_EQ(ini.ReadInteger("Database", "protocollo", 0), 0);          // not a number: default
  EXPECT_EQ(ini.ReadString("Database", "host", ""), "server");          // repeated section merges
  EXPECT_EQ(ini.ReadString("Database", "user", "sysdba"), "sysdba");
  EXPECT_EQ(ini.ReadString("Missing", "x", "d"), "d");
  EXPECT_EQ(ini.ReadSection("agende"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(ini.ReadSectionValues("Agende").size(), 3u);
}

// A section is handed over key by key: a quoted value loses its quotes, a repeated key gives
// each of its lines the first value, and a value may itself hold '='.
TEST(IniFile, SectionValuesAreReadKeyByKey) {
  const IniFile ini(WriteIni("molvera_ini_values.ini",
                              "[Agenda]\n1=\"c:\\studio\\ag uno.db\"\n2='due.db'\n1=altra.db\n3=c:\\a=b\\tre.db\n"
                              "4=\"solo all'inizio.db\n"));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"1", "c:\\studio\\ag uno.db"}, {"2", "due.db"}, {"1", "c:\\studio\\ag uno.db"},
      {"3", "c:\\a=b\\tre.db"}, {"4", "\"solo all'inizio.db"}};
  EXPECT_EQ(ini.ReadSectionValues("agenda"), expected);
  EXPECT_TRUE(ini.ReadSectionValues("nessuna").empty());
}

TEST(IniFile, MissingFileGivesDefaults) {
  const IniFile ini("/nonexistent/config.ini");
  EXPECT_EQ(ini.ReadString("Database", "pwd", "quillbown"), "quillbown");
  EXPECT_EQ(ini.ReadInteger("Database", "protocollo", 0), 0);
  EXPECT_TRUE(ini.ReadSections().empty());
}

TEST(IniFile, Cp1252FileIsDecoded) {
  const IniFile ini(WriteIni("molvera_ini_cp.ini", "[A]\nname=Citt\xE0\n"));
  EXPECT_EQ(ini.ReadString("A", "name", ""), "Città");
}

}  // namespace
}  // namespace molvera
