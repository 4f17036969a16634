#include "platform/ProgramFolder.h"

#include <optional>
#include <system_error>

#include "platform/Error.h"

namespace molvera {
namespace {

std::optional<std::filesystem::path>& Override() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

}  // namespace

std::filesystem::path ProgramFolder() {
  if (Override()) return *Override();
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

void SetProgramFolder(const std::filesystem::path& folder) { Override() = folder; }

std::filesystem::path ReportFolder() { return ProgramFolder() / "report"; }

void RequireInstallation(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(folder / "config.ini", ec)) return;
  const bool exists = std::filesystem::is_directory(folder, ec);
  throw Error("La cartella \"" + folder.string() + "\" " +
              (exists ? std::string("non \xC3\xA8 un'installazione di Molvera: manca config.ini")
                      : std::string("non esiste")) +
              ".\nIndicare la cartella di Molvera, quella che contiene config.ini e la cartella database.");
}

std::string ProgramFolderWithSeparator() {
#ifdef _WIN32
  const char sep = '\\';
#else
  const char sep = '/';
#endif
  std::string text = ProgramFolder().string();
  if (text.empty() || text.back() != sep) text += sep;
  return text;
}

}  // namespace molvera
