// The verb "pazienti": the patient import of a source archive into an installation, with the
// options of the window's tab (profile, lire, images).

#include <filesystem>
#include <ostream>
#include <string>

#include "app/JobOutput.h"
#include "app/StopOnSignals.h"
#include "app/VerbOptions.h"
#include "app/Verbs.h"
#include "import/ImportReport.h"
#include "import/PatientImportJob.h"
#include "platform/StopSignals.h"
#include "platform/Text.h"

namespace molvera::app {
namespace {

constexpr const char* kProfileNames[] = {"Q-Desk 2001", "Pravel Suite 32", "Pravel Avanzato", "Pravel"};

constexpr const char* kPazientiUsage =
    "pazienti --sorgente FILE.db --cartella-programma CARTELLA [--archivio 1|2] [--gestionale 0-3|NOME] [--euro] "
    "[--immagini|--senza-immagini] [--lascia-immagini] [--cartella-immagini CARTELLA] [--rapporto CARTELLA] "
    "[--limite N] [--riprendi|--da-capo]";

// The images line: how many rows moved and where their pictures went.
void PrintImages(std::ostream& out, const PatientImportRequest& request, const PatientImportOutcome& outcome) {
  out << "Immagini: ";
  if (!outcome.imagePass) {
    out << "non importate ("
        << (request.importImages ? "la sorgente non ha la tabella delle immagini" : "--senza-immagini") << ")\n";
    return;
  }
  out << outcome.counts.imagesImported << " (";
  if (request.leaveImageFiles) {
    out << "file lasciati nella posizione attuale)\n";
    return;
  }
  try {
    out << DescribeImageStorage(request.archive) << ")\n";
  } catch (const std::exception& e) {
    out << "impostazioni IMP_IMMAGINI non leggibili: " << e.what() << ")\n";
  }
}

}  // namespace

int RunPazienti(const VerbArguments& args, std::ostream& out, std::ostream& err) {
  PatientImportRequest request;
  std::string source, program, archive = "1", profile = "3", images, report, limit;
  bool withImages = false, withoutImages = false, resume = false, fromStart = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool missing = false;
    const std::string& a = args[i];
    bool* flag = a == "--euro"              ? &request.convertLire
                 : a == "--immagini"        ? &withImages
                 : a == "--senza-immagini"  ? &withoutImages
                 : a == "--lascia-immagini" ? &request.leaveImageFiles
                 : a == "--riprendi"        ? &resume
                 : a == "--da-capo"         ? &fromStart
                                            : nullptr;
    if (flag) {
      *flag = true;
      continue;
    }
    if (!OptionValue(args, i, "--sorgente", source, missing) &&
        !OptionValue(args, i, "--cartella-programma", program, missing) &&
        !OptionValue(args, i, "--archivio", archive, missing) &&
        !OptionValue(args, i, "--gestionale", profile, missing) &&
        !OptionValue(args, i, "--cartella-immagini", images, missing) &&
        !OptionValue(args, i, "--rapporto", report, missing) && !OptionValue(args, i, "--limite", limit, missing))
      return UsageError(err, (a.rfind("--", 0) == 0 ? "Opzione sconosciuta: " : "Argomento inatteso: ") + a,
                        kPazientiUsage);
    if (missing) return UsageError(err, "Manca il valore dopo " + a, kPazientiUsage);
  }
  if (source.empty()) return UsageError(err, "Manca --sorgente (la tabella dei pazienti)", kPazientiUsage);
  if (program.empty()) return UsageError(err, "Manca --cartella-programma (la cartella di config.ini)", kPazientiUsage);
  if (withImages && withoutImages)
    return UsageError(err, "--immagini e --senza-immagini si escludono: indicarne una sola", kPazientiUsage);
  if (withoutImages && request.leaveImageFiles)
    return UsageError(err, "--lascia-immagini vale solo importando le immagini: togliere --senza-immagini",
                      kPazientiUsage);
  // As the window: images are imported whenever the source has an image table, unless refused.
  request.importImages = !withoutImages;
  if (!ParseNumber(archive, request.archive) || (request.archive != 1 && request.archive != 2))
    return UsageError(err, "Archivio non valido: " + archive + " (1 o 2)", kPazientiUsage);
  int profileIndex = -1;
  if (!ParseNumber(profile, profileIndex)) {
    for (int p = 0; p < 4; ++p)
      if (SameText(profile, kProfileNames[p])) profileIndex = p;
  }
  if (profileIndex < 0 || profileIndex > 3)
    return UsageError(err, "Gestionale non valido: " + profile + " (0-3 o il nome)", kPazientiUsage);

  if (resume && fromStart)
    return UsageError(err, "--riprendi e --da-capo si escludono: indicarne uno solo", kPazientiUsage);
  request.previousRun = resume ? PreviousRun::Resume : fromStart ? PreviousRun::Ignore : PreviousRun::MustHaveFinished;
  if (!limit.empty()) {
    int n = 0;
    if (!ParseNumber(limit, n) || n <= 0)
      return UsageError(err, "Limite non valido: " + limit + " (un numero di pazienti maggiore di 0)", kPazientiUsage);
    request.limit = n;
  }

  request.profile = profileIndex;
  request.programFolder = std::filesystem::absolute(program);
  request.sourceFile = source;
  request.imagingFolder = images;
  request.reportFolder = report;
  try {
    StopImportOnSignals();
    request.stopRequested = &StopSignals::Requested();
    ProgressBar bar(err, ErrorStreamIsTerminal());
    const PatientImportOutcome outcome = RunPatientImportJob(request, &bar);
    out << (outcome.interrupted                ? std::string("Importazione interrotta dall'utente\n")
            : outcome.end == WalkEnd::AtLimit ? "Importazione fermata al limite di " + limit + " pazienti\n"
                                              : std::string("Conversione terminata\n"));
    if (!outcome.resumed.empty())
      out << "ripresa: pazienti gi\xC3\xA0 importati " << outcome.alreadyImported << " (importazione del "
          << outcome.resumed << ")\n";
    PrintCounts(out, outcome.counts);
    PrintImages(out, request, outcome);
    out << "Rapporto: " << outcome.report.string() << '\n';
    if (!outcome.reportProblem.empty()) err << "Attenzione: " << outcome.reportProblem << '\n';
    const Reconciliation& r = outcome.reconciliation;
    if (!r.done) {
      err << "Riconciliazione non eseguita: vedere il rapporto\n";
      return outcome.interrupted ? StopSignals::ExitCode() : kExitFailed;
    }
    out << ReconciliationTable(r);
    if (outcome.interrupted) return StopSignals::ExitCode();
    return outcome.reportProblem.empty() && r.differences == 0 ? kExitOk : kExitFailed;
  } catch (const std::exception& e) {
    err << "\nErrore: " << e.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace molvera::app
