#include "import/job/ImportRuns.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBTransaction.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace molvera {
namespace {

constexpr const char* kFileName = "importazioni.txt";

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
  return parts;
}

// The new contents reach the disk before they replace the old: a crash leaves one or the other.
void WriteThrough(const std::filesystem::path& file, const std::string& text) {
  const std::filesystem::path temporary = file.string() + ".nuovo";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  std::error_code ec;
  if (ok) std::filesystem::rename(temporary, file, ec);
  if (!ok || ec) {
    std::filesystem::remove(temporary, ec);
    throw Error("Impossibile scrivere il registro delle importazioni \"" + file.string() +
                "\": senza di esso l'importazione non si potrebbe riprendere");
  }
}

// The first column of every row of a select on the archive, as integers (null as 0), read in a
// read-committed transaction of its own so that it sees what is committed now.
std::vector<std::int64_t> ReadIntegers(ib::TIBDatabase& archive, const std::vector<std::string>& select) {
  ib::TIBTransaction tr;
  tr.DefaultDatabase = &archive;
  tr.Params = {"read_committed", "rec_version", "nowait"};
  ib::TIBDataSet ds;
  ds.Database = &archive;
  ds.Transaction = &tr;
  ds.SelectSQL = select;
  ds.Open();
  std::vector<std::int64_t> values;
  for (; !ds.Eof(); ds.Next()) values.push_back(ds.Fields(0).IsNull() ? 0 : ds.Fields(0).AsInteger());
  ds.Close();
  tr.Commit();
  return values;
}

// Patients of the archive with a code in (low, high], in code order: their source codes.
std::vector<std::int64_t> SourceCodesBetween(ib::TIBDatabase& archive, std::int64_t low,
                                             std::optional<std::int64_t> high) {
  return ReadIntegers(archive, {"select OLDCOD from ANAGRAFICA where CODICE_CLIENTE > " + std::to_string(low) +
                                    (high ? " and CODICE_CLIENTE <= " + std::to_string(*high) : std::string()),
                                "order by CODICE_CLIENTE"});
}

}  // namespace

ImportRuns::ImportRuns(std::filesystem::path folder) : file_(std::move(folder) / kFileName) {}

std::string ImportRuns::SourceKey(const std::string& patientTable) {
  std::error_code ec;
  const std::filesystem::path host = fs::ToHostPath(patientTable);
  const std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(host), ec);
  return (ec ? host : absolute).string();
}

std::vector<ImportRunEntry> ImportRuns::Read() const {
  std::vector<ImportRunEntry> entries;
  std::ifstream in(file_, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = Split(line);
    if (f.size() < 7) continue;
    ImportRunEntry e;
    e.id = f[0];
    e.archive = f[1];
    e.source = f[2];
    try {
      e.generatorMark = std::stoll(f[3]);
    } catch (const std::exception&) {
      continue;
    }
    e.continues = f[4];
    e.report = f[5];
    e.state = f[6];
    entries.push_back(std::move(e));
  }
  return entries;
}

void ImportRuns::Write(const std::vector<ImportRunEntry>& entries) const {
  std::string text;
  for (const ImportRunEntry& e : entries)
    text += e.id + '\t' + e.archive + '\t' + e.source + '\t' + std::to_string(e.generatorMark) + '\t' + e.continues +
            '\t' + e.report + '\t' + e.state + '\n';
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  WriteThrough(file_, text);
}

std::optional<ImportRunEntry> ImportRuns::Unfinished(const std::string& archive, const std::string& source) const {
  std::optional<ImportRunEntry> last;
  for (const ImportRunEntry& e : Read())
    if (e.archive == archive && e.source == SourceKey(source)) last = e;
  if (last && last->Finished()) return std::nullopt;
  return last;
}

ImportRunEntry ImportRuns::Start(ImportRunEntry entry) {
  std::vector<ImportRunEntry> entries = Read();
  const std::string base = entry.id;
  for (int n = 2;; ++n) {
    bool taken = false;
    for (const ImportRunEntry& e : entries) taken = taken || e.id == entry.id;
    if (!taken) break;
    entry.id = base + "-" + std::to_string(n);
  }
  entry.source = SourceKey(entry.source);
  entry.state = ImportRunEntry::kRunning;
  entries.push_back(entry);
  Write(entries);
  return entry;
}

void ImportRuns::SetState(const std::string& id, const std::string& state) {
  std::vector<ImportRunEntry> entries = Read();
  for (ImportRunEntry& e : entries)
    if (e.id == id) e.state = state;
  Write(entries);
}

std::int64_t PatientCodeMark(ib::TIBDatabase& archive) {
  return ReadIntegers(archive, {"select gen_id(COD_AN_GEN, 0) from RDB$DATABASE"}).at(0);
}

CommittedPatients CommittedByRun(const ImportRuns& runs, const ImportRunEntry& run, ib::TIBDatabase& archive,
                                 paradox::TTable& patients) {
  const std::vector<ImportRunEntry> all = runs.Read();
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < all.size(); ++i) index[all[i].id] = i;
  // The chain of runs that `run` ends, oldest first.
  std::vector<std::size_t> chain;
  for (std::string id = run.id; !id.empty() && index.count(id);) {
    chain.insert(chain.begin(), index[id]);
    id = all[index[id]].continues;
  }

  // The rows the walk takes: positive codes, in the table's order.
  paradox::TTable walk;
  walk.SetDatabaseName(patients.DatabaseName());
  walk.SetTableName(patients.TableName());
  walk.Open();
  std::vector<std::pair<std::size_t, std::int64_t>> rows;
  for (walk.First(); !walk.Eof(); walk.Next()) {
    const paradox::TField& code = walk.FieldByName("Codice Cliente");
    const std::int64_t c = code.IsNull() ? 0 : code.AsInteger();
    if (c > 0) rows.emplace_back(walk.CurrentRecord(), c);
  }

  CommittedPatients committed;
  for (const std::size_t r : chain) {
    // A run's patients lie above its mark and up to the next run's into the same archive.
    std::optional<std::int64_t> high;
    for (std::size_t later = r + 1; later < all.size() && !high; ++later)
      if (all[later].archive == all[r].archive) high = all[later].generatorMark;
    std::size_t at = 0;
    for (const std::int64_t code : SourceCodesBetween(archive, all[r].generatorMark, high)) {
      // This run walked the rows earlier runs had not committed, in order.
      for (std::size_t probe = at; probe < rows.size(); ++probe) {
        if (committed.rows.count(rows[probe].first) || rows[probe].second != code) continue;
        committed.rows.insert(rows[probe].first);
        at = probe + 1;
        break;
      }
    }
  }
  return committed;
}

}  // namespace molvera
