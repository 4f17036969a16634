#include "console/PatientImportRun.h"

#include <exception>

#include "import/job/PatientImportJob.h"
#include "platform/FileSystem.h"

namespace molvera {

ImportOptions PatientImportOptions(const ConsoleControls& controls) {
  ImportOptions options;
  options.profile = controls.ComboBoxGest;
  options.convertLire = controls.CBEuro;
  options.importImages = controls.CBImgChecked;
  options.leaveImageFiles = controls.CBImgOpz1;
  options.imagingFolder = controls.cxButtonEdit1;
  return options;
}

std::string PatientStatusText(paradox::TSourceDataSet& patients) {
  if (patients.FieldCount() == 0) return "";
  std::string text = patients.Fields(0).AsString();
  if (patients.FieldCount() > 1 && !patients.Fields(1).IsNull()) text += " " + patients.Fields(1).AsString();
  return text;
}

// Turns the import's events into the window's status line and progress, and hands each one on
// to the watcher. Lives on the import's thread while it runs.
class PatientImportRun::Progress : public ImportObserver {
 public:
  Progress(paradox::TSourceDataSet& patients, PatientImportProgress progress, ImportObserver* watcher)
      : patients_(patients), progress_(std::move(progress)), watcher_(watcher) {}

  std::int64_t total = 0;

  void ImportStarted(std::int64_t count) override {
    total = count;
    started_ = done_ = 0;
    if (progress_.patientsDone) progress_.patientsDone(0, total);
    if (watcher_) watcher_->ImportStarted(count);
  }
  void PatientStarted(const SourcePatient& patient) override {
    ++started_;
    if (progress_.patientStarted) {
      std::string status;
      try {
        status = PatientStatusText(patients_);
      } catch (const std::exception&) {
        status = patient.code + " " + patient.name;
      }
      progress_.patientStarted(status);
    }
    if (watcher_) watcher_->PatientStarted(patient);
  }
  // The bar moves as each patient is written; its group's commit comes later.
  void PatientWritten(const SourcePatient& patient) override {
    Done();
    if (watcher_) watcher_->PatientWritten(patient);
  }
  void PatientImported(const SourcePatient& patient, std::int32_t newCode) override {
    if (watcher_) watcher_->PatientImported(patient, newCode);
  }
  void PatientSkipped(const SourcePatient& patient, const std::string& reason) override {
    Done();
    if (watcher_) watcher_->PatientSkipped(patient, reason);
  }
  void PatientFailed(const SourcePatient& patient, const std::string& error) override {
    Done();
    if (watcher_) watcher_->PatientFailed(patient, error);
  }
  void RowDropped(const SourcePatient& patient, const std::string& table, const std::string& folder,
                  const std::string& reason) override {
    if (watcher_) watcher_->RowDropped(patient, table, folder, reason);
  }
  void ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                     const std::string& folder, const std::string& reason) override {
    if (watcher_) watcher_->ColumnDropped(patient, table, column, folder, reason);
  }
  void ValueDamaged(const SourcePatient& patient, const std::string& table, const std::string& column,
                    const std::string& folder, const std::string& reason) override {
    if (watcher_) watcher_->ValueDamaged(patient, table, column, folder, reason);
  }
  void CharacterReplaced(const SourcePatient& patient, const std::string& character) override {
    if (watcher_) watcher_->CharacterReplaced(patient, character);
  }
  void TableDamaged(const std::string& warning) override {
    if (watcher_) watcher_->TableDamaged(warning);
  }
  void Notice(const std::string& text) override {
    if (watcher_) watcher_->Notice(text);
  }
  void ImportFinished(const ImportCounts& counts) override {
    if (watcher_) watcher_->ImportFinished(counts);
  }

 private:
  // A patient whose group could not be committed fails after it was counted as written.
  void Done() {
    if (done_ >= started_) return;
    ++done_;
    if (progress_.patientsDone) progress_.patientsDone(done_, total);
  }

  paradox::TSourceDataSet& patients_;
  PatientImportProgress progress_;
  ImportObserver* watcher_;
  std::int64_t started_ = 0, done_ = 0;
};

PatientImportRun::PatientImportRun(TargetConnections& target, SourceDataSets& source, TPrezziStruct& ps,
                                   TAlias& Alias, TAlias& AliasFoto, const ConsoleControls& controls,
                                   const std::filesystem::path& reportFolder, PatientImportProgress progress,
                                   ImportObserver* watcher)
    : target_(target), source_(source), ps_(ps), Alias_(Alias), AliasFoto_(AliasFoto) {
  archive_ = controls.ComboBoxFile == 0 ? 1 : 2;
  options_ = PatientImportOptions(controls);
  progress_ = std::make_unique<Progress>(source.TableAN, std::move(progress), watcher);
  report_ = std::make_unique<ImportReport>(reportFolder, progress_.get());
}

PatientImportRun::~PatientImportRun() = default;

const std::filesystem::path& PatientImportRun::Report() const { return report_->Path(); }

const std::string& PatientImportRun::ReportProblem() const { return report_->WriteProblem(); }

void PatientImportRun::Execute() {
  try {
    const ImportRunOutcome outcome =
        ImportPatients(target_, source_, ps_, Alias_, AliasFoto_, archive_, options_, *report_,
                       ImportRunControl{&stopRequested_, 0, previousRun_, report_->Path().parent_path(),
                                        report_->Path().string()});
    counts_ = outcome.counts;
    reconciliation_ = outcome.reconciliation;
    damagedTables_ = outcome.damagedTables;
  } catch (const std::exception& e) {
    failure_ = e.what();
    if (failure_->empty()) failure_ = "Errore imprevisto";
  } catch (...) {
    failure_ = "Errore imprevisto";
  }
  if (failure_) report_->Interrupted(*failure_);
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
  for (const CountLine& line : LeftOutCountLines(c))
    if (line.value) detail += std::string(line.label) + ": " + n(line.value) + "\n";
  for (const std::string& warning : run.DamagedTables()) detail += "Attenzione: " + warning + "\n";
  const Reconciliation& r = run.ReconciliationResult();
  detail += r.done ? "Riconciliazione: pazienti " + n(r.patients) + ", differenze " + n(r.differences) + "\n"
                   : std::string("Riconciliazione non eseguita (vedere il rapporto)\n");
  detail += "Rapporto: " + fs::FromHostPath(run.Report());
  if (!run.ReportProblem().empty()) detail += "\nAttenzione: " + run.ReportProblem();
  return detail;
}

}  // namespace molvera
