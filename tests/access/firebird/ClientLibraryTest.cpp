#include "access/firebird/ClientLibrary.h"

#include <gtest/gtest.h>

#include "access/firebird/IBError.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "tests/support/Files.h"
#include "tests/support/TestFolder.h"

namespace molvera::ib::fb {
namespace {

#ifdef _WIN32
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The client is loaded at run time: with none to be had (as under Wine) the program still starts
// and the error names fbclient.dll and where it was looked for. Messages are not streamed on
// failure: CTest would take the client's message for a skip.
TEST(ClientLibrary, AMissingOrBrokenClientIsNamedWithWhereItWasLookedFor) {
  testkit::TestFolder folder;
  const auto program = folder.path() / fs::PathFromUtf8("Molvera città");
  std::filesystem::create_directories(program);
  SetProgramFolder(program);
  const std::string beside = fs::Utf8Path(program / "fbclient.dll");
  std::string message;
  try {
    LoadMasterInterface();
  } catch (const IBError& e) {
    message = e.what();
  }
  EXPECT_TRUE(Contains(message, "Client di Firebird (fbclient.dll) non trovato: cercato in \"" + beside + "\""));
  EXPECT_TRUE(Contains(message, "cartelle di sistema (PATH)"));

  // A file of that name that is no library is named as what was found, with the system's reason.
  testkit::WriteFile(program / "fbclient.dll", "not a library");
  message.clear();
  try {
    LoadMasterInterface();
  } catch (const IBError& e) {
    message = e.what();
  }
  EXPECT_TRUE(Contains(message, "Impossibile caricare il client di Firebird \"" + beside + "\": "));
  EXPECT_TRUE(Contains(message, "accanto a config.ini"));
}
#endif

}  // namespace
}  // namespace molvera::ib::fb
