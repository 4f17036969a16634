// The verb "prestazioni": one source price list into a price-list table of an installation's
// configuration database, as the tab "Elenco prestazioni" does.

#include <ostream>
#include <string>

#include "app/StopOnSignals.h"
#include "app/VerbOptions.h"
#include "app/Verbs.h"
#include "convert/ServicesList.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "target/dbNameUtils.h"

namespace molvera::app {
namespace {

int Usage(std::ostream& err, const std::string& problem) { return UsageError(err, problem, "prestazioni"); }

}  // namespace

int RunPrestazioni(const VerbArguments& arguments, std::ostream& out, std::ostream& err) {
  VerbOptions options;
  // Only the four valued options are accepted: no flags and no plain words.
  if (!options.Parse(arguments, {{"--sorgente", "--cartella-programma", "--elenco", "--operazione"}, {}, 0}))
    return Usage(err, options.problem);
  const auto source = options.Get("--sorgente");
  const auto program = options.Get("--cartella-programma");
  if (!source) return Usage(err, "Manca --sorgente (l'elenco prestazioni da convertire)");
  if (!program) return Usage(err, "Manca --cartella-programma (la cartella di Molvera, con config.ini)");
  const std::string list = options.Get("--elenco").value_or("1");
  // Only the exact texts "1", "2" and "3" pass, so "01" or " 2" is refused.
  if (list != "1" && list != "2" && list != "3") return Usage(err, "--elenco vale 1, 2 o 3, non \"" + list + "\"");
  const std::string operationName = options.Get("--operazione").value_or("sostituisci");
  if (operationName != "sostituisci" && operationName != "aggiungi")
    return Usage(err, "--operazione vale sostituisci o aggiungi, non \"" + operationName + "\"");
  // "1" minus '1' gives 0 and "3" gives 2: the list index that ConvertServicesList and
  // ServicesListCaption take.
  const int listIndex = list[0] - '1';
  const ServicesListOperation operation =
      operationName == "sostituisci" ? ServicesListOperation::Replace : ServicesListOperation::Add;

  try {
    // Installed before the configuration database is opened, so a signal at any point of the
    // conversion ends the process with this message; the text is a literal because the caller
    // keeps it.
    EndOnSignals("\nConversione dell'elenco prestazioni interrotta dall'utente: le prestazioni non ancora salvate sono "
                 "annullate (sostituendo, l'elenco può restare vuoto: ripetere la conversione).\n");
    // The program folder is set before the configuration connection is opened.
    SetProgramFolder(*program);
    TargetConnections target;
    OpenTargetConfiguration(target);
    ConversionObjects objects(target);
    const ServicesListResult result = ConvertServicesList(objects, *source, listIndex, operation);
    // Replace is reported as the list "sostituito" and Add as rows put "in coda", followed by the
    // count, the source and the report path.
    out << ServicesListCaption(listIndex) << (operation == ServicesListOperation::Replace ? " sostituito" : ", in coda")
        << ": " << result.rows << " prestazioni convertite da " << *source << "\nRapporto: " << fs::Utf8Path(result.report)
        << '\n';
    // A report problem is only a warning on the error stream; the rows are converted, so the exit
    // code stays kExitOk.
    if (!result.reportProblem.empty()) err << "Attenzione: " << result.reportProblem << '\n';
    return kExitOk;
  } catch (const std::exception& e) {
    return JobError(err, "prestazioni", e.what());
  }
}

}  // namespace molvera::app
