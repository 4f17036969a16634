#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "platform/Error.h"
#include "platform/Text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#endif

namespace molvera::fs {
namespace {

namespace stdfs = std::filesystem;

// Code points folded to lower case, so that comparisons ignore case the way a Windows file
// system does for the letters the archives use (Latin-1). Malformed bytes stay apart.
std::u32string Folded(const std::string& text) {
  std::u32string out = DecodeUtf8(text);
  for (char32_t& c : out) c = Latin1Lower(c);
  return out;
}

bool Match(const std::u32string& pattern, const std::u32string& name) {
  std::size_t p = 0, n = 0, star = std::u32string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      mark = n;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

#ifndef _WIN32
// A stored path cut into the host folder it starts from and the components below it.
struct SplitPath {
  stdfs::path root;                 // empty for a relative path
  bool mappedRoot = false;          // root is a Wine drive or network share, never to be created
  std::vector<std::string> parts;
};

std::vector<std::string> Components(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (IsSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

SplitPath Split(const std::string& path) {
  SplitPath split;
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
    // "c:" and "c:dati" are taken from the drive's root: the program has no current folder per drive.
    split.root = WinePrefix() / "dosdevices" / std::string{AsciiLower(path[0]), ':'};
    split.mappedRoot = true;
    split.parts = Components(path.substr(2));
  } else if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    // Wine reaches network shares as dosdevices/unc/server/share.
    split.parts = Components(path);
    split.root = WinePrefix() / "dosdevices" / "unc";
    for (int i = 0; i < 2 && !split.parts.empty(); ++i) {
      split.root /= split.parts.front();
      split.parts.erase(split.parts.begin());
    }
    split.mappedRoot = true;
  } else {
    if (!path.empty() && IsSeparator(path[0])) split.root = "/";
    split.parts = Components(path);
  }
  return split;
}

// The entry of a folder whose name equals the component without regard to case: the exact
// spelling first, else the first in name order so that the choice does not depend on the
// directory's order.
stdfs::path MatchComponent(const stdfs::path& folder, const std::string& component) {
  std::error_code ec;
  const stdfs::path exact = folder / component;
  if (stdfs::exists(stdfs::symlink_status(exact, ec))) return exact;
  const std::u32string wanted = Folded(component);
  std::string best;
  for (stdfs::directory_iterator it(folder.empty() ? stdfs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (Folded(name) == wanted && (best.empty() || name < best)) best = name;
  }
  return best.empty() ? exact : folder / best;
}

// A drive of the prefix: its Windows root ("c:\" or, for the network shares, "\\") and the
// host folder it stands for.
struct DriveRoot {
  std::string windows;
  stdfs::path host;
};

// The prefix's drives, each with its folder twice: with its links resolved, and as written
// through dosdevices (a dialog may return either).
std::vector<DriveRoot> DriveRoots(std::vector<DriveRoot>& written) {
  std::vector<DriveRoot> resolved;
  std::error_code ec;
  for (stdfs::directory_iterator it(WinePrefix() / "dosdevices", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string windows;
    if (name.size() == 2 && name[1] == ':' && IsAsciiLetter(name[0]))
      windows = name + "\\";
    else if (name == "unc")
      windows = "\\\\";
    else
      continue;  // "c::" and the like are raw devices
    std::error_code e;
    const stdfs::path target = stdfs::canonical(it->path(), e);
    // A drive of the whole host file system would turn every path into a Windows one.
    if (e || target == target.root_path()) continue;
    resolved.push_back({windows, target});
    written.push_back({windows, stdfs::absolute(it->path(), e).lexically_normal()});
  }
  return resolved;
}

std::vector<std::string> NonEmptyParts(const stdfs::path& path) {
  std::vector<std::string> parts;
  for (const stdfs::path& part : path)
    if (!part.empty() && part != "." && part != "/") parts.push_back(part.string());
  return parts;
}

// The Windows form of `path` on the deepest of `roots` that holds it.
std::optional<std::string> OnDrive(const stdfs::path& path, const std::vector<DriveRoot>& roots) {
  const std::vector<std::string> parts = NonEmptyParts(path);
  const DriveRoot* best = nullptr;
  std::size_t bestDepth = 0;
  for (const DriveRoot& root : roots) {
    const std::vector<std::string> rootParts = NonEmptyParts(root.host);
    if (rootParts.size() > parts.size() || !std::equal(rootParts.begin(), rootParts.end(), parts.begin())) continue;
    // A share needs its server and share names below "unc".
    if (root.windows == "\\\\" && parts.size() < rootParts.size() + 2) continue;
    if (!best || rootParts.size() > bestDepth) best = &root, bestDepth = rootParts.size();
  }
  if (!best) return std::nullopt;
  std::string windows = best->windows;
  for (std::size_t i = bestDepth; i < parts.size(); ++i) {
    if (i > bestDepth) windows += '\\';
    windows += parts[i];
  }
  return windows;
}
#endif

}  // namespace

stdfs::path PathFromUtf8(const std::string& text) { return stdfs::path(std::u8string(text.begin(), text.end())); }

std::string Utf8Path(const stdfs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

stdfs::path WinePrefix() {
#ifdef _WIN32
  return {};
#else
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  const char* home = std::getenv("HOME");
  return stdfs::path(home && *home ? home : "/root") / ".wine";
#endif
}

stdfs::path ToHostPath(const std::string& path) {
#ifdef _WIN32
  return PathFromUtf8(path);
#else
  if (path.empty()) return {};
  const SplitPath split = Split(path);
  stdfs::path result = split.root;
  for (const std::string& c : split.parts) {
    if (c == ".") continue;
    if (c == "..") {
      result /= "..";
      continue;
    }
    result = MatchComponent(result, c);
  }
  if (result.empty()) result = split.root.empty() ? stdfs::path(".") : split.root;
  return result;
#endif
}

std::string FromHostPath(const stdfs::path& host) {
#ifdef _WIN32
  return Utf8Path(host);
#else
  if (host.empty()) return {};
  std::error_code ec;
  std::vector<DriveRoot> written;
  const std::vector<DriveRoot> resolved = DriveRoots(written);
  // Links resolved on both sides first; then the path as given, for a file reached through a
  // link that leads out of its drive.
  const stdfs::path canonical = stdfs::weakly_canonical(host, ec);
  if (!ec)
    if (auto windows = OnDrive(canonical, resolved)) return *windows;
  const stdfs::path lexical = stdfs::absolute(host, ec).lexically_normal();
  written.insert(written.end(), resolved.begin(), resolved.end());
  if (!ec)
    if (auto windows = OnDrive(lexical, written)) return *windows;
  return host.string();
#endif
}

char SeparatorOf(const std::string& folder) {
  return folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos ? '/' : '\\';
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && stdfs::is_regular_file(ToHostPath(path), ec);
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && stdfs::is_directory(ToHostPath(path), ec);
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;
  return Match(Folded(pattern), Folded(name));
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& wildcard) {
  std::vector<std::string> names;
  if (folder.empty()) return names;
  std::error_code ec;
  for (stdfs::directory_iterator it(ToHostPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(it->path().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) continue;
    const std::string name = Utf8Path(it->path().filename());
#else
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // hidden
#endif
    if (WildcardMatch(wildcard, name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const auto fa = Folded(a), fb = Folded(b);
    return fa != fb ? fa < fb : a < b;
  });
  std::string prefix = folder;
  if (!IsSeparator(prefix.back())) prefix += '\\';
  for (auto& n : names) n = prefix + n;
  return names;
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
#ifndef _WIN32
  if (const SplitPath split = Split(path); split.mappedRoot && !stdfs::is_directory(split.root, ec)) return false;
#endif
  const stdfs::path host = ToHostPath(path);
  stdfs::create_directories(host, ec);
  return stdfs::is_directory(host, ec);
}

bool CopyFileBytes(const std::string& from, const std::string& to, bool overwrite) {
  if (from.empty() || to.empty()) return false;
  std::error_code ec;
  const auto options = overwrite ? stdfs::copy_options::overwrite_existing : stdfs::copy_options::none;
  const stdfs::path target = ToHostPath(to);
  const bool existed = stdfs::exists(target, ec);
  const bool copied = stdfs::copy_file(ToHostPath(from), target, options, ec);
  if (copied && !ec) return true;
  // A copy that broke off half-way leaves no truncated file behind to pass for a picture.
  if (!existed) stdfs::remove(target, ec);
  return false;
}

std::string ExtractFilePath(const std::string& path) {
  const auto last = path.find_last_of("\\/:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string ExtractFileName(const std::string& path) {
  const auto last = path.find_last_of("\\/:");
  return last == std::string::npos ? path : path.substr(last + 1);
}

bool SameFileName(const std::string& a, const std::string& b) { return Folded(a) == Folded(b); }

std::string SystemErrorText(const std::error_code& error) {
  const std::error_condition condition = error.default_error_condition();
  if (condition == std::errc::no_such_file_or_directory) return "il file o la cartella non esiste";
  if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted)
    return "permesso negato (controllare i permessi della cartella o del file)";
  if (condition == std::errc::no_space_on_device) return "spazio esaurito sul disco";
  if (condition == std::errc::read_only_file_system) return "il disco è in sola lettura";
  if (condition == std::errc::not_a_directory) return "una parte del percorso è un file, non una cartella";
  if (condition == std::errc::file_exists) return "esiste già";
  if (condition == std::errc::device_or_resource_busy || condition == std::errc::text_file_busy)
    return "è in uso da un altro programma";
  if (condition == std::errc::filename_too_long) return "il percorso è troppo lungo";
  return error.message();
}

void RaiseFileError(const std::string& what, const std::error_code& error) {
  throw Error(what + ": " + SystemErrorText(error) + "\nMessaggio del sistema: " + error.message());
}

void CreatePrivateFolders(const std::filesystem::path& folder) {
  std::error_code ec;
  if (stdfs::is_directory(folder, ec)) return;
  if (folder.has_parent_path() && folder.parent_path() != folder) CreatePrivateFolders(folder.parent_path());
  ec.clear();
#ifdef _WIN32
  if (!stdfs::create_directory(folder, ec) && ec)
#else
  // Set again after mkdir, which the umask narrows and never widens.
  if (::mkdir(folder.c_str(), 0700) == 0) {
    if (::chmod(folder.c_str(), 0700) != 0) ec = std::error_code(errno, std::generic_category());
  } else if (errno != EEXIST) {
    ec = std::error_code(errno, std::generic_category());
  }
  if (ec)
#endif
    RaiseFileError("Impossibile creare la cartella \"" + Utf8Path(folder) + "\"", ec);
}

std::vector<std::string> ProgramsUsing(const std::filesystem::path& file) {
  std::vector<std::string> programs;
#ifndef _WIN32
  std::error_code ec;
  const stdfs::path wanted = stdfs::weakly_canonical(file, ec);
  const std::string self = std::to_string(::getpid());
  for (stdfs::directory_iterator process("/proc", ec), end; !ec && process != end; process.increment(ec)) {
    const std::string pid = process->path().filename().string();
    if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (stdfs::directory_iterator fd(process->path() / "fd", fdError); !fdError && fd != end; fd.increment(fdError)) {
      std::error_code linkError;
      if (stdfs::read_symlink(fd->path(), linkError) != wanted || linkError) continue;
      std::string name;
      std::getline(std::ifstream(process->path() / "comm"), name);
      programs.push_back(name + " (processo " + pid + ")");
      break;
    }
  }
#else
  (void)file;
#endif
  return programs;
}

}  // namespace molvera::fs
