/*
 * Tests ReadRegistryString. On Windows it reads a key created under HKEY_CURRENT_USER for the
 * test. Elsewhere it reads system.reg and user.reg written into a Wine prefix from the text in
 * RegistryFiles.h. The cases cover key and value names in any letter case, the default value under
 * an empty name, escapes decoded to UTF-8, non-string types and missing keys giving nullopt, each
 * root reading its own data, and a prefix's 32-bit keys being preferred.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include "tests/platform/RegistryFiles.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/WinePrefix.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace molvera::registry {
namespace {

#ifdef _WIN32
// On Windows the real registry: a key of the test's own under HKEY_CURRENT_USER, removed after.
class WindowsRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes that run at the same time from sharing a key.
    key_ = L"Software\\Molvera Test " + std::to_wstring(testkit::ProcessNumber()) + L"\\Settings";
    Set(L"Path", REG_SZ, L"C:\\Programmi\\Citt\u00e0");
    Set(L"", REG_SZ, L"predefinito");
    Set(L"Exp", REG_EXPAND_SZ, L"%ProgramFiles%\\x");
    const DWORD number = 5;
    // A DWORD value checks that a non-string type gives nullopt rather than text.
    RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), L"Number", REG_DWORD, &number, sizeof number);
  }
  void TearDown() override {
    // Deleting the tree at the part before the last backslash removes the per-process parent key
    // together with Settings.
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.substr(0, key_.rfind(L'\\')).c_str());
  }
  void Set(const wchar_t* name, DWORD type, const std::wstring& text) {
    // The size counts the terminating null, (size + 1) wide characters.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name, type, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  // The path is lower case and starts with a backslash while key_ is mixed case, so every lookup
  // also checks that key names ignore letter case.
  std::string Key() const { return "\\software\\molvera test " + std::to_string(testkit::ProcessNumber()) + "\\settings"; }

  std::wstring key_;
};

TEST_F(WindowsRegistryTest, ReadsStringValuesOfTheRealRegistry) {
  const struct {
    std::string value;
    std::optional<std::string> expected;
  } cases[] = {
      {"Path", "C:\\Programmi\\Città"}, {"PATH", "C:\\Programmi\\Città"}, {"", "predefinito"},
      {"Exp", "%ProgramFiles%\\x"},  // not expanded
      {"Number", std::nullopt},       // not a string
      {"Missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadRegistryString(Root::CurrentUser, Key(), c.value), c.expected) << c.value;
  EXPECT_EQ(ReadRegistryString(Root::CurrentUser, "\\software\\molvera test nessuna", "Path"), std::nullopt);
  // The same path under the other root must not be found.
  EXPECT_EQ(ReadRegistryString(Root::LocalMachine, Key(), "Path"), std::nullopt);
}
#else
// The Wine prefix's registry files stand for the registry elsewhere than on Windows.

using molvera::testkit::kSystemReg;
using molvera::testkit::kUserReg;
using molvera::testkit::WinePrefix;
using molvera::testkit::WriteFile;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both files are written again before each test, so every test starts from the same registry.
    WriteFile(prefix.Prefix() / "system.reg", kSystemReg);
    WriteFile(prefix.Prefix() / "user.reg", kUserReg);
  }
  WinePrefix prefix;
};

TEST_F(RegistryTest, ReadsStringValuesOfTheWinePrefix) {
  // The key is given in mixed case and the cases below change case again; the second case also
  // adds a trailing backslash and drops the leading one, and must still match.
  const char* const qdesk = "\\software\\ortens software\\QDesk\\Settings";
  const struct {
    Root root;
    std::string key;
    std::string value;
    std::optional<std::string> expected;
  } cases[] = {
      {Root::LocalMachine, qdesk, "Path", "C:\\Programmi\\Ortens\\QDesk"},
      {Root::LocalMachine, "SOFTWARE\\ORTENS SOFTWARE\\qdesk\\settings\\", "PATH", "C:\\Programmi\\Ortens\\QDesk"},
      {Root::LocalMachine, qdesk, "", "predefinito"},
      {Root::LocalMachine, qdesk, "Escapes", "a\"b\\càdè \tz"},
      {Root::LocalMachine, qdesk, "Emoji", "😀"},
      {Root::LocalMachine, qdesk, "Exp", "%ProgramFiles%\\x"},  // not expanded
      {Root::LocalMachine, qdesk, "Hex", "C:\\"},
      {Root::LocalMachine, qdesk, "va\\lore \"strano\"", "ok"},
      {Root::LocalMachine, qdesk, "Number", std::nullopt},  // not a string
      {Root::LocalMachine, qdesk, "Multi", std::nullopt},
      {Root::LocalMachine, qdesk, "Bin", std::nullopt},
      {Root::LocalMachine, qdesk, "Other", std::nullopt},  // belongs to the sub-key
      {Root::LocalMachine, qdesk, "Missing", std::nullopt},
      {Root::LocalMachine, "\\software\\ortens software\\QDesk", "Path", std::nullopt},
      {Root::LocalMachine, "\\software\\ortens software\\pixora 32 ++", "install", std::nullopt},
      {Root::CurrentUser, "\\software\\ortens software\\pixora 32 ++", "install", "C:\\Programmi\\Pixora"},
      {Root::CurrentUser, qdesk, "Path", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadRegistryString(c.root, c.key, c.value), c.expected) << c.key << " / " << c.value;
  }
}

TEST_F(RegistryTest, ThirtyTwoBitKeysOfA64BitPrefixComeFirst) {
  // A Wow6432Node copy of the key is added that holds only Path.
  WriteFile(prefix.Prefix() / "system.reg",
                        std::string(kSystemReg) +
                            "\n[Software\\\\Wow6432Node\\\\Ortens Software\\\\QDesk\\\\Settings] 1700000000\n"
                            "\"Path\"=\"D:\\\\QDesk32\"\n");
  // Path comes from the 32-bit key, but Exp, which only the plain key holds, is still found there.
  EXPECT_EQ(ReadRegistryString(Root::LocalMachine, "\\software\\ortens software\\QDesk\\Settings", "Path"),
            "D:\\QDesk32");
  EXPECT_EQ(ReadRegistryString(Root::LocalMachine, "\\software\\ortens software\\QDesk\\Settings", "Exp"),
            "%ProgramFiles%\\x");
  // ReadRegFileString reads the named file as it stands, without preferring the Wow6432Node key,
  // so it returns the plain key's Path.
  EXPECT_EQ(ReadRegFileString(prefix.Prefix() / "system.reg", "Software\\Ortens Software\\QDesk\\Settings", "Path"),
            "C:\\Programmi\\Ortens\\QDesk");
}

TEST(Registry, MissingPrefixOrBrokenFileIsMissing) {
  WinePrefix prefix;
  // The fresh prefix has no registry files yet, so nothing is found.
  EXPECT_EQ(ReadRegistryString(Root::CurrentUser, "\\software\\ortens software\\pixora 32 ++", "install"),
            std::nullopt);
  // The section header has no closing bracket and the strings are not terminated, so the value
  // must come back missing.
  WriteFile(prefix.Prefix() / "user.reg",
                        "[Software\\\\Ortens Software\\\\Pixora 32 ++\n\"install\"=\"C:\\\\x\n\"install\n@=\n");
  EXPECT_EQ(ReadRegistryString(Root::CurrentUser, "\\software\\ortens software\\pixora 32 ++", "install"),
            std::nullopt);
  // WINEPREFIX points to a folder that does not exist, so the read finds no files and gives
  // nullopt.
  testkit::SetEnvironment("WINEPREFIX", (prefix.Root() / "nowhere").string());
  EXPECT_EQ(ReadRegistryString(Root::LocalMachine, "\\software\\x", "Path"), std::nullopt);
}
#endif

}  // namespace
}  // namespace molvera::registry
