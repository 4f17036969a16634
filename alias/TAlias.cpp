/*
 * Turns stored image paths into real paths and back, using the alias table, the two drive
 * substitutes and the archive folder held in RelativePath. RelativePath is computed on first need
 * by ExtractRelativePath, from the locator given at construction, and is then kept across later
 * calls and table reloads. AliasToPath resolves the "+" and ":NAME:" forms, then tries the drive
 * substitutes on paths that do not exist. PathToAlias checks the archive folder before the table's
 * folders.
 */
#include "alias/TAlias.h"

#include <algorithm>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"

namespace molvera {
namespace {

// The alias name of a marker such as ":ARCHIVIO:": from its second character up to, not
// including, its last ':'; empty without a ':'.
std::string AliasNameOfMarker(const std::string& marker) {
  const auto last = marker.rfind(':');
  // A marker whose only ':' is its first character also gives an empty name.
  if (last == std::string::npos || last < 1) return {};
  return marker.substr(1, last - 1);
}

bool StartsWithText(const std::string& text, const std::string& prefix) {
  // The leading part is compared with fs::SameFileName, not byte for byte.
  return text.size() >= prefix.size() && fs::SameFileName(text.substr(0, prefix.size()), prefix);
}

// Guards substr, so an index at or past the end gives an empty string instead of throwing.
std::string From(const std::string& text, std::size_t index) {
  return index < text.size() ? text.substr(index) : std::string();
}

Error UnresolvedAlias(const std::string& path) {
  return Error("l'immagine " + path +
               " non è stato possibile convertirla in un percorso reale\r\n"
               "Controllare le impostazioni del percorsi sostitutivi");
}

}  // namespace

void TAlias::SetAlias() {
  strlist.clear();
  numAlias = 0;
}

void TAlias::SetAliasFromIni(const std::string& path) {
  const IniFile aliases(fs::ToHostPath(path + "\\alias.ini"));
  strlist.clear();
  // Every line of the section, each with the value of the first line that has its marker.
  for (const auto& [marker, folder] : aliases.ReadSectionValues("Alias"))
    strlist.push_back(AliasNameOfMarker(marker) + "=" + folder);
  // Counts the lines just read; SetAlias sets it back to zero.
  numAlias = strlist.size();

  const IniFile foto(fs::ToHostPath(path + "\\foto.ini"));
  IDrive = foto.ReadString("Alias 1", "unita", "");
  IIDrive = foto.ReadString("Alias 2", "unita", "");
}

void TAlias::ExtractRelativePath() {
  // Once set, the locator is never called again, so later changes to the archive's location are
  // not seen.
  if (!RelativePath.empty()) return;
  if (!locator_) throw Error("Percorso dell'archivio pazienti non disponibile per la conversione delle immagini");
  ExtractRelativePath(locator_());
}

void TAlias::ExtractRelativePath(const ArchiveLocation& archive) {
  if (!RelativePath.empty()) return;
  std::string folder = fs::ExtractFilePath(archive.filePath);
  if (archive.server.empty()) {
    RelativePath = folder;
    return;
  }
  // "srv" with "C:\dati\x.fdb" becomes "\\srv\C\\dati\": the drive's ':' turns into '\'.
  if (const auto colon = folder.find(':'); colon != std::string::npos) folder[colon] = '\\';
  RelativePath = "\\\\" + archive.server + "\\" + folder;
}

std::optional<std::string> TAlias::FolderOf(const std::string& name) const {
  for (const std::string& line : strlist) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && fs::SameFileName(line.substr(0, eq), name)) return line.substr(eq + 1);
  }
  return std::nullopt;
}

std::string TAlias::AliasToPath(const std::string& f) {
  if (f.empty()) return f;
  std::string result = f;
  const auto substitute = [&result](const std::string& drive) {
    if (!fs::FileExists(result)) result = drive + From(result, drive.size());
  };
  try {
    // "+\img\a.jpg" with RelativePath "C:\dati\" skips the two leading characters and gives
    // "C:\dati\img\a.jpg".
    if (f[0] == '+') {
      ExtractRelativePath();
      result = RelativePath + From(f, 2);
    } else {
      if (f[0] == ':') {
        const auto last = f.rfind(':');
        // For ":ARCHIVIO:foto\a.jpg", last is 9 and the name is "ARCHIVIO"; with folder "D:\img\"
        // the trailing '\' is dropped and the result is "D:\img\foto\a.jpg". An unknown name
        // leaves the result in ':' form.
        const std::string name = last >= 1 ? f.substr(1, last - 1) : std::string();
        if (const auto folder = FolderOf(name)) {
          std::string base = *folder;
          if (!base.empty() && base.back() == '\\') base.pop_back();
          result = base + "\\" + From(f, last + 1);
        }
      }
      // A network path keeps its server; the second substitute is tried only after the first.
      if (result[0] != '\\' && !IDrive.empty()) {
        // Replaces the first IDrive.size() characters when the file is missing: IDrive "E:" turns
        // "C:\img\a.jpg" into "E:\img\a.jpg". IIDrive is then tried on that result if it is
        // missing too.
        substitute(IDrive);
        if (!IIDrive.empty()) substitute(IIDrive);
      }
    }
  } catch (...) {
    // A failure while the path is still in ':' form is reported as an unresolved alias in place of
    // the original error; any other failure is rethrown unchanged.
    if (result[0] == ':') throw UnresolvedAlias(result);
    throw;
  }
  if (result[0] == ':') throw UnresolvedAlias(result);
  return result;
}

std::string TAlias::PathToAlias(const std::string& f) {
  if (f.empty()) return f;
  ExtractRelativePath();
  // The archive folder is checked first, so it wins over any alias folder that also contains the
  // path.
  if (StartsWithText(f, RelativePath)) return "+\\" + From(f, RelativePath.size());
  // Table order decides: the first line whose folder starts the path is used.
  for (const std::string& line : strlist) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string folder = line.substr(eq + 1);
    // The character right after the folder, normally its separator, is dropped.
    if (StartsWithText(f, folder)) return ":" + line.substr(0, eq) + ":" + From(f, folder.size() + 1);
  }
  return f;
}

}  // namespace molvera
