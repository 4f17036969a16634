#include "import/PatientImportJob.h"

#include <exception>
#include <memory>

#include "import/ImportReport.h"
#include "import/PatientImport.h"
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

ImportCounts ImportPatients(TargetConnections& target, SourceDataSets& source, TPrezziStruct& ps, TAlias& Alias,
                            TAlias& AliasFoto, int archive, const ImportOptions& options, ImportObserver& observer,
                            const std::atomic<bool>* stopRequested) {
  ConnectPatientArchive(target, archive);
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
      .observer = observer,
      .IBDatabaseConfig = &target.IBDatabaseConfig,
      .stopRequested = stopRequested};
  RunPatientImport(ctx);
  return ctx.counts;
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
    const auto patientArchive = [&target] {
      const ConnectionStringParts parts = SplitConnectionString(target.IBDbPaz.DatabaseName);
      return ArchiveLocation{parts.server, parts.path};
    };
    TAlias Alias(patientArchive), AliasFoto(patientArchive);
    if (options.importImages) AliasFoto.SetAliasFromIni(options.imagingFolder);
    outcome.counts =
        ImportPatients(target, source, ps, Alias, AliasFoto, request.archive, options, report, request.stopRequested);
    outcome.interrupted = request.stopRequested && request.stopRequested->load() &&
                          outcome.counts.patientsSeen < report.Total();
  } catch (const std::exception& e) {
    report.Interrupted(e.what());
    throw Error(std::string(e.what()) + "\nRapporto: " + report.Path().string());
  }
  return outcome;
}

}  // namespace molvera
