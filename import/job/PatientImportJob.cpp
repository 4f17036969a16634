#include "import/job/PatientImportJob.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <memory>

#include "import/common/ObserverList.h"
#include "import/report/ImportReport.h"
#include "import/walk/PatientArchive.h"
#include "import/walk/PatientImport.h"
#include "import/audit/Reconciliation.h"
#include "platform/Error.h"
#include "platform/ProgramFolder.h"

namespace molvera {

void ConnectPatientArchive(TargetConnections& target, int archive) {
  if (archive != 1 && archive != 2)
    throw Error("Archivio " + std::to_string(archive) + " inesistente: scegliere 1 o 2");
  target.IBDbPaz.Close();
  target.IBDbPaz.DatabaseName = archive == 1 ? target.file1 : target.file2;
  target.IBDbPaz.Open();
}

namespace {

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string PatientTableOf(SourceDataSets& source) {
  return source.TableAN.DatabaseName() + source.TableAN.TableName();
}

// The run's line in the registry, made before its first patient, and what an unfinished run
// before it committed when this one resumes it.
class RecordedRun {
 public:
  RecordedRun(const ImportRunControl& control, TargetConnections& target, SourceDataSets& source, int archive,
              ImportObserver& observer)
      : control_(control) {
    if (control.runsFolder.empty()) return;
    runs_.emplace(control.runsFolder);
    const std::string table = PatientTableOf(source);
    const std::optional<ImportRunEntry> unfinished = runs_->Unfinished(target.IBDbPaz.DatabaseName, table);
    if (control.previousRun == PreviousRun::Resume && !unfinished)
      throw Error("Nessuna importazione di " + table + " nell'Archivio " + std::to_string(archive) +
                  " da riprendere: l'ultima si \xC3\xA8 conclusa, o non ce n'\xC3\xA8 stata nessuna.");
    if (control.previousRun == PreviousRun::MustHaveFinished && unfinished) {
      const CommittedPatients done = CommittedByRun(*runs_, *unfinished, target.IBDbPaz, source.TableAN);
      throw Error("L'importazione precedente di " + table + " nell'Archivio " + std::to_string(archive) + " (del " +
                  unfinished->id + ", " + unfinished->state + ") non si \xC3\xA8 conclusa dopo " +
                  std::to_string(done.count()) +
                  " pazienti: per continuarla da dove si era fermata usare --riprendi, per importare di nuovo "
                  "tutti i pazienti usare --da-capo.");
    }
    ImportRunEntry entry;
    entry.id = Now();
    entry.archive = target.IBDbPaz.DatabaseName;
    entry.source = table;
    entry.report = control.report;
    if (control.previousRun == PreviousRun::Resume) {
      committed_ = CommittedByRun(*runs_, *unfinished, target.IBDbPaz, source.TableAN);
      entry.continues = unfinished->id;
      observer.Notice("Ripresa dell'importazione del " + unfinished->id + " (" + unfinished->state + ", rapporto " +
                      unfinished->report + "): pazienti gi\xC3\xA0 importati " + std::to_string(committed_.count()) +
                      ", che questa volta non vengono importati di nuovo");
    }
    entry.generatorMark = PatientCodeMark(target.IBDbPaz);
    entry_ = runs_->Start(entry);
  }

  const std::set<std::size_t>* AlreadyImported() const { return entry_.continues.empty() ? nullptr : &committed_.rows; }
  const ImportRunEntry& Entry() const { return entry_; }

  void Ended(WalkEnd end) {
    SetState(end == WalkEnd::Complete  ? ImportRunEntry::kFinished
             : end == WalkEnd::AtLimit ? ImportRunEntry::kAtLimit
                                       : ImportRunEntry::kStopped);
  }
  void Failed() {
    try {
      SetState(ImportRunEntry::kFailed);
    } catch (const std::exception&) {
      // The line keeps "in corso": still a run that did not finish, which is what it is.
    }
  }

 private:
  void SetState(const char* state) {
    if (runs_) runs_->SetState(entry_.id, state);
  }

  const ImportRunControl& control_;
  std::optional<ImportRuns> runs_;
  ImportRunEntry entry_;
  CommittedPatients committed_;
};

}  // namespace

ImportRunOutcome ImportPatients(TargetConnections& target, SourceDataSets& source, TPrezziStruct& ps, TAlias& Alias,
                                TAlias& AliasFoto, const ImportRequest& request, ImportObserver& observer,
                                const ImportRunControl& control) {
  const ImportOptions& options = request.options;
  ConnectPatientArchive(target, request.archive);
  ImportRunRecord record;
  ObserverList events{&record, &observer};
  RecordedRun run(control, target, source, request.archive, events);
  // The datasets of the six target tables live for the run, like the window's components.
  auto datasets = std::make_unique<TIBDatasetSQLDump[]>(6);
  ImportContext ctx{
      .source = ImportSources{source.TableAN, source.QueryCart, source.QueryClin, source.QueryCont, source.QueryImg},
      .target = ImportTargets{target.IBDbPaz, target.IBTrPa, datasets[0], datasets[1], datasets[2], datasets[3],
                              datasets[4], datasets[5]},
      .ps = ps,
      .Alias = Alias,
      .AliasFoto = AliasFoto,
      .options = options,
      .observer = events,
      .IBDatabaseConfig = &target.IBDatabaseConfig,
      .stopRequested = control.stopRequested,
      .limit = control.limit,
      .groups = request.groups,
      .alreadyImported = run.AlreadyImported()};
  ImportRunOutcome outcome;
  try {
    outcome.end = RunPatientImport(ctx);
  } catch (...) {
    run.Failed();
    throw;
  }
  run.Ended(outcome.end);
  outcome.counts = ctx.counts;
  outcome.damagedTables = ctx.damagedTables;
  outcome.resumed = run.Entry().continues;
  outcome.alreadyImported = run.AlreadyImported() ? static_cast<std::int64_t>(run.AlreadyImported()->size()) : 0;
  try {
    const auto start = std::chrono::steady_clock::now();
    const ArchiveSurvey survey = SurveyArchive(PatientTableOf(source), options);
    outcome.reconciliation = Reconcile(survey, record, target.IBDbPaz, options.importImages, events, start);
  } catch (const std::exception& e) {
    events.Notice(std::string("Riconciliazione non eseguita: ") + e.what());
  }
  return outcome;
}

std::optional<UnfinishedImport> FindUnfinishedImport(TargetConnections& target, SourceDataSets& source,
                                                     int archive, const std::filesystem::path& runsFolder) {
  const ImportRuns runs(runsFolder);
  ConnectPatientArchive(target, archive);
  const std::optional<ImportRunEntry> run = runs.Unfinished(target.IBDbPaz.DatabaseName, PatientTableOf(source));
  if (!run) return std::nullopt;
  return UnfinishedImport{*run, CommittedByRun(runs, *run, target.IBDbPaz, source.TableAN).count()};
}

PatientImportOutcome RunPatientImportJob(const ImportRequest& asked, ImportObserver* progress,
                                         ImportRunControl control) {
  ImportRequest request = asked;
  SetProgramFolder(request.programFolder);
  ImportReport report(request.reportFolder.empty() ? ImportReport::DefaultFolder() : request.reportFolder);
  ObserverList events{&report, progress};
  PatientImportOutcome outcome;
  outcome.report = report.Path();
  try {
    TargetConnections target;
    OpenTargetConfiguration(target);
    SourceDataSets source;
    ImportOptions& options = request.options;
    options.importImages = BindSourceDataSets(source, request.sourceFile, options.profile) && options.importImages;
    outcome.imagePass = options.importImages;

    TPrezziStruct ps;
    // Both read the archive's folder from the connection the import writes to, as the window's do.
    TAlias Alias(PatientArchiveLocator(target.IBDbPaz)), AliasFoto(PatientArchiveLocator(target.IBDbPaz));
    if (options.importImages) AliasFoto.SetAliasFromIni(options.imagingFolder);
    control.runsFolder = report.Path().parent_path();
    control.report = report.Path().string();
    static_cast<ImportRunOutcome&>(outcome) = ImportPatients(target, source, ps, Alias, AliasFoto, request, events, control);
    outcome.interrupted = outcome.end == WalkEnd::Stopped;
  } catch (const std::exception& e) {
    report.Interrupted(e.what());
    std::string message = std::string(e.what()) + "\nRapporto: " + report.Path().string();
    if (!report.WriteProblem().empty()) message += "\nAttenzione: " + report.WriteProblem();
    throw Error(message);
  }
  outcome.reportProblem = report.WriteProblem();
  return outcome;
}

}  // namespace molvera
