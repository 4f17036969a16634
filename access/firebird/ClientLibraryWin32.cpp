/*
 * Loads the Firebird client at run time and returns its master interface. A copy beside the
 * program is preferred over the system search. When a file exists beside the program, only that
 * file is tried, and its own load error is reported; otherwise the standard DLL search runs.
 * Either failure, or a library without the entry point, raises IBError with advice on where the
 * program belongs.
 */
#include <windows.h>

#include <system_error>

#include "access/firebird/ClientLibrary.h"
#include "access/firebird/IBError.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"

namespace molvera::ib::fb {
namespace {

constexpr const char* kAdvice =
    " Il programma va messo nella cartella di Molvera, accanto a config.ini e al suo fbclient.dll (a 64 bit).";

// A Windows error code is turned into the system category's text, passing GetLastError's value
// through as an int.
std::string SystemMessage(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

}  // namespace

Firebird::IMaster* LoadMasterInterface() {
  const std::filesystem::path beside = ProgramFolder() / L"fbclient.dll";
  const std::string where = fs::Utf8Path(beside);
  std::error_code ec;
  HMODULE library = nullptr;
  // An error while checking leaves ec set and returns false, so the name falls to the system
  // search rather than throwing.
  if (std::filesystem::exists(beside, ec)) {
    // Its own folder first for what it loads in turn (the product's ICU and run-time DLLs).
    library = LoadLibraryExW(beside.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
      throw IBError("Impossibile caricare il client di Firebird \"" + where + "\": " + SystemMessage(GetLastError()) +
                    "." + kAdvice);
    }
  } else {
    library = LoadLibraryW(L"fbclient.dll");
    if (!library) {
      throw IBError("Client di Firebird (fbclient.dll) non trovato: cercato in \"" + where +
                    "\" e nelle cartelle di sistema (PATH)." + kAdvice);
    }
  }
  // GetProcAddress gives a generic function pointer; passing through void* converts it to the
  // typed entry point.
  const auto entry = reinterpret_cast<decltype(&Firebird::fb_get_master_interface)>(
      reinterpret_cast<void*>(GetProcAddress(library, "fb_get_master_interface")));
  if (!entry) {
    throw IBError("Il file fbclient.dll caricato non è il client di Firebird 3 o successivo (manca "
                  "fb_get_master_interface)." + std::string(kAdvice));
  }
  return entry();
}

}  // namespace molvera::ib::fb
