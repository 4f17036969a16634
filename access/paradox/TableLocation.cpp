#include "access/paradox/TableLocation.h"

#include <system_error>

#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace molvera::paradox {
namespace {

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return (last == '\\' || last == '/') ? folder + name : folder + fs::SeparatorOf(folder) + name;
}

bool IsFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::filesystem::path LocateTableFile(const std::string& folder, const std::string& tableName) {
  if (tableName.empty()) throw Error("Nome della tabella mancante (cartella \"" + folder + "\")");
  std::filesystem::path path = fs::ToHostPath(Joined(folder, tableName));
  if (IsFile(path)) return path;
  if (std::filesystem::path(tableName).extension().empty()) {
    std::filesystem::path withExtension = fs::ToHostPath(Joined(folder, tableName + ".db"));
    if (IsFile(withExtension)) return withExtension;
  }
  throw Error("Tabella \"" + tableName + "\" non trovata nella cartella \"" + folder + "\"");
}

}  // namespace molvera::paradox
