#pragma once
// A machine of its own for each window test: a Wine prefix whose drive C: is a fresh folder (so
// "c:\pravel" and the registry files are the test's), an empty program folder, and the
// application the widgets need (offscreen unless the caller chose a platform).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "access/paradox/FieldDef.h"
#include "access/paradox/TableWriter.h"
#include "platform/ProgramFolder.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Variant.h"

namespace molvera::testing {

// Never destroyed: at exit Qt's own statics may already be gone.
inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "console_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

using Rows = std::vector<std::vector<Variant>>;

inline void WriteTable(const std::filesystem::path& file, std::vector<paradox::FieldDef> fields,
                       const Rows& rows) {
  std::filesystem::create_directories(file.parent_path());
  paradox::TableWriter writer(file, std::move(fields));
  for (const auto& row : rows) writer.Append(row);
  writer.Close();
}

inline void WriteText(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            ("molvera-console-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "wine" / "dosdevices");
    std::filesystem::create_directories(root_ / "drive_c");
    std::filesystem::create_directory_symlink(root_ / "drive_c", root_ / "wine" / "dosdevices" / "c:");
    std::filesystem::create_directories(root_ / "program");
    previousPrefix_ = getenv("WINEPREFIX") ? getenv("WINEPREFIX") : "";
    setenv("WINEPREFIX", (root_ / "wine").c_str(), 1);
    SetProgramFolder(root_ / "program");
  }

  void TearDown() override {
    if (previousPrefix_.empty()) unsetenv("WINEPREFIX");
    else setenv("WINEPREFIX", previousPrefix_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // The host path of a file or folder on drive C:, given without the drive ("pravel/dati").
  std::filesystem::path C(const std::string& relative) const { return root_ / "drive_c" / relative; }

  // A string value in the prefix's registry: system.reg for HKEY_LOCAL_MACHINE, user.reg for
  // HKEY_CURRENT_USER. `key` is written as Wine writes it ("Software\\\\Ortens Software\\\\...").
  void WriteRegistry(const std::string& file, const std::string& key, const std::string& value,
                     const std::string& text) {
    const std::filesystem::path reg = root_ / "wine" / file;
    const bool fresh = !std::filesystem::exists(reg);
    std::ofstream out(reg, std::ios::binary | std::ios::app);
    if (fresh) out << "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n";
    out << "\n[" << key << "] 1700000000\n#time=1d9c0a1b2c3d4e5\n\"" << value << "\"=\"" << text << "\"\n";
  }

  // Escapes '\' as a registry file does.
  static std::string RegText(const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '\\') out += '\\';
      out += c;
    }
    return out;
  }

  std::filesystem::path root_;
  std::string previousPrefix_;
  ScriptedDialogs dialogs_;
};

}  // namespace molvera::testing
