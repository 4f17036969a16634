#include "import/PatientImportJob.h"

#include <exception>
#include <memory>

#include "import/ImportReport.h"
#include "import/PatientArchive.h"
#include "import/PatientImport.h"
#include "import/Reconciliation.h"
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

ImportRunOutcome ImportPatients(TargetConnections& target, SourceDataSets& source, TPrezziStruct& ps, TAlias& Alias,
                                TAlias& AliasFoto, int archive, const ImportOptions& options, ImportObserver& observer,
                                const std::atomic<bool>* stopRequested) {
  ConnectPatientArchive(target, archive);
  ImportRunRecord record(observer);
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
      .observer = record,
      .IBDatabaseConfig = &target.IBDatabaseConfig,
      .stopRequested = stopRequested};
  RunPatientImport(ctx);
  ImportRunOutcome outcome{ctx.counts, {}};
  try {
    const ArchiveSurvey survey =
        SurveyArchive(source.TableAN.DatabaseName() + source.TableAN.TableName(), options);
    outcome.reconciliation = Reconcile(survey, record, target.IBDbPaz, options.importImages, record);
  } catch (const std::exception& e) {
    record.Notice(std::string("Riconciliazione non eseguita: ") + e.what());
  }
  return outcome;
}

PatientImportOutcome RunPatientImportJob(const PatientImportRequest& request, ImportObserver* progress) {
  SetProgramFolder(request.programFolder);
  ImportReport report(request.reportFolder.empty() ? ImportReport::DefaultFolder() : request.reportFolder,
                      progress);
  PatientImportOutcome outcome;
  outcome.report = report.Path();
  try {
    TargetConnections target;
    OpenTargetConfiguration(target);
    SourceDataSets source;
    const bool hasImages = BindSourceDataSets(source, request.sourceFile, request.profile);

    ImportOptions options;
    options.profile = request.profile;
    options.convertLire = request.convertLire;
    options.importImages = hasImages && request.importImages;
    options.leaveImageFiles = request.leaveImageFiles;
    outcome.imagePass = options.importImages;
    options.imagingFolder = request.imagingFolder;

    TPrezziStruct ps;
    // Both read the archive's folder from the connection the import writes to, as the window's do.
    TAlias Alias(PatientArchiveLocator(target.IBDbPaz)), AliasFoto(PatientArchiveLocator(target.IBDbPaz));
    if (options.importImages) AliasFoto.SetAliasFromIni(options.imagingFolder);
    const ImportRunOutcome run = ImportPatients(target, source, ps, Alias, AliasFoto, request.archive, options, report);
    outcome.counts = run.counts;
    outcome.reconciliation = run.reconciliation;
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
