#pragma once
// A table of path aliases with two drive substitutes, converting between the stored forms of
// image paths and real paths. Stored forms:
//   "+\rest"        rest is relative to the folder of the target patient archive;
//   ":NAME:rest"    rest lies below the folder that the alias NAME names;
//   anything else   a real path, possibly on a drive that has to be substituted.
// Paths are Windows-form strings; only file-existence tests go to the file system.
//
// The window owns two: AliasFoto, loaded from the source imaging program's folder, turns the
// stored source paths into real files (AliasToPath); Alias, with an empty table, turns the paths
// of newly written image files into the stored form (PathToAlias).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace molvera {

// Where the target patient archive lies, as its connection string names it once split: the
// server (empty for a local archive) and the database file's path.
struct ArchiveLocation {
  std::string server;
  std::string filePath;
};

class TAlias {
 public:
  // Gives the archive's location when a conversion first needs it. The owner splits the
  // connection string of the target image dataset's database; a malformed one raises there.
  using ArchiveLocator = std::function<ArchiveLocation()>;

  TAlias() = default;
  explicit TAlias(ArchiveLocator locator) : locator_(std::move(locator)) {}

  // Empties the table; the drive substitutes and RelativePath stay.
  void SetAlias();

  // Replaces the table with section "Alias" of `path`\alias.ini (each key a marker such as
  // ":ARCHIVIO:", the value the folder the alias names) and both drive substitutes with
  // "unita" of sections "Alias 1" and "Alias 2" of `path`\foto.ini. Missing files, sections or
  // keys give an empty table or empty substitutes. RelativePath is not touched.
  void SetAliasFromIni(const std::string& path);

  // Computes RelativePath from the locator (or from `archive`) unless it is already set: the
  // folder of the archive file; for a remote archive "\\server\" before it, with the folder's
  // first ':' replaced by '\'.
  void ExtractRelativePath();
  void ExtractRelativePath(const ArchiveLocation& archive);

  // The real path of a stored path. Raises Error when the result is still in alias form.
  std::string AliasToPath(const std::string& f);

  // The stored form of a real path: "+\..." inside the archive folder, ":NAME:..." below an
  // alias's folder, else the path itself.
  std::string PathToAlias(const std::string& f);

  // The alias table: "NAME=folder" lines; names are found without regard to case.
  std::vector<std::string> strlist;
  // Entries read by the last SetAliasFromIni (not limited to 255: every entry is converted).
  std::size_t numAlias = 0;
  std::string IDrive;        // first drive substitute, "Alias 1"
  std::string IIDrive;       // second drive substitute, "Alias 2"
  std::string RelativePath;  // the archive's folder, ending with '\'; empty until computed

 private:
  std::optional<std::string> FolderOf(const std::string& name) const;

  ArchiveLocator locator_;
};

}  // namespace molvera
