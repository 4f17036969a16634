// The verb "agende": one source appointment book into AGENDA1-3 of an installation's agenda
// database, as the tab "Agende" does.

#include <ostream>
#include <string>

#include "app/StopOnSignals.h"
#include "app/VerbOptions.h"
#include "app/Verbs.h"
#include "convert/Agenda.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "target/dbNameUtils.h"

namespace molvera::app {
namespace {

// All usage errors of this verb go through here with the verb's name.
int Usage(std::ostream& err, const std::string& problem) { return UsageError(err, problem, "agende"); }

}  // namespace

int RunAgende(const VerbArguments& arguments, std::ostream& out, std::ostream& err) {
  VerbOptions options;
  if (!options.Parse(arguments, {{"--sorgente", "--cartella-programma", "--agenda", "--cartella-sorgente"}, {}, 0}))
    return Usage(err, options.problem);
  const auto source = options.Get("--sorgente");
  const auto program = options.Get("--cartella-programma");
  if (!source) return Usage(err, "Manca --sorgente (l'agenda da copiare)");
  if (!program) return Usage(err, "Manca --cartella-programma (la cartella di Molvera, con config.ini)");
  // Without --agenda the first book is filled; only "1" to "3" pass.
  const std::string agenda = options.Get("--agenda").value_or("1");
  if (agenda != "1" && agenda != "2" && agenda != "3")
    return Usage(err, "--agenda vale 1, 2 o 3, non \"" + agenda + "\"");
  const auto sourceFolder = options.Get("--cartella-sorgente");
  // A bare name is looked for in the "agenda" folder of the source installation.
  if (fs::ExtractFilePath(*source).empty() && !sourceFolder)
    return Usage(err, "\"" + *source + "\" non ha cartella: indicare --cartella-sorgente (vi si cerca agenda\\" +
                          *source + ")");

  try {
    // Installed before any connection is opened, so a stop during the copy is handled as its
    // message says.
    EndOnSignals("\nConversione dell'agenda interrotta dall'utente: la copia in corso è annullata e l'agenda "
                 "resta com'era.\n");
    // The program folder is set first, because the target configuration is read from it.
    SetProgramFolder(*program);
    TargetConnections target;
    OpenTargetConfiguration(target);
    ConversionObjects objects(target);
    // Maps "1"…"3" to 0…2.
    const int agendaIndex = agenda[0] - '1';
    const AgendaResult result = ConvertAgenda(objects, *source, agendaIndex, sourceFolder.value_or(""));
    // The singular form is chosen for exactly one rejected appointment.
    out << AgendaCaption(agendaIndex) << ": " << result.copied << " appuntamenti copiati da " << *source << ", "
        << result.rejected << (result.rejected == 1 ? " non copiato" : " non copiati")
        << (result.rejected > 0 ? " (vedere il rapporto)" : "") << "\nRapporto: " << fs::Utf8Path(result.report) << '\n';
    // A problem writing the report is only a warning; the exit code stays kExitOk.
    if (!result.reportProblem.empty()) err << "Attenzione: " << result.reportProblem << '\n';
    return kExitOk;
  } catch (const std::exception& e) {
    // Any std::exception from setup or conversion ends the verb through JobError.
    return JobError(err, "agende", e.what());
  }
}

}  // namespace molvera::app
