// The verb "pazienti": the patient import of a source archive into an installation, with the
// options of the window's tab (profile, lire, images).

#include <filesystem>
#include <ostream>
#include <string>

#include "app/JobOutput.h"
#include "app/StopOnSignals.h"
#include "app/ImportVerbOptions.h"
#include "app/Verbs.h"
#include "import/report/ImportReport.h"
#include "import/job/PatientImportJob.h"
#include "platform/StopSignals.h"
#include "platform/Text.h"

namespace molvera::app {
namespace {

// The images line: how many rows moved and where their pictures went.
void PrintImages(std::ostream& out, const ImportRequest& request, const PatientImportOutcome& outcome) {
  out << "Immagini: ";
  if (!outcome.imagePass) {
    out << "non importate ("
        << (request.options.importImages ? "la sorgente non ha la tabella delle immagini" : "--senza-immagini")
        << ")\n";
    return;
  }
  out << outcome.counts.imagesImported << " (";
  if (request.options.leaveImageFiles) {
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
  VerbSyntax syntax = ImportVerbSyntax();
  syntax.valued.insert("--limite");
  syntax.flags.insert({"--riprendi", "--da-capo", "--reimporta"});
  VerbOptions parsed;
  if (!parsed.Parse(args, syntax)) return UsageError(err, parsed.problem, "pazienti");
  ImportRequest request;
  if (const auto ended = ReadImportVerbOptions(parsed, "pazienti", err, request)) return *ended;
  if (parsed.Has("--riprendi") + parsed.Has("--da-capo") + parsed.Has("--reimporta") > 1)
    return UsageError(err, "--riprendi, --da-capo e --reimporta si escludono: indicarne uno solo", "pazienti");
  ImportRunControl control;
  control.previousRun = parsed.Has("--riprendi")    ? PreviousRun::Resume
                        : parsed.Has("--da-capo")   ? PreviousRun::Restart
                        : parsed.Has("--reimporta") ? PreviousRun::Reimport
                                                    : PreviousRun::MustHaveFinished;
  const std::string limit = parsed.Get("--limite", "");
  if (!limit.empty()) {
    int n = 0;
    if (!ParseNumber(limit, n) || n <= 0)
      return UsageError(err, "Limite non valido: " + limit + " (un numero di pazienti maggiore di 0)", "pazienti");
    control.limit = n;
  }
  try {
    StopImportOnSignals();
    control.stopRequested = &StopSignals::Requested();
    ProgressBar bar(err, ErrorStreamIsTerminal());
    const PatientImportOutcome outcome = RunPatientImportJob(request, &bar, control);
    out << ImportEnding(outcome, control.limit) << '\n';
    if (outcome.removed > 0)
      out << "da capo: pazienti rimossi dell'importazione non conclusa " << outcome.removed << '\n';
    if (!outcome.resumed.empty())
      out << "ripresa: pazienti gi\xC3\xA0 importati " << outcome.alreadyImported << " (importazione del "
          << outcome.resumed << ")\n";
    PrintCounts(out, outcome.counts);
    PrintImages(out, request, outcome);
    for (const std::string& warning : outcome.damagedTables) err << "Attenzione: " << warning << '\n';
    out << "Rapporto: " << outcome.report.string() << '\n';
    if (!outcome.reportProblem.empty()) err << "Attenzione: " << outcome.reportProblem << '\n';
    const Reconciliation& r = outcome.reconciliation;
    if (!r.done) {
      err << "Riconciliazione non eseguita: vedere il rapporto\n";
      return outcome.interrupted ? StopSignals::ExitCode() : kExitFailed;
    }
    out << ReconciliationTable(r);
    if (outcome.interrupted) return StopSignals::ExitCode();
    return ImportExitCode(outcome);
  } catch (const std::exception& e) {
    err << "\nErrore: " << e.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace molvera::app
