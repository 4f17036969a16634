#pragma once
// The file-system layer. Stored and displayed paths are Windows paths ("c:\pravel\dati\x.db",
// "+\immagini\..."); only this layer turns them into host paths. Elsewhere than on Windows, '\'
// and '/' both separate, a drive letter "X:" maps through the Wine prefix ($WINEPREFIX, default
// ~/.wine, folder dosdevices/x:), a network path "\\server\share\..." through dosdevices/unc, and
// each component is matched without regard to case. A path that is already a host path works as
// it is.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace molvera::fs {

// A host path from its UTF-8 text, and back. Conversions are always explicit: on Windows
// std::filesystem's own ones from and to std::string use the ANSI code page, so "città" would name
// another file.
std::filesystem::path PathFromUtf8(const std::string& text);
std::string Utf8Path(const std::filesystem::path& path);

// The host path for a stored path; components that do not exist keep their spelling. An empty
// path gives an empty host path.
std::filesystem::path ToHostPath(const std::string& path);

// The reverse: a host path that lies on one of the Wine prefix's drives (or its network shares)
// in its Windows form, "c:\pravel\dati\pazienti.db", so the user sees the paths the practice
// program shows; the deepest drive wins where drives nest. A drive mapped to the host's root
// (Wine's "z:") is not used: a path outside the prefix's own drives stays a host path.
std::string FromHostPath(const std::filesystem::path& host);

// The separator a folder is written with: '/' when it has '/' and no '\' (a host path), '\'
// otherwise. Names are joined to a folder with its own separator, so a path never mixes them.
char SeparatorOf(const std::string& folder);

// The Wine prefix whose drives and registry files stand for the Windows machine (not used on
// Windows itself).
std::filesystem::path WinePrefix();

// A file (not a folder) exists at the path.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// Files of a folder whose names match a wildcard such as "*.db", without regard to case; folders,
// hidden and system files are left out. Sorted by name without regard to case; each entry is the
// folder as given, a '\' unless it already ends with a separator, and the file's name.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& wildcard);

// Windows wildcard match of a file name: '*' any run, '?' one character, without regard to case;
// "*.*" matches every name.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Creates the folder and its missing parents; false when it cannot (a drive that does not exist
// is never created).
bool ForceDirectories(const std::string& path);

// Copies the bytes of a file; false when it cannot. An existing target is replaced only when
// `overwrite` is set.
bool CopyFileBytes(const std::string& from, const std::string& to, bool overwrite);

// The folder part of a path, up to and including its last '\', '/' or ':' (empty when it has
// none), and the rest, the file's name.
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);

// What a system error means for the user, in Italian ("il file o la cartella non esiste",
// "permesso negato", "spazio esaurito sul disco", ...); the system's own words for the others.
std::string SystemErrorText(const std::error_code& error);

// Raises Error for a failed file operation: what was being done, what it means in Italian, and
// the system's own words on a line of their own.
[[noreturn]] void RaiseFileError(const std::string& what, const std::error_code& error);

// Creates the folder and its missing parents, readable by their owner only (0700, whatever the
// umask); folders that exist already keep their permissions. Raises Error saying why it cannot.
void CreatePrivateFolders(const std::filesystem::path& folder);

// The programs that hold the file open, other than this one, as "NAME (processo PID)"; empty
// when none is found or the system cannot tell.
std::vector<std::string> ProgramsUsing(const std::filesystem::path& file);

// Equal as file names: without regard to case (ASCII and Latin-1 letters).
bool SameFileName(const std::string& a, const std::string& b);

}  // namespace molvera::fs
