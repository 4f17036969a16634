// The verb "pazienti": the patient import of a source archive into an installation, with the
// options of the window's tab (profile, lire, images).

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

#include "app/JobOutput.h"
#include "app/StopOnSignals.h"
#include "app/ImportVerbOptions.h"
#include "app/Verbs.h"
#include "import/report/ImportReport.h"
#include "import/job/PatientImportJob.h"
#include "import/common/SourceProfiles.h"
#include "platform/FileSystem.h"
#include "platform/StopSignals.h"
#include "platform/Text.h"

namespace molvera::app {
namespace {

// The images line: how many rows moved and where their pictures went.
void PrintImages(std::ostream& out, const ImportRequest& request, const PatientImportOutcome& outcome) {
  out << "Immagini: ";
  // Without an image pass, the reason depends on the request: if images were asked for, the source
  // had no image table; otherwise --senza-immagini was given.
  if (!outcome.imagePass) {
    out << "non importate ("
        << (request.options.importImages ? "la sorgente non ha la tabella delle immagini" : "--senza-immagini")
        << ")\n";
    return;
  }
  out << outcome.counts.imagesImported << " (";
  // Files left in place need no look at the storage setting, so the configuration database is not
  // opened.
  if (request.options.leaveImageFiles) {
    out << "file lasciati nella posizione attuale)\n";
    return;
  }
  // A failure reading the storage setting only changes the wording inside the parentheses; the
  // line is still closed and the rest of the outcome still prints.
  try {
    out << DescribeImageStorage(request.archive) << ")\n";
  } catch (const std::exception& e) {
    out << "impostazioni delle immagini di Molvera non leggibili: " << e.what() << ")\n";
  }
}

// What goes where, before anything moves.
std::string OpeningLine(const ImportRequest& request, const std::string& limit, PreviousRun previousRun) {
  std::string line = "Importazione di " + request.sourceFile + " nell'Archivio " + std::to_string(request.archive) +
                     " di " + fs::Utf8Path(request.programFolder) + " (gestionale \"" +
                     SourceSystemProfiles()[static_cast<std::size_t>(request.options.profile)].caption + "\"";
  if (request.options.convertLire) line += ", prezzi da lire a euro";
  // --senza-immagini wins over --lascia-immagini, so exactly one of the three image phrases is
  // added.
  line += !request.options.importImages      ? ", senza immagini"
          : request.options.leaveImageFiles ? ", immagini lasciate dove sono"
                                            : ", con le immagini";
  if (!limit.empty()) line += ", solo i primi " + limit + " pazienti";
  if (previousRun == PreviousRun::Resume) line += ", ripresa dell'importazione non conclusa";
  if (previousRun == PreviousRun::Restart) line += ", di nuovo da capo";
  if (previousRun == PreviousRun::Reimport) line += ", importazione ripetuta";
  return line + ")\n";
}

// The same command with --riprendi in place of --limite, --da-capo and --riprendi, quoted for a shell.
std::string ResumeCommand(const VerbArguments& args) {
  // Drops --riprendi, --da-capo, --reimporta and both forms of the limit: "--limite=N" is one
  // word, while "--limite N" also skips the number. Example: {"--sorgente", "a b.db", "--limite",
  // "50"} gives molvera-import pazienti --sorgente "a b.db" --riprendi.
  std::string command = "molvera-import pazienti";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--riprendi" || word == "--da-capo" || word == "--reimporta" || word.rfind("--limite=", 0) == 0)
      continue;
    if (word == "--limite") {
      ++i;
      continue;
    }
    const bool plain = word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_=./:\\") ==
                       std::string::npos;
    command += plain ? " " + word : " \"" + word + "\"";
  }
  return command + " --riprendi";
}

}  // namespace

int RunPazienti(const VerbArguments& args, std::ostream& out, std::ostream& err) {
  // Starts from the import verbs' syntax, which riconcilia uses unchanged, and adds the limit and
  // the three previous-run flags that only this verb takes.
  VerbSyntax syntax = ImportVerbSyntax();
  syntax.valued.insert("--limite");
  syntax.flags.insert({"--riprendi", "--da-capo", "--reimporta"});
  VerbOptions parsed;
  if (!parsed.Parse(args, syntax)) return UsageError(err, parsed.problem, "pazienti");
  ImportRequest request;
  // An engaged result is the exit code after the problem has been told; otherwise `request` is
  // filled.
  if (const auto ended = ReadImportVerbOptions(parsed, "pazienti", err, request)) return *ended;
  // The bools add as integers, so any two of the three flags together are a usage error.
  if (parsed.Has("--riprendi") + parsed.Has("--da-capo") + parsed.Has("--reimporta") > 1)
    return UsageError(err, "--riprendi, --da-capo e --reimporta si escludono: indicarne uno solo", "pazienti");
  ImportRunControl control;
  control.previousRun = parsed.Has("--riprendi")    ? PreviousRun::Resume
                        : parsed.Has("--da-capo")   ? PreviousRun::Restart
                        : parsed.Has("--reimporta") ? PreviousRun::Reimport
                                                    : PreviousRun::MustHaveFinished;
  const std::string limit = parsed.Get("--limite", "");
  // An empty value, as in "--limite=", counts as no limit; otherwise "0", "-5" and "10x" are all
  // rejected.
  if (!limit.empty()) {
    int n = 0;
    if (!ParseNumber(limit, n) || n <= 0)
      return UsageError(err, "Limite non valido: " + limit + " (un numero di pazienti maggiore di 0)", "pazienti");
    control.limit = n;
  }
  // Flushed so the opening line is out before the progress bar starts writing to the error stream.
  out << OpeningLine(request, limit, control.previousRun) << std::flush;
  const auto started = std::chrono::steady_clock::now();
  ProgressBar bar(err, ErrorStreamIsTerminal());
  try {
    // The handlers go in before the job starts, and the job gets the address of the stop flag, so
    // a first Ctrl+C ends it after the current patient.
    StopImportOnSignals();
    control.stopRequested = &StopSignals::Requested();
    const PatientImportOutcome outcome = RunPatientImportJob(request, &bar, control);
    // This time includes the reconciliation, whose own seconds are taken off for the summary: 95 s
    // in all with 20 s of reconciliation passes 75 s as the import time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out << ImportEnding(outcome, control.limit) << '\n';
    if (outcome.removed > 0)
      out << "da capo: pazienti rimossi dell'importazione non conclusa " << outcome.removed << '\n';
    if (!outcome.resumed.empty())
      out << "ripresa: pazienti già importati " << outcome.alreadyImported << " (importazione del "
          << outcome.resumed << ")\n";
    PrintCounts(out, outcome.counts);
    PrintImages(out, request, outcome);
    for (const std::string& warning : outcome.damagedTables) err << "Attenzione: " << warning << '\n';
    out << "Rapporto: " << fs::Utf8Path(outcome.report) << '\n';
    if (!outcome.htmlReport.empty())
      out << "Rapporto per lo studio: " << fs::Utf8Path(outcome.htmlReport) << '\n'
          << "Da sistemare, per un foglio di calcolo: " << fs::Utf8Path(outcome.attentionCsv) << '\n';
    if (!outcome.reportProblem.empty()) err << "Attenzione: " << outcome.reportProblem << '\n';
    const Reconciliation& r = outcome.reconciliation;
    // A run cut by a signal or by --limite is unfinished, and only then is the resume command
    // suggested.
    const bool unfinished = outcome.interrupted || outcome.end == WalkEnd::AtLimit;
    const auto hint = [&] {
      if (!unfinished) return;
      out.flush();
      err << "Per continuare l'importazione: " << ResumeCommand(args) << '\n';
    };
    if (!r.done) {
      out.flush();
      err << "Riconciliazione non eseguita: vedere il rapporto\n";
      hint();
      // An interrupted job exits with the signal's code even when no reconciliation was done; any
      // other run without one is a failure.
      return outcome.interrupted ? StopSignals::ExitCode() : kExitFailed;
    }
    out << ReconciliationSummary(r, seconds - r.seconds);
    hint();
    if (outcome.interrupted) return StopSignals::ExitCode();
    return ImportExitCode(outcome);
  } catch (const std::exception& e) {
    // Ends a bar line left open on the terminal, so the error message starts on its own line.
    bar.Close();
    out.flush();
    return JobError(err, "pazienti", e.what());
  }
}

}  // namespace molvera::app
