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

// What happens when the last import of the same file into the same archive did not finish.
enum class PreviousRun {
  MustHaveFinished,  // the import refuses to start, naming both ways on
  Resume,            // its committed patients are passed by; nothing to resume is an error
  Ignore,            // every patient is imported again, as a first import would
};

// How a run is driven beyond what it is asked to do, and where it is recorded.
struct ImportRunControl {
  const std::atomic<bool>* stopRequested = nullptr;  // set from any thread: ends the walk between patients
  std::int64_t limit = 0;                             // at most this many patients (0: all)
  PreviousRun previousRun = PreviousRun::MustHaveFinished;
  // Where the registry of runs (ImportRuns) is kept, and the run's report; an empty folder keeps
  // no registry, so nothing is refused or resumed.
  std::filesystem::path runsFolder;
  std::string report;
};

// What a run did: its counts, the reconciliation of the target with the source, and, for a run
// that resumed another, which one and how many patients it passed by as already imported.
struct ImportRunOutcome {
  ImportCounts counts;
  Reconciliation reconciliation;
  WalkEnd end = WalkEnd::Complete;
  std::string resumed;  // the id of the run continued, or ""
  std::int64_t alreadyImported = 0;
  std::vector<std::string> damagedTables;  // the warnings of the source tables read short
};

// The import on objects already prepared (start-up done, source bound to request.sourceFile):
// connects request.archive, records the run (control.runsFolder), runs RunPatientImport with
// request.options and request.groups, telling `observer`, then reconciles the patients it
// imported with the source (told to `observer` too; a reconciliation that cannot run is a
// notice). Raises what RunPatientImport raises, and Error when the last run of the file into the
// archive did not finish and control.previousRun does not say what to do (or says Resume and
// there is none).
ImportRunOutcome ImportPatients(TargetConnections& target, SourceDataSets& source, TPrezziStruct& ps, TAlias& Alias,
                                TAlias& AliasFoto, const ImportRequest& request, ImportObserver& observer,
                                const ImportRunControl& control = {});

// The last run of `sourceFile` into `archive` (1 or 2) recorded in `runsFolder` when it did not
// finish, with the number of patients it (and the runs it continued) committed, counted in the
// archive. Connects IBDbPaz to the archive and leaves it connected.
struct UnfinishedImport {
  ImportRunEntry run;
  std::int64_t committed = 0;
};
std::optional<UnfinishedImport> FindUnfinishedImport(TargetConnections& target, SourceDataSets& source,
                                                     int archive, const std::filesystem::path& runsFolder);

// The run's own outcome, and what the job adds around it.
struct PatientImportOutcome : ImportRunOutcome {
  bool imagePass = false;  // the source had an image table and images were asked for
  bool interrupted = false;  // stopped on request before its last patient
  std::filesystem::path report;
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
