#pragma once
// The patient imports run from this program folder, so one that did not finish (stopped by the
// user, stopped at a limit, killed, crashed, ended by an error) can be found and continued. Each
// run is a line of "importazioni.txt" in the report folder: when it started, the archive and the
// source table, the archive's patient-code generator before its first patient (every patient it
// commits gets a larger code), the run it continues, its report and its state. The line is
// written before the first patient and its state when the run ends; a run that dies keeps
// "in corso".
//
// Which patients a run committed is read from the archive itself, never from the report (a run
// killed between two commits may have reported what it never committed): the patients above its
// generator mark (and below the next run's), matched in code order against the rows its walk
// took, so a source code that appears twice is told apart and nobody is skipped who was not
// committed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "access/firebird/IBDatabase.h"
#include "access/paradox/Table.h"

namespace molvera {

struct ImportRunEntry {
  std::string id;       // when it started, "YYYY-MM-DD HH:MM:SS", made unique
  std::string archive;  // the archive's connection string
  std::string source;   // the patient table, as a host path
  std::int64_t generatorMark = 0;
  std::string continues;  // the id of the run it resumed, or ""
  std::string report;
  std::string state;    // kRunning, kFinished, kStopped, kAtLimit, kFailed

  static constexpr const char* kRunning = "in corso";
  static constexpr const char* kFinished = "terminata";
  static constexpr const char* kStopped = "interrotta dall'utente";
  static constexpr const char* kAtLimit = "fermata al limite";
  static constexpr const char* kFailed = "interrotta da un errore";
  bool Finished() const { return state == kFinished; }
};

class ImportRuns {
 public:
  // The registry in `folder` (the program folder's "report").
  explicit ImportRuns(std::filesystem::path folder);

  std::vector<ImportRunEntry> Read() const;
  // The last run into `archive` from `source`, when it did not finish.
  std::optional<ImportRunEntry> Unfinished(const std::string& archive, const std::string& source) const;
  // Records a new run ("in corso"), its id made unique; written through before it returns.
  ImportRunEntry Start(ImportRunEntry entry);
  void SetState(const std::string& id, const std::string& state);

  // The source table as the registry names it: its host path, made absolute.
  static std::string SourceKey(const std::string& patientTable);

 private:
  void Write(const std::vector<ImportRunEntry>& entries) const;
  std::filesystem::path file_;
};

// The value of the archive's patient-code generator now (no code is drawn).
std::int64_t PatientCodeMark(ib::TIBDatabase& archive);

// What an unfinished run (and the runs it continued) committed: the rows of `patients` (filtered
// to positive codes, in walk order) they took into `archive`, as record numbers of the table.
struct CommittedPatients {
  std::set<std::size_t> rows;
  std::int64_t count() const { return static_cast<std::int64_t>(rows.size()); }
};
CommittedPatients CommittedByRun(const ImportRuns& runs, const ImportRunEntry& run, ib::TIBDatabase& archive,
                                 paradox::TTable& patients);

}  // namespace molvera
