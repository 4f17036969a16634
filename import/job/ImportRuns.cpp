/*
 * Keeps the registry of import runs as a tab-separated text file in the installation's database
 * folder, read after the older registry in the report folder and rewritten whole on each change.
 * Start records a run as running, with an id not yet used and a journal path, and SetState and
 * SetOutcome update it afterwards. Find picks the newest run on the same archive and source that
 * was not cancelled, then follows each run's continues link back to rebuild the whole import.
 * Ranges turns the generator marks of those runs into code ranges. The free functions give
 * comparable archive and source identities, a content fingerprint of the source, and the options
 * as text.
 */
#include "import/job/ImportRuns.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBTransaction.h"
#include "import/common/SourceProfiles.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"
#include "target/dbNameUtils.h"

namespace molvera {
namespace {

constexpr const char* kFileName = "importazioni.txt";

// getline drops a trailing empty field. For example, "a\tb\t" gives two parts, and an empty line
// gives none.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// The new contents reach the disk before they replace the old: a crash leaves one or the other.
void WriteThrough(const std::filesystem::path& file, const std::string& text) {
  std::error_code ec;
  if (!ReplaceDurably(file, text, ec)) {
    throw Error("Impossibile scrivere il registro delle importazioni \"" + fs::Utf8Path(file) +
                "\": senza di esso l'importazione non si potrebbe riprendere");
  }
}

// A file that cannot be opened reads as no entries. A line with fewer than seven fields is skipped
// whole, and so is one whose mark, imported count or failed count is not a number. Fields 7 to 11
// are optional, so shorter lines still load with their defaults.
std::vector<ImportRunEntry> ReadFile(const std::filesystem::path& file) {
  std::vector<ImportRunEntry> entries;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() < 7) continue;
    ImportRunEntry e;
    try {
      e.generatorMark = std::stoll(f[3]);
      if (f.size() > 10) e.imported = std::stoll(f[10]);
      if (f.size() > 11) e.failed = std::stoll(f[11]);
    } catch (const std::exception&) {
      continue;
    }
    e.id = f[0];
    // The stored archive is passed through ArchiveIdentity again, so it compares with the
    // identities that callers pass to Find.
    e.archive = ArchiveIdentity(f[1]);
    e.source = f[2];
    e.continues = f[4];
    e.report = f[5];
    e.state = f[6];
    if (f.size() > 7) e.print = f[7];
    if (f.size() > 8) e.options = f[8];
    if (f.size() > 9) e.journal = f[9];
    entries.push_back(std::move(e));
  }
  return entries;
}

// Reads "k=v;k=v". A part without '=' is ignored, a repeated key keeps its last value, and only
// the first '=' splits, so "x=a=b" keeps "a=b".
std::map<std::string, std::string> OptionsMap(const std::string& text) {
  std::map<std::string, std::string> map;
  for (const std::string& part : Split(text, ';')) {
    const std::size_t equals = part.find('=');
    if (equals != std::string::npos) map[part.substr(0, equals)] = part.substr(equals + 1);
  }
  return map;
}

std::string YesNo(const std::string& flag) { return flag == "1" ? "sì" : "no"; }

// A text that is not a number, or whose number falls outside 0 to 3 (at() throws), is shown as
// written.
std::string ProfileCaption(const std::string& index) {
  try {
    return SourceSystemProfiles().at(static_cast<std::size_t>(std::stoi(index))).caption;
  } catch (const std::exception&) {
    return index;
  }
}

}  // namespace

// An empty legacy folder leaves legacy_ empty, which Read takes to mean there is no older
// registry.
ImportRuns::ImportRuns(std::filesystem::path folder, std::filesystem::path legacy)
    : folder_(std::move(folder)), file_(folder_ / kFileName), legacy_(legacy.empty() ? legacy : legacy / kFileName) {}

ImportRuns ImportRuns::ForInstallation() {
  std::error_code ec;
  // The canonical form is used when it can be had, so the registry is found at the same path
  // however the program folder was reached.
  std::filesystem::path program = std::filesystem::weakly_canonical(ProgramFolder(), ec);
  if (ec) program = ProgramFolder();
  return ImportRuns(program / "database", program / "report");
}

std::vector<ImportRunEntry> ImportRuns::Read() const {
  std::vector<ImportRunEntry> entries;
  // The registry of earlier versions comes first: its runs are older.
  if (!legacy_.empty() && legacy_ != file_) entries = ReadFile(legacy_);
  for (ImportRunEntry& e : ReadFile(file_)) entries.push_back(std::move(e));
  return entries;
}

void ImportRuns::Write(const std::vector<ImportRunEntry>& entries) const {
  std::string text;
  for (const ImportRunEntry& e : entries)
    text += e.id + '\t' + e.archive + '\t' + e.source + '\t' + std::to_string(e.generatorMark) + '\t' + e.continues +
            '\t' + e.report + '\t' + e.state + '\t' + e.print + '\t' + e.options + '\t' + e.journal + '\t' +
            std::to_string(e.imported) + '\t' + std::to_string(e.failed) + '\n';
  fs::CreatePrivateFolders(folder_);
  WriteThrough(file_, text);
}

std::optional<RecordedImport> ImportRuns::Find(const std::string& archive, const std::string& sourceKey,
                                               const std::string& sourcePrint) const {
  const std::vector<ImportRunEntry> all = Read();
  std::map<std::string, const ImportRunEntry*> byId;
  // Pointers into `all`, which lives until Find returns. A repeated id keeps its last entry.
  for (const ImportRunEntry& e : all) byId[e.id] = &e;
  const auto sameSource = [&](const ImportRunEntry& e) {
    // A source counts as the same when its resolved path is the same, or when a fingerprint was
    // recorded and matches. An empty print on either side never matches.
    return e.source == sourceKey || (!e.print.empty() && e.print == sourcePrint);
  };
  // Walks newest first, so the last matching run that was not cancelled is the one the import
  // continues from.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->archive != archive || !sameSource(*it) || it->state == ImportRunEntry::kCancelled) continue;
    RecordedImport import;
    // Follows the continues links back, inserting each run at the front so the runs come out
    // oldest first. An empty link, or one to an id not in the registry, ends the chain.
    for (const ImportRunEntry* e = &*it; e;) {
      import.runs.insert(import.runs.begin(), *e);
      const auto previous = byId.find(e->continues);
      e = e->continues.empty() || previous == byId.end() ? nullptr : previous->second;
    }
    return import;
  }
  return std::nullopt;
}

ImportRunEntry ImportRuns::Start(ImportRunEntry entry) {
  // Only the new registry is rewritten, but ids are checked against both files so an older run's
  // id is not reused. Example: if X is taken the run becomes X-2, and if that is taken too, X-3.
  std::vector<ImportRunEntry> entries = ReadFile(file_);
  const std::vector<ImportRunEntry> known = Read();
  const std::string base = entry.id;
  for (int n = 2;; ++n) {
    bool taken = false;
    for (const ImportRunEntry& e : known) taken = taken || e.id == entry.id;
    if (!taken) break;
    entry.id = base + "-" + std::to_string(n);
  }
  entry.state = ImportRunEntry::kRunning;
  entry.journal = fs::Utf8Path(JournalFor(entry.id));
  entries.push_back(entry);
  Write(entries);
  return entry;
}

void ImportRuns::SetState(const std::string& id, const std::string& state) {
  std::vector<ImportRunEntry> entries = ReadFile(file_);
  bool found = false;
  // Every entry with this id gets the new state.
  for (ImportRunEntry& e : entries)
    if (e.id == id) {
      e.state = state;
      found = true;
    }
  // A run of the older registry is marked in the new one.
  if (!found)
    for (ImportRunEntry e : Read())
      if (e.id == id) {
        e.state = state;
        entries.push_back(e);
      }
  Write(entries);
}

void ImportRuns::SetOutcome(const std::string& id, const std::string& state, std::int64_t imported,
                            std::int64_t failed) {
  // Unlike SetState, this updates only runs already in the new registry. An id found only in the
  // older file is left as it was, and the file is written back unchanged.
  std::vector<ImportRunEntry> entries = ReadFile(file_);
  for (ImportRunEntry& e : entries)
    if (e.id == id) {
      e.state = state;
      e.imported = imported;
      e.failed = failed;
    }
  Write(entries);
}

// For each run, the range runs from its generator mark plus one up to the mark of the next run
// recorded on the same archive, or up to `now` when none follows. Example: two runs with marks 100
// and 250 and now 300 give 101-250 and 251-300. A run after which the generator did not move gives
// no range.
std::vector<audit::CodeRange> ImportRuns::Ranges(const RecordedImport& import, std::int64_t now) const {
  const std::vector<ImportRunEntry> all = Read();
  std::vector<audit::CodeRange> ranges;
  for (const ImportRunEntry& run : import.runs) {
    std::int64_t end = now;
    bool after = false;
    for (const ImportRunEntry& e : all) {
      if (after && e.archive == run.archive) {
        end = e.generatorMark;
        break;
      }
      // This turns true only once the loop is past the run itself, so a run is never its own end.
      after = after || e.id == run.id;
    }
    if (end > run.generatorMark) ranges.push_back({run.generatorMark + 1, end});
  }
  return ranges;
}

// Only the digits of the id name the file. For example, the id "run7-2" gives
// "importazione-72.esiti".
std::filesystem::path ImportRuns::JournalFor(const std::string& id) const {
  std::string digits;
  for (const char c : id)
    if (c >= '0' && c <= '9') digits += c;
  return folder_ / ("importazione-" + digits + ".esiti");
}

// A remote archive becomes SERVER:PATH in upper case with backslashes. A local one becomes its
// absolute canonical path, or its host path when that cannot be resolved. A connection string that
// cannot be split stays as given.
std::string ArchiveIdentity(const std::string& connectionString) {
  ConnectionStringParts parts;
  try {
    parts = SplitConnectionString(connectionString);
  } catch (const std::exception&) {
    return connectionString;
  }
  if (!parts.server.empty()) {
    std::string path = parts.path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return AsciiUpper(parts.server) + ":" + AsciiUpper(path);
  }
  std::error_code ec;
  const std::filesystem::path host = fs::ToHostPath(parts.path);
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(host), ec);
  return fs::Utf8Path(ec ? host : canonical);
}

std::string SourceKey(const std::string& patientTable) {
  std::error_code ec;
  const std::filesystem::path host = fs::ToHostPath(patientTable);
  const std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(host), ec);
  return fs::Utf8Path(ec ? host : absolute);
}

// Reads the file in 64 KiB blocks, folding each block into the running fingerprint. It returns the
// size and the hash in hex, joined by '-'. A file that cannot be opened gives "".
std::string SourcePrint(const std::string& patientTable) {
  std::ifstream in(fs::ToHostPath(patientTable), std::ios::binary);
  if (!in) return "";
  std::uint64_t hash = kFingerprintStart, size = 0;
  char buffer[1 << 16];
  // The loop also takes the last, partial block: read fails there, but gcount is still positive.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    const std::streamsize n = in.gcount();
    hash = Fingerprint(std::string_view(buffer, static_cast<std::size_t>(n)), hash);
    size += static_cast<std::uint64_t>(n);
  }
  char text[48];
  std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(hash));
  return text;
}

// These keys are the ones OptionsMap, OptionsFromText and OptionsDifference read back, so a key
// renamed here must be renamed there too.
std::string OptionsText(const ImportOptions& o) {
  return "gestionale=" + std::to_string(o.profile) + ";euro=" + (o.convertLire ? "1" : "0") +
         ";immagini=" + (o.importImages ? "1" : "0") + ";lascia=" + (o.leaveImageFiles ? "1" : "0") +
         ";cartella-immagini=" + o.imagingFolder;
}

ImportOptions OptionsFromText(const std::string& text, const ImportOptions& otherwise) {
  // An empty text gives the defaults unchanged. Otherwise only the profile falls back to the
  // default when it is missing or not a number. A missing flag reads as false, and a missing
  // folder as empty.
  if (text.empty()) return otherwise;
  std::map<std::string, std::string> m = OptionsMap(text);
  ImportOptions o = otherwise;
  try {
    o.profile = std::stoi(m["gestionale"]);
  } catch (const std::exception&) {
  }
  o.convertLire = m["euro"] == "1";
  o.importImages = m["immagini"] == "1";
  o.leaveImageFiles = m["lascia"] == "1";
  o.imagingFolder = m["cartella-immagini"];
  return o;
}

std::string OptionsDifference(const std::string& before, const std::string& now) {
  if (before.empty()) return "";  // a run of an earlier version did not record them
  std::map<std::string, std::string> a = OptionsMap(before), b = OptionsMap(now);
  std::string text;
  const auto add = [&text](const std::string& what) { text += (text.empty() ? "" : "; ") + what; };
  if (a["gestionale"] != b["gestionale"])
    add("gestionale: allora " + ProfileCaption(a["gestionale"]) + ", ora " + ProfileCaption(b["gestionale"]));
  if (a["euro"] != b["euro"]) add("conversione da lire a euro (--euro): allora " + YesNo(a["euro"]) + ", ora " + YesNo(b["euro"]));
  if (a["immagini"] != b["immagini"])
    add("immagini importate: allora " + YesNo(a["immagini"]) + ", ora " + YesNo(b["immagini"]));
  if (a["lascia"] != b["lascia"])
    add("immagini lasciate dove sono (--lascia-immagini): allora " + YesNo(a["lascia"]) + ", ora " + YesNo(b["lascia"]));
  // The folder is compared without regard to case or surrounding blanks, so a change in those
  // alone is not reported.
  if (AsciiUpper(Trim(a["cartella-immagini"])) != AsciiUpper(Trim(b["cartella-immagini"])))
    add("cartella del programma delle immagini: allora \"" + a["cartella-immagini"] + "\", ora \"" +
        b["cartella-immagini"] + "\"");
  return text;
}

namespace {

constexpr const char* kPictureStorageKey = "salvataggio-immagini";
constexpr std::pair<audit::PictureStorage, const char*> kPictureStorageWords[] = {
    {audit::PictureStorage::Embedded, "incorporate"},
    {audit::PictureStorage::Copied, "copiate"},
    {audit::PictureStorage::LeftWhereTheyAre, "lasciate"}};

}  // namespace

// Appends the storage as one more key. A storage with no word in the table leaves the text as it
// is.
std::string WithPictureStorage(const std::string& options, audit::PictureStorage storage) {
  for (const auto& [kind, word] : kPictureStorageWords)
    if (kind == storage) return options + ";" + kPictureStorageKey + "=" + word;
  return options;
}

// Options without the key, or with a word not in the table, give nullopt.
std::optional<audit::PictureStorage> RecordedPictureStorage(const std::string& options) {
  const std::string word = OptionsMap(options)[kPictureStorageKey];
  for (const auto& [kind, w] : kPictureStorageWords)
    if (word == w) return kind;
  return std::nullopt;
}

// Reads COD_AN_GEN without moving it, since the increment is 0. It does so in a short
// read-committed transaction that fails at once instead of waiting on a lock. The value it returns
// is the generator mark that Ranges measures from.
std::int64_t PatientCodeMark(ib::TIBDatabase& archive) {
  ib::TIBTransaction tr;
  tr.DefaultDatabase = &archive;
  tr.Params = {"read_committed", "rec_version", "nowait"};
  ib::TIBDataSet ds;
  ds.Database = &archive;
  ds.Transaction = &tr;
  ds.SelectSQL = {"select gen_id(COD_AN_GEN, 0) from RDB$DATABASE"};
  ds.Open();
  const std::int64_t mark = ds.Fields(0).AsInteger();
  ds.Close();
  tr.Commit();
  return mark;
}

}  // namespace molvera
