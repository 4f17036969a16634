#pragma once
// The patient import as one job, what the window's "Avvia l'importazione" does once the user has
// confirmed, without dialogs: the headless command runs it whole, the window runs the part that
// works on its own objects.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "alias/TAlias.h"
#include "import/walk/ImportContext.h"
#include "import/common/ImportObserver.h"
#include "import/job/ImportRuns.h"
#include "import/walk/PatientImport.h"
#include "import/rules/PrezziStruct.h"
#include "import/source/SourceDataSets.h"
#include "target/dbNameUtils.h"

namespace molvera {

// Points IBDbPaz at archive 1 (file1) or 2 (file2) and connects it; other archive numbers raise.
void ConnectPatientArchive(TargetConnections& target, int archive);

// What to do about an earlier import of the same source into the same archive (ImportRuns.h).
enum class PreviousRun {
  // None may stand in the way: an unfinished one is refused naming --riprendi and --da-capo, a
  // finished one naming --reimporta, and so is an archive that already holds the source's
  // patients (same old code, surname and name) without a record of how they came.
  MustHaveFinished,
  // Continues the last one, finished or not, with exactly its options: every patient it took is
  // passed by (matched by source code and name), the others (not reached, or failed) are
  // imported. Refused when there is none, nothing is left, the options differ, or the source
  // changed under its patients.
  Resume,
  // Removes what an unfinished one committed (its patients with all their rows and the picture
  // files copied for them), then imports every patient. Refused for a finished one.
  Restart,
  // Imports every patient again, as new patients, whatever came before.
  Reimport,
};

// How a run is driven beyond what it is asked to do, and where it is recorded.
struct ImportRunControl {
  const std::atomic<bool>* stopRequested = nullptr;  // set from any thread: ends the walk between patients
  std::int64_t limit = 0;                             // at most this many patients (0: all)
  PreviousRun previousRun = PreviousRun::MustHaveFinished;
  // Where the registry of runs (ImportRuns) is kept (the installation's "database" folder), and
  // the run's report; an empty folder keeps no registry, so nothing is refused or resumed.
  std::filesystem::path runsFolder;
  std::string report;
  // Whether the import is reconciled (beside the walk); only the benchmark, timing the import
  // alone, turns it off.
  bool reconcile = true;
};

// What a run did: its counts, the reconciliation of the whole import with the source, and, for
// a run that resumed another, which one and how many patients it passed by as already imported;
// for a run that started again, how many patients of the unfinished one it removed first.
struct ImportRunOutcome {
  ImportCounts counts;
  Reconciliation reconciliation;
  WalkEnd end = WalkEnd::Complete;
  std::string resumed;  // the id of the run continued, or ""
  std::int64_t alreadyImported = 0;
  std::int64_t removed = 0;
  std::vector<std::string> damagedTables;  // the warnings of the source tables read short
  // Nothing was left behind: every patient moved whole, nothing differs, no table was read short.
  bool Complete() const;
};

// The import on objects already prepared (start-up done, source bound to request.sourceFile):
// connects request.archive, deals with an earlier import (control.previousRun), records the run
// (control.runsFolder), runs RunPatientImport with request.options and request.groups, telling
// `observer`, then reconciles the whole import (every run of it) with the source (told to
// `observer` too; a reconciliation that cannot run is a notice). Raises what RunPatientImport
// raises, and Error when the earlier import stands in the way (the message says what to do).
ImportRunOutcome ImportPatients(TargetConnections& target, SourceDataSets& source, TPrezziStruct& ps, TAlias& Alias,
                                TAlias& AliasFoto, const ImportRequest& request, ImportObserver& observer,
                                const ImportRunControl& control = {});

// The last import of the source bound in `source` into request.archive recorded in `runsFolder`,
// with the number of its patients in the archive. Connects IBDbPaz to the archive and leaves it
// connected.
struct EarlierImport {
  RecordedImport import;
  std::int64_t committed = 0;
};
std::optional<EarlierImport> FindEarlierImport(TargetConnections& target, SourceDataSets& source,
                                               const ImportRequest& request, const std::filesystem::path& runsFolder);

// How many patients of the source bound in `source` the archive (connected) already holds, with
// the same old code, surname and name, whatever import brought them.
std::int64_t PatientsOfSourceInArchive(TargetConnections& target, SourceDataSets& source);

// The reconciliation of the last recorded import of request.sourceFile into request.archive, at
// any time after it: every run of it against the source, told to `observer` with a report of
// its own in the report folder. Raises Error when there is none or the archive cannot be read.
struct ReconcileOutcome {
  Reconciliation reconciliation;
  RecordedImport import;
  std::filesystem::path report;
};
ReconcileOutcome ReconcileImport(const ImportRequest& request, ImportObserver* progress);

// The run's own outcome, and what the job adds around it.
struct PatientImportOutcome : ImportRunOutcome {
  bool imagePass = false;  // the source had an image table and images were asked for
  bool interrupted = false;  // stopped on request before its last patient
  std::filesystem::path report;
  std::filesystem::path htmlReport;    // the report for the practice (PracticeReport.h); empty if not written
  std::filesystem::path attentionCsv;  // the items to see to, for a spreadsheet
  std::string reportProblem;  // what of the report could not be written (ImportReport::WriteProblem)
};

// Sets the program folder, reads the target configuration, binds the source, connects the
// archive and imports, writing the import report (the run is recorded beside it; `control`'s
// runsFolder and report are its own) and telling `progress` (may be null) every event. Images
// move when the request asks for them and the source has an image table. Raises Error when the
// job cannot run or ends early; the report, once created, names the error (its path is in the
// message).
PatientImportOutcome RunPatientImportJob(const ImportRequest& request, ImportObserver* progress,
                                         ImportRunControl control = {});

}  // namespace molvera
