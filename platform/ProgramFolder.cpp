#include "platform/ProgramFolder.h"

#include <optional>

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
