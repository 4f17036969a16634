/*
 * Implements the two observers of import events. ImportClaims keeps, for each patient key, the
 * last outcome and the rows and values left out. ClaimsJournal writes the same events as
 * tab-separated lines, which ImportClaims::ReadJournal feeds back through Apply into the same
 * handlers. Patients are keyed by code plus a fingerprint of the name, and each public entry point
 * takes the mutex before touching the map. Row reasons are queues, taken one per TakeRowReason
 * call, while a value keeps one reason per table, column and folder, with the last one said kept.
 */
#include "import/audit/Claims.h"

#include <fstream>
#include <sstream>

#include "platform/Text.h"

namespace molvera::audit {
namespace {

// The journal's events, one word each.
constexpr const char* kWalked = "letto";
constexpr const char* kImported = "importato";
constexpr const char* kSkipped = "saltato";
constexpr const char* kFailed = "non importato";
constexpr const char* kRow = "riga";
// ColumnDropped and ValueDamaged both write this word, so a journal read back cannot tell them
// apart and both replay as ColumnDropped.
constexpr const char* kValue = "valore";

// Tabs and line breaks inside a field become spaces, because the journal splits fields on tabs and
// events on newlines; a raw tab would shift every later field.
std::string Cell(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

// The table (and column) are upper-cased so lookups ignore their case. The folder text stays as
// given, so "07" and "7" are different keys.
std::string RowKey(const std::string& table, const std::string& folder) { return AsciiUpper(table) + "|" + folder; }
std::string ValueKey(const std::string& table, const std::string& column, const std::string& folder) {
  return AsciiUpper(table) + "|" + AsciiUpper(column) + "|" + folder;
}

}  // namespace

// XORs the code's hash with the name fingerprint multiplied by a fixed odd constant, which spreads
// the fingerprint's bits.
std::size_t ImportClaims::KeyHash::operator()(const Key& k) const {
  return std::hash<std::string>()(k.code) ^ static_cast<std::size_t>(k.name * 0x9E3779B97F4A7C15ull);
}

ImportClaims::Key ImportClaims::KeyOf(const std::string& code, const std::string& name) {
  return Key{code, Fingerprint(name)};
}

// Takes no lock; callers already hold the mutex.
const ImportClaims::Said* ImportClaims::Find(const std::string& code, const std::string& name) const {
  const auto it = said_.find(KeyOf(code, name));
  return it == said_.end() ? nullptr : &it->second;
}

// Creates the patient's entry and its LeftOut on first use; callers hold the mutex.
ImportClaims::LeftOut& ImportClaims::LeftOutOf(const std::string& code, const std::string& name) {
  Said& s = At(code, name);
  if (!s.leftOut) s.leftOut = std::make_unique<LeftOut>();
  return *s.leftOut;
}

// Returns a copy, so the caller keeps it after the lock is released.
std::optional<ImportClaims::Patient> ImportClaims::Of(const std::string& code, const std::string& name) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const Said* s = Find(code, name);
  return s ? std::optional<Patient>(s->patient) : std::nullopt;
}

std::string ImportClaims::TakeRowReason(const std::string& code, const std::string& name, const std::string& table,
                                        const std::string& folder) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = said_.find(KeyOf(code, name));
  if (it == said_.end() || !it->second.leftOut) return "";
  auto& said = it->second.leftOut->rows;
  auto rows = said.find(RowKey(table, folder));
  if (rows == said.end() || rows->second.empty()) {
    // Image rows are said with the source's folder, which the archive holds one less.
    if (AsciiUpper(table) != "IMMAGINI") return "";
    // Takes the last IMMAGINI key in map order that still has reasons. With IMMAGINI|3 and
    // IMMAGINI|4 both waiting, 4's queue answers first.
    for (auto r = said.begin(); r != said.end(); ++r)
      if (r->first.rfind("IMMAGINI|", 0) == 0 && !r->second.empty()) rows = r;
    if (rows == said.end() || rows->second.empty()) return "";
  }
  // Reasons come out first in, first out, and each one taken is removed.
  std::string reason = rows->second.front();
  rows->second.erase(rows->second.begin());
  return reason;
}

std::string ImportClaims::ValueReason(const std::string& code, const std::string& name, const std::string& table,
                                      const std::string& column, const std::string& folder) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const Said* s = Find(code, name);
  if (!s || !s->leftOut) return "";
  const auto& values = s->leftOut->values;
  const auto exact = values.find(ValueKey(table, column, folder));
  if (exact != values.end()) return exact->second;
  // For images, or when no folder is given, any folder's reason for that table and column answers;
  // the first matching key in sorted order wins.
  if (AsciiUpper(table) == "IMMAGINI" || folder.empty()) {
    const std::string prefix = AsciiUpper(table) + "|" + AsciiUpper(column) + "|";
    for (const auto& [key, reason] : values)
      if (key.rfind(prefix, 0) == 0) return reason;
  }
  return "";
}

void ImportClaims::PatientStarted(const SourcePatient& p) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Starting again resets the outcome but keeps any rows and values already reported as left out.
  Said& s = At(p.code, p.name);
  // A patient walked again (a resumed import) starts over.
  s.patient = Patient{Outcome::Walked, ""};
}
void ImportClaims::PatientImported(const SourcePatient& p, std::int32_t) {
  const std::lock_guard<std::mutex> lock(mutex_);
  At(p.code, p.name).patient = Patient{Outcome::Imported, ""};
}
void ImportClaims::PatientSkipped(const SourcePatient& p, const std::string& reason) {
  const std::lock_guard<std::mutex> lock(mutex_);
  At(p.code, p.name).patient = Patient{Outcome::Skipped, reason};
}
void ImportClaims::PatientFailed(const SourcePatient& p, const std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Said& s = At(p.code, p.name);
  s.patient = Patient{Outcome::Failed, error};
  s.leftOut.reset();  // nothing of it stays
}
void ImportClaims::RowDropped(const SourcePatient& p, const std::string& table, const std::string& folder,
                              const std::string& reason) {
  const std::lock_guard<std::mutex> lock(mutex_);
  LeftOutOf(p.code, p.name).rows[RowKey(table, folder)].push_back(reason);
}
void ImportClaims::ColumnDropped(const SourcePatient& p, const std::string& table, const std::string& column,
                                 const std::string& folder, const std::string& reason) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Assignment replaces an earlier reason for the same table, column and folder.
  LeftOutOf(p.code, p.name).values[ValueKey(table, column, folder)] = reason;
}
void ImportClaims::ValueDamaged(const SourcePatient& p, const std::string& table, const std::string& column,
                                const std::string& folder, const std::string& reason) {
  const std::lock_guard<std::mutex> lock(mutex_);
  LeftOutOf(p.code, p.name).values[ValueKey(table, column, folder)] = reason;
}

// Lines with fewer than three fields (event, code, name) and unknown event words are ignored, and
// missing trailing fields read as empty. Replaying through the public handlers makes a journal
// fill the claims the way live events do.
void ImportClaims::Apply(const std::vector<std::string>& f) {
  if (f.size() < 3) return;
  const SourcePatient p{f[1], f[2], -1};
  const auto at = [&f](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
  if (f[0] == kWalked) PatientStarted(p);
  else if (f[0] == kImported) PatientImported(p, 0);
  else if (f[0] == kSkipped) PatientSkipped(p, at(3));
  else if (f[0] == kFailed) PatientFailed(p, at(3));
  else if (f[0] == kRow) RowDropped(p, at(3), at(4), at(5));
  else if (f[0] == kValue) ColumnDropped(p, at(3), at(4), at(5), at(6));
}

// A file that cannot be opened yields no lines, so nothing is added. Empty fields between tabs
// keep their place, but a trailing empty field is dropped and then read as empty by Apply.
void ImportClaims::ReadJournal(const std::filesystem::path& journal) {
  std::ifstream in(journal, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    Apply(fields);
  }
}

// The journal holds no room ahead: on a full disk the import's own report keeps the room there is.
ClaimsJournal::ClaimsJournal(const std::filesystem::path& file) : file_(std::make_unique<LineFile>(file, false)) {}

ClaimsJournal::~ClaimsJournal() { file_->Finish(""); }

// The fields are joined with tabs after Cell, and the whole line is built before a single Write.
void ClaimsJournal::Line(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + Cell(f);
  file_->Write(line + '\n');
}

void ClaimsJournal::PatientStarted(const SourcePatient& p) { Line({kWalked, p.code, p.name}); }
// The new code is written as a fourth field, but Apply does not use it on replay.
void ClaimsJournal::PatientImported(const SourcePatient& p, std::int32_t newCode) {
  Line({kImported, p.code, p.name, std::to_string(newCode)});
}
void ClaimsJournal::PatientSkipped(const SourcePatient& p, const std::string& reason) {
  Line({kSkipped, p.code, p.name, reason});
}
void ClaimsJournal::PatientFailed(const SourcePatient& p, const std::string& error) {
  Line({kFailed, p.code, p.name, error});
}
void ClaimsJournal::RowDropped(const SourcePatient& p, const std::string& table, const std::string& folder,
                               const std::string& reason) {
  Line({kRow, p.code, p.name, table, folder, reason});
}
void ClaimsJournal::ColumnDropped(const SourcePatient& p, const std::string& table, const std::string& column,
                                  const std::string& folder, const std::string& reason) {
  Line({kValue, p.code, p.name, table, column, folder, reason});
}
void ClaimsJournal::ValueDamaged(const SourcePatient& p, const std::string& table, const std::string& column,
                                 const std::string& folder, const std::string& reason) {
  Line({kValue, p.code, p.name, table, column, folder, reason});
}

}  // namespace molvera::audit
