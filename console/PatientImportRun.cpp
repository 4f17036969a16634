/*
 * Builds the import request from the controls, runs one patient import and turns its results into
 * the closing detail text. The constructor registers the report, the progress observer and the
 * watcher with events_, so each import event reaches all of them. Execute hands the stop flag and
 * the previous-run choice to ImportPatients and keeps either the outcome or the failure text.
 * PatientImportDetail reads those results only after Execute has returned.
 */
#include "console/PatientImportRun.h"

#include <exception>

#include "import/job/PatientImportJob.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"

namespace molvera {

ImportRequest PatientImportRequest(const ConsoleControls& controls, const std::string& sourceFile) {
  ImportRequest request;
  request.programFolder = ProgramFolder();
  request.sourceFile = sourceFile;
  // ComboBoxFile position 0 selects archive 1, and any other position selects archive 2.
  request.archive = controls.ComboBoxFile == 0 ? 1 : 2;
  request.options.profile = controls.ComboBoxGest;
  request.options.convertLire = controls.CBEuro;
  request.options.importImages = controls.CBImgChecked;
  request.options.leaveImageFiles = controls.CBImgOpz1;
  request.options.imagingFolder = controls.cxButtonEdit1;
  request.reportFolder = ImportReport::DefaultFolder();
  return request;
}

std::string PatientStatusText(paradox::TSourceDataSet& patients) {
  // A dataset with no columns gives an empty status. The second column is added only when it
  // exists and is not null: for example, "12" and "X" give "12 X".
  if (patients.FieldCount() == 0) return "";
  std::string text = patients.Fields(0).AsString();
  if (patients.FieldCount() > 1 && !patients.Fields(1).IsNull()) text += " " + patients.Fields(1).AsString();
  return text;
}

// Turns the import's events into the window's status line and progress. Lives on the import's
// thread while it runs.
class PatientImportRun::Progress : public QuietObserver {
 public:
  Progress(paradox::TSourceDataSet& patients, PatientImportProgress progress)
      : patients_(patients), progress_(std::move(progress)) {}

  // Set by ImportStarted; Execute copies it into total_ once the run ends.
  std::int64_t total = 0;

  void ImportStarted(std::int64_t count) override {
    total = count;
    // Both counters restart, and the bar is told 0 of total, so it begins empty.
    started_ = done_ = 0;
    if (progress_.patientsDone) progress_.patientsDone(0, total);
  }
  void PatientStarted(const SourcePatient& patient) override {
    ++started_;
    if (!progress_.patientStarted) return;
    std::string status;
    // Reading the current source row can raise; the patient's code and name are then used instead.
    try {
      status = PatientStatusText(patients_);
    } catch (const std::exception&) {
      status = patient.code + " " + patient.name;
    }
    progress_.patientStarted(status);
  }
  // The bar moves as each patient is written; its group's commit comes later.
  void PatientWritten(const SourcePatient&) override { Done(); }
  void PatientSkipped(const SourcePatient&, const std::string&) override { Done(); }
  void PatientFailed(const SourcePatient&, const std::string&) override { Done(); }

 private:
  // A patient whose group could not be committed fails after it was counted as written.
  void Done() {
    // Keeps done_ from passing started_. A patient counted as written that later fails at commit
    // calls Done twice, and the second call is dropped: with 5 started and 5 done, a late failure
    // leaves done at 5.
    if (done_ >= started_) return;
    ++done_;
    if (progress_.patientsDone) progress_.patientsDone(done_, total);
  }

  paradox::TSourceDataSet& patients_;
  PatientImportProgress progress_;
  std::int64_t started_ = 0, done_ = 0;
};

PatientImportRun::PatientImportRun(TargetConnections& target, SourceDataSets& source, TPrezziStruct& ps,
                                   TAlias& Alias, TAlias& AliasFoto, const ImportRequest& request,
                                   PatientImportProgress progress, ImportObserver* watcher)
    : target_(target), source_(source), ps_(ps), Alias_(Alias), AliasFoto_(AliasFoto), request_(request) {
  // The status text is read from source.TableAN.
  progress_ = std::make_unique<Progress>(source.TableAN, std::move(progress));
  // The report is created here, on the window's thread, so an error creating it raises from the
  // constructor rather than from Execute.
  report_ = std::make_unique<ImportReport>(request_.reportFolder, "importazione", ImportHeading(request_, 0, false));
  for (ImportObserver* o : {static_cast<ImportObserver*>(report_.get()), static_cast<ImportObserver*>(progress_.get()), watcher})
    events_.Add(o);
}

PatientImportRun::~PatientImportRun() = default;

bool PatientImportRun::Complete() const {
  return !failure_ && reconciliation_.Clean() && damagedTables_.empty() && ReportProblem().empty();
}

const std::filesystem::path& PatientImportRun::Report() const { return report_->Path(); }

const std::string& PatientImportRun::ReportProblem() const { return report_->WriteProblem(); }

void PatientImportRun::Execute() {
  try {
    // The stop flag is passed by address, so a RequestStop from another thread is seen while the
    // walk runs.
    const ImportRunOutcome outcome =
        ImportPatients(target_, source_, ps_, Alias_, AliasFoto_, request_, events_,
                       ImportRunControl{&stopRequested_, 0, previousRun_, ImportRuns::ForInstallation().Folder(),
                                        fs::Utf8Path(report_->Path())});
    counts_ = outcome.counts;
    reconciliation_ = outcome.reconciliation;
    damagedTables_ = outcome.damagedTables;
  } catch (const std::exception& e) {
    // An exception with an empty message still records a failure, so Failure() is set whenever the
    // import raised.
    failure_ = e.what();
    if (failure_->empty()) failure_ = "Errore imprevisto";
  } catch (...) {
    failure_ = "Errore imprevisto";
  }
  // The interruption note is written before Close, and Close runs on failure as well as on
  // success.
  if (failure_) report_->Interrupted(*failure_);
  pages_ = report_->Close();
  total_ = progress_->total;
}

std::string PatientImportDetail(const PatientImportRun& run) {
  const ImportCounts& c = run.Counts();
  const auto n = [](std::int64_t value) { return std::to_string(value); };
  std::string detail;
  if (run.Interrupted())
    detail += "Importazione interrotta dopo " + n(c.patientsSeen) + " pazienti su " + n(run.Total()) + ".\n";
  detail += "Pazienti importati in Archivio " + n(run.Archive()) + ": " + n(c.patientsImported) + " su " +
            n(run.Total()) + "\n";
  if (c.patientsSkipped > 0) detail += "Pazienti saltati (cognome vuoto): " + n(c.patientsSkipped) + "\n";
  if (c.patientsFailed > 0) detail += "Pazienti non importati (errore): " + n(c.patientsFailed) + "\n";
  detail += "Cartelle: " + n(c.foldersImported) + ", righe cliniche: " + n(c.clinicalRowsImported) +
            ", movimenti contabili: " + n(c.movementsImported) + ", immagini: " + n(c.imagesImported) + "\n";
  // Only the lines with a nonzero value appear.
  for (const CountLine& line : LeftOutCountLines(c))
    if (line.value) detail += std::string(line.label) + ": " + n(line.value) + "\n";
  for (const std::string& warning : run.DamagedTables()) detail += "Attenzione: " + warning + "\n";
  const Reconciliation& r = run.ReconciliationResult();
  // The reconciliation figures appear only when it was done; otherwise a single line points to the
  // report.
  if (r.done && r.notMoved > 0) detail += "Non spostati: " + n(r.notMoved) + "\n";
  if (r.done && r.pending > 0) detail += "Pazienti non ancora importati: " + n(r.pending) + "\n";
  detail += r.done ? "Riconciliazione: pazienti " + n(r.patients) + ", differenze " + n(r.differences) + "\n"
                   : std::string("Riconciliazione non eseguita (vedere il rapporto)\n");
  detail += "Rapporto: " + fs::FromHostPath(run.Report());
  // A report-writing problem is appended last, after the report's path.
  if (!run.ReportProblem().empty()) detail += "\nAttenzione: " + run.ReportProblem();
  return detail;
}

}  // namespace molvera
