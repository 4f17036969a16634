#include "platform/ProgramFolder.h"

#include <optional>
#include <system_error>

#include "platform/Error.h"

#include "platform/FileSystem.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace molvera {
namespace {

std::optional<std::filesystem::path>& Override() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

// The running executable's path; empty when the system cannot tell.
std::filesystem::path Executable() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::filesystem::path(buffer.substr(0, n));
    buffer.resize(buffer.size() * 2);
  }
#else
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
#endif
}

}  // namespace

std::filesystem::path ProgramFolder() {
  if (Override()) return *Override();
  const auto exe = Executable();
  if (exe.empty()) return std::filesystem::current_path();
  return exe.parent_path();
}

void SetProgramFolder(const std::filesystem::path& folder) { Override() = folder; }

std::filesystem::path ReportFolder() { return ProgramFolder() / "report"; }

void RequireInstallation(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(folder / "config.ini", ec)) return;
  const bool exists = std::filesystem::is_directory(folder, ec);
  throw Error("La cartella \"" + fs::Utf8Path(folder) + "\" " +
              (exists ? std::string("non è un'installazione di Molvera: manca config.ini")
                      : std::string("non esiste")) +
              ".\nIndicare la cartella di Molvera, quella che contiene config.ini e la cartella database.");
}

std::string ProgramFolderWithSeparator() {
#ifdef _WIN32
  const char sep = '\\';
#else
  const char sep = '/';
#endif
  std::string text = fs::Utf8Path(ProgramFolder());
  if (text.empty() || text.back() != sep) text += sep;
  return text;
}

}  // namespace molvera
