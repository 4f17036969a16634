// The verb "demo": a sample practice made with the generator, a fresh installation made with
// schema/, and the three jobs between them, as a technician would run them in the window: the
// patients into archive 1 with their pictures embedded and into archive 2 with their pictures
// copied into the image folder, the two price lists, the two appointment books.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "access/firebird/IBScript.h"
#include "app/JobOutput.h"
#include "app/StopOnSignals.h"
#include "app/VerbOptions.h"
#include "app/Verbs.h"
#include "convert/Agenda.h"
#include "convert/ServicesList.h"
#include "import/job/PatientImportJob.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/StopSignals.h"
#include "schema/TargetSchema.h"
#include "tools/SamplePractice.h"

namespace molvera::app {
namespace {

namespace stdfs = std::filesystem;

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A demo folder is made again from scratch; any other folder with contents is left alone.
void PrepareFolder(const stdfs::path& folder) {
  const stdfs::path marker = folder / ".molvera-demo";
  if (stdfs::exists(folder) && !stdfs::is_empty(folder)) {
    if (!stdfs::exists(marker))
      throw Error("La cartella \"" + folder.string() +
                  "\" non è vuota e non è di una dimostrazione: sceglierne un'altra");
    stdfs::remove_all(folder / "sorgente");
    stdfs::remove_all(folder / "programma");
  }
  stdfs::create_directories(folder);
  std::ofstream(marker) << "Cartella della dimostrazione di molvera-import\n";
}

// IMP_IMMAGINI as the practice program writes it when pictures are to be copied into the image
// folder beside the archive, one sub-folder by initial and one by name.
void SetCopyMode() {
  TargetConnections target;
  OpenTargetConfiguration(target);
  ib::TIBScript script;
  script.Database = &target.IBDatabaseConfig;
  script.Transaction = &target.IBTransactionConfig;
  script.Script = {"delete from IMP_IMMAGINI;",
                   "insert into IMP_IMMAGINI (ID, SAVETO, EXTERNAL_FOLDER, NO_SOTTODIR) values (1, '1', null, '0');"};
  script.ExecuteScript();
  target.IBTransactionConfig.Commit();
}

// One patient import into `archive` and its lines of output: whether it was stopped, and whether
// everything moved (its reconciliation ran and found nothing different or left behind).
struct DemoImport {
  bool stopped = false;
  bool reconciled = false;
};
DemoImport ImportIntoArchive(std::ostream& out, std::ostream& err, const tools::SamplePracticeSummary& sample,
                             const stdfs::path& program, int archive) {
  ImportRequest request;
  request.programFolder = program;
  request.sourceFile = sample.patientTable.string();
  request.archive = archive;
  request.options.importImages = true;
  request.options.imagingFolder = sample.imagingFolder.string();
  ImportRunControl control;
  control.stopRequested = &StopSignals::Requested();
  const std::string storage = DescribeImageStorage(archive);
  out << "\nPazienti nell'archivio " << archive << ", immagini " << storage << '\n';
  out.flush();
  ProgressBar bar(err, ErrorStreamIsTerminal());
  const auto start = Clock::now();
  const PatientImportOutcome outcome = RunPatientImportJob(request, &bar, control);
  const double seconds = Since(start);

  out << ImportEnding(outcome, 0) << '\n';
  PrintCounts(out, outcome.counts);
  // Read back from the archive, once the import has let it go.
  TargetConnections target;
  OpenTargetConfiguration(target);
  const ArchiveImages images = CountArchiveImages(target, archive);
  out << "Immagini: " << outcome.counts.imagesImported << " (incorporate: " << images.embedded
      << ", copiate: " << images.copied << ", altrove: " << images.elsewhere << ")\n"
      << "Archivio: " << fs::ToHostPath(archive == 1 ? target.file1 : target.file2).string() << '\n'
      << "Rapporto: " << outcome.report.string() << '\n'
      << "Tempo dell'importazione: " << Seconds(seconds) << " s\n";
  const Reconciliation& r = outcome.reconciliation;
  out << "Riconciliazione: pazienti " << r.patients << ", differenze " << r.differences
      << (r.done ? "" : " (non eseguita: vedere il rapporto)") << '\n';
  return {outcome.interrupted, ImportExitCode(outcome) == kExitOk};
}

// The demo's steps end early once a stop has been asked for.
int Stopped(std::ostream& out) {
  out << "\nDimostrazione interrotta dall'utente\n";
  return StopSignals::ExitCode();
}

}  // namespace

int RunDemo(const VerbArguments& args, std::ostream& out, std::ostream& err) {
  VerbOptions parsed;
  if (!parsed.Parse(args, {{"--cartella", "--pazienti"}, {"--senza-copia"}, 0})) return UsageError(err, parsed.problem, "demo");
  const std::string folderText = parsed.Get("--cartella", ""), patientsText = parsed.Get("--pazienti", "200");
  const bool copyToo = !parsed.Has("--senza-copia");
  if (folderText.empty()) return UsageError(err, "Manca --cartella", "demo");
  int patients = 0;
  if (!ParseNumber(patientsText, patients) || patients < 1)
    return UsageError(err, "Numero di pazienti non valido: " + patientsText, "demo");

  try {
    StopImportOnSignals();
    const auto start = Clock::now();
    const stdfs::path folder = stdfs::absolute(folderText);
    const stdfs::path program = folder / "programma";
    PrepareFolder(folder);

    tools::SamplePracticeOptions options;
    options.patients = patients;
    out << "Creazione dello studio di prova in " << (folder / "sorgente").string() << '\n';
    out.flush();
    auto step = Clock::now();
    const tools::SamplePracticeSummary sample = tools::GenerateSamplePractice(folder / "sorgente", options);
    out << "Pazienti nella sorgente: " << sample.patients << " (importabili: " << sample.importablePatients
        << "), immagini: " << sample.imageRows << " (" << Seconds(Since(step)) << " s)\n";
    out << "Creazione dell'installazione Molvera in " << program.string() << '\n';
    out.flush();
    schema::CreateInstallation(program);
    SetProgramFolder(program);
    if (StopSignals::Requested()) return Stopped(out);

    const DemoImport first = ImportIntoArchive(out, err, sample, program, 1);
    if (first.stopped) return Stopped(out);
    bool reconciled = first.reconciled;
    if (copyToo) {
      SetCopyMode();
      const DemoImport second = ImportIntoArchive(out, err, sample, program, 2);
      if (second.stopped) return Stopped(out);
      reconciled = reconciled && second.reconciled;
    }

    // The conversions open their own connections, as the window's tabs do, now that the
    // import has released the archives.
    TargetConnections target;
    OpenTargetConfiguration(target);
    ConversionObjects objects(target);
    out << '\n';
    const struct {
      const char* file;
      int listIndex;
    } lists[] = {{"listino.db", 0}, {"ortodonzia.db", 2}};
    for (const auto& list : lists) {
      if (StopSignals::Requested()) return Stopped(out);
      const std::string path = (folder / "sorgente" / "codici" / list.file).string();
      step = Clock::now();
      const ServicesListResult result =
          ConvertServicesList(objects, path, list.listIndex, ServicesListOperation::Replace);
      out << "Elenco prestazioni " << list.listIndex + 1 << " (tabella " << result.table
          << ", sostituita): " << result.rows << " prestazioni da " << path << " (" << Seconds(Since(step))
          << " s)\n";
    }
    // The books listed in agenda.ini, in its order, into Agenda 1 and Agenda 2.
    const auto books = IniFile(sample.agendaIni).ReadSectionValues("Agenda");
    for (int index = 0; index < 2 && index < static_cast<int>(books.size()); ++index) {
      if (StopSignals::Requested()) return Stopped(out);
      step = Clock::now();
      const AgendaResult result =
          ConvertAgenda(objects, books[static_cast<std::size_t>(index)].second, index, sample.root.string());
      out << AgendaCaption(index) << " (tabella " << result.table << "): " << result.copied
          << " appuntamenti copiati da " << books[static_cast<std::size_t>(index)].second << ", " << result.rejected
          << " scartati (" << Seconds(Since(step)) << " s)\n";
    }
    out << "\nTempo totale: " << Seconds(Since(start)) << " s\n";
    return reconciled ? kExitOk : kExitLeftBehind;
  } catch (const std::exception& e) {
    out.flush();
    err << "\nErrore: " << e.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace molvera::app
