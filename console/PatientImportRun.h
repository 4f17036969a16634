#pragma once
// One run of the patient import as the window starts it. It is made on the window's thread (the
// options are taken from the controls, the import report is created), executed on a thread of
// its own, and read again on the window's thread once Execute has returned. While Execute runs
// the target connections, the source datasets, `ps` and the two alias tables belong to it alone:
// the window must not touch them until then.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "alias/TAlias.h"
#include "console/ConsoleControls.h"
#include "import/walk/ImportContext.h"
#include "import/common/ImportObserver.h"
#include "import/common/ObserverList.h"
#include "import/report/ImportReport.h"
#include "import/job/PatientImportJob.h"
#include "import/rules/PrezziStruct.h"
#include "import/source/SourceDataSets.h"
#include "target/dbNameUtils.h"

namespace molvera {

// What the window hears while the import runs; both are called on the import's thread.
struct PatientImportProgress {
  std::function<void(const std::string& status)> patientStarted;  // the text for LabelStato
  std::function<void(std::int64_t done, std::int64_t total)> patientsDone;
};

// What the patient tab asks of an import (or of the check before it) of `sourceFile`: the
// archive of ComboBoxFile, the options of ComboBoxGest, CBEuro, CBImg, CBImgOpz1 and
// cxButtonEdit1, the program folder and its report folder.
ImportRequest PatientImportRequest(const ConsoleControls& controls, const std::string& sourceFile);

// LabelStato's text for the current patient: the first column's text, a blank and the second
// column's text, or the first column alone when the second is null.
std::string PatientStatusText(paradox::TSourceDataSet& patients);

class PatientImportRun {
 public:
  // Runs `request` (PatientImportRequest) on the window's objects and creates the import report in
  // request.reportFolder (raises Error when it cannot). `watcher` (may be null) is told every
  // event too, on the import's thread.
  PatientImportRun(TargetConnections& target, SourceDataSets& source, TPrezziStruct& ps, TAlias& Alias,
                   TAlias& AliasFoto, const ImportRequest& request, PatientImportProgress progress = {},
                   ImportObserver* watcher = nullptr);
  ~PatientImportRun();
  PatientImportRun(const PatientImportRun&) = delete;
  PatientImportRun& operator=(const PatientImportRun&) = delete;

  // Connects the archive and imports. Never raises: an error that ends the import is kept in
  // Failure() and written into the report.
  void Execute();

  // Before Execute: what to do when the last import of the file into the archive did not finish.
  void SetPreviousRun(PreviousRun previousRun) { previousRun_ = previousRun; }

  // Any thread: the import ends before the next patient.
  void RequestStop() { stopRequested_ = true; }
  bool StopRequested() const { return stopRequested_; }

  int Archive() const { return request_.archive; }
  const ImportOptions& Options() const { return request_.options; }
  const std::filesystem::path& Report() const;
  // What of the report could not be written (a full disk), empty when it is whole.
  const std::string& ReportProblem() const;

  // After Execute.
  const ImportCounts& Counts() const { return counts_; }
  const Reconciliation& ReconciliationResult() const { return reconciliation_; }
  // The warnings of the source tables found damaged and read as far as their blocks go.
  const std::vector<std::string>& DamagedTables() const { return damagedTables_; }
  std::int64_t Total() const { return total_; }  // patients the walk was to visit
  // Stopped on request before the last patient.
  bool Interrupted() const { return stopRequested_ && !failure_ && counts_.patientsSeen < total_; }
  // Everything moved: the reconciliation found nothing different or left behind, no source table
  // was read short and the report is whole.
  bool Complete() const;
  const std::optional<std::string>& Failure() const { return failure_; }

 private:
  class Progress;

  TargetConnections& target_;
  SourceDataSets& source_;
  TPrezziStruct& ps_;
  TAlias& Alias_;
  TAlias& AliasFoto_;
  ImportRequest request_;
  std::unique_ptr<Progress> progress_;
  std::unique_ptr<ImportReport> report_;
  ObserverList events_;  // the report, the progress and the watcher
  std::atomic<bool> stopRequested_{false};

  PreviousRun previousRun_ = PreviousRun::MustHaveFinished;
  ImportCounts counts_{};
  Reconciliation reconciliation_{};
  std::vector<std::string> damagedTables_;
  std::int64_t total_ = 0;
  std::optional<std::string> failure_;
};

// The detail of "Conversione terminata": whether the import was interrupted, the patients
// imported, skipped and failed, the folders, rows, movements and images, and the report's path.
std::string PatientImportDetail(const PatientImportRun& run);

}  // namespace molvera
