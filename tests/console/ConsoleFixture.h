#pragma once
// A machine of its own for each window test: a Wine prefix whose drive C: is a fresh folder (so
// "c:\pravel" and the registry files are the test's), an empty program folder beside it, and
// the application the widgets need (offscreen unless the caller chose a platform).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "platform/ProgramFolder.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/ParadoxTables.h"
#include "console/ImportConsole.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/WinePrefix.h"

namespace molvera::testkit {

// Never destroyed: at exit Qt's own statics may already be gone.
inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "console_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance() && !std::getenv("QT_QPA_PLATFORM")) testkit::SetEnvironment("QT_QPA_PLATFORM", "offscreen");
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    std::filesystem::create_directories(Program());
    SetProgramFolder(Program());
  }

  std::filesystem::path Program() const { return wine_.Root() / "program"; }
  std::filesystem::path C(const std::string& relative) const { return wine_.C(relative); }
  void WriteRegistry(const std::string& file, const std::string& key, const std::string& value,
                     const std::string& text) {
    wine_.WriteRegistry(file, key, value, text);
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

  WinePrefix wine_;
  ScriptedDialogs dialogs_;
};

// The console without its window, for the tests of its logic: started as the window starts it,
// each handler run as the window runs it (an error to the error box, then the start action's
// state). What the user would set in a control is set in `console.controls` first.
class BareConsole {
 public:
  explicit BareConsole(Dialogs& dialogs) : console(dialogs) { Run(&ImportConsole::FormCreate); }

  void Run(void (ImportConsole::*handler)()) {
    console.Handle([this, handler] { (console.*handler)(); });
    console.ActionAvviaUpdate();
  }
  // The drop-down list's choice of a profile.
  void ChooseProfile(int profile) {
    console.controls.ComboBoxGest = profile;
    Run(&ImportConsole::ComboBoxGestChange);
  }

  ImportConsole console;
  const ConsoleControls& controls = console.controls;
};

}  // namespace molvera::testkit
