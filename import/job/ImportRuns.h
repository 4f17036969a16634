#pragma once
// The patient imports of an installation, recorded so that none runs twice by mistake and one
// that did not finish can be continued. An import is known by its archive (its identity, however
// its path is spelled) and by its source (the patient table's content, wherever it is copied, or
// its path); its runs are the lines of "importazioni.txt" in the installation's "database"
// folder, whatever folder the reports go to: when each started, the archive and the source, the
// options it ran with, the archive's patient-code generator before its first patient (every
// patient it commits gets a larger code), the run it continues, its report and its journal of
// what it said (audit/Claims.h), its state and, once it ends, how many patients it imported and
// how many it could not. The line is written before the first patient, its state when the run
// ends; a run that dies keeps "in corso".
//
// Which patients an import committed is read from the archive itself, never from a report: the
// patients whose codes its runs drew.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "access/firebird/IBDatabase.h"
#include "import/audit/ArchiveRows.h"
#include "import/audit/TransferRules.h"
#include "import/common/ImportRequest.h"

namespace molvera {

struct ImportRunEntry {
  std::string id;        // when it started, "YYYY-MM-DD HH:MM:SS", made unique
  std::string archive;   // ArchiveIdentity of the connection string
  std::string source;    // SourceKey of the patient table
  std::string print;     // SourcePrint of the patient table
  std::string options;   // OptionsText
  std::int64_t generatorMark = 0;
  std::string continues;  // the id of the run it resumed, or ""
  std::string report;
  std::string journal;
  std::string state;      // kRunning, kFinished, kStopped, kAtLimit, kFailed, kCancelled
  std::int64_t imported = 0, failed = 0;

  static constexpr const char* kRunning = "in corso";
  static constexpr const char* kFinished = "terminata";
  static constexpr const char* kStopped = "interrotta dall'utente";
  static constexpr const char* kAtLimit = "fermata al limite";
  static constexpr const char* kFailed = "interrotta da un errore";
  static constexpr const char* kCancelled = "annullata con --da-capo";
  bool Finished() const { return state == kFinished; }
};

// An import: its runs, the first one first.
struct RecordedImport {
  std::vector<ImportRunEntry> runs;
  const ImportRunEntry& First() const { return runs.front(); }
  const ImportRunEntry& Last() const { return runs.back(); }
  bool Finished() const { return Last().Finished(); }
  std::int64_t Failed() const { return Last().failed; }
  // The patients its runs imported together (a resumed run imports only those not in yet).
  std::int64_t Imported() const {
    std::int64_t all = 0;
    for (const ImportRunEntry& run : runs) all += run.imported;
    return all;
  }
};

class ImportRuns {
 public:
  // The registry in `folder` (the installation's "database"); `legacy`, when given, is an older
  // registry read as well (the report folder of earlier versions).
  explicit ImportRuns(std::filesystem::path folder, std::filesystem::path legacy = {});
  // The registry of the installation the program folder holds.
  static ImportRuns ForInstallation();

  std::vector<ImportRunEntry> Read() const;
  // The last import of `source` (SourceKey or SourcePrint) into `archive` (ArchiveIdentity) that
  // was not cancelled, with all its runs.
  std::optional<RecordedImport> Find(const std::string& archive, const std::string& sourceKey,
                                     const std::string& sourcePrint) const;
  // Records a new run ("in corso"), its id made unique; written through before it returns.
  ImportRunEntry Start(ImportRunEntry entry);
  void SetState(const std::string& id, const std::string& state);
  void SetOutcome(const std::string& id, const std::string& state, std::int64_t imported, std::int64_t failed);

  // The codes the import's runs drew in the archive, each run from its mark to the next run's
  // into the same archive (to `now`, the generator's value, for the last).
  std::vector<audit::CodeRange> Ranges(const RecordedImport& import, std::int64_t now) const;

  const std::filesystem::path& Folder() const { return folder_; }
  // Where a run's journal goes.
  std::filesystem::path JournalFor(const std::string& id) const;

 private:
  void Write(const std::vector<ImportRunEntry>& entries) const;
  std::filesystem::path folder_, file_, legacy_;
};

// The archive as a connection string names it, the same for every spelling of its path: a local
// file by its absolute path with "." and ".." and links resolved; a server's by the server's name
// and the path in lower case.
std::string ArchiveIdentity(const std::string& connectionString);
// The patient table by its absolute host path.
std::string SourceKey(const std::string& patientTable);
// The patient table by its content: a copy in another folder has the same print.
std::string SourcePrint(const std::string& patientTable);
// The options an import runs with, as one line (and back, for saying what differs).
std::string OptionsText(const ImportOptions& options);
// The options of a line written by OptionsText (`otherwise` where it says nothing).
ImportOptions OptionsFromText(const std::string& text, const ImportOptions& otherwise);
// What differs between two options lines, in Italian ("" when nothing).
std::string OptionsDifference(const std::string& before, const std::string& now);
// An options line with how the run kept the pictures (embedded, copied, left where they are),
// which Molvera's settings decide and may change later; and that way read back from the line,
// none when a run of an earlier version did not record it.
std::string WithPictureStorage(const std::string& options, audit::PictureStorage storage);
std::optional<audit::PictureStorage> RecordedPictureStorage(const std::string& options);

// The value of the archive's patient-code generator now (no code is drawn).
std::int64_t PatientCodeMark(ib::TIBDatabase& archive);

}  // namespace molvera
