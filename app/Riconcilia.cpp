// The verb "riconcilia": the reconciliation of a recorded import with its source, at any time
// after it, on the same options as "verifica".

#include <ostream>
#include <string>

#include "app/ImportVerbOptions.h"
#include "app/JobOutput.h"
#include "app/Verbs.h"
#include "import/job/PatientImportJob.h"
#include "platform/FileSystem.h"

namespace molvera::app {

int RunRiconcilia(const VerbArguments& args, std::ostream& out, std::ostream& err) {
  VerbOptions parsed;
  if (!parsed.Parse(args, ImportVerbSyntax())) return UsageError(err, parsed.problem, "riconcilia");
  ImportRequest request;
  if (const auto ended = ReadImportVerbOptions(parsed, "riconcilia", err, request)) return *ended;
  try {
    const ReconcileOutcome outcome = ReconcileImport(request, nullptr);
    const RecordedImport& import = outcome.import;
    out << "Riconciliazione dell'importazione del " << import.First().id << " (" << import.Last().state << ", "
        << import.runs.size() << (import.runs.size() == 1 ? " esecuzione" : " esecuzioni") << ")\n";
    out << "Rapporto: " << fs::Utf8Path(outcome.report) << '\n';
    out << ReconciliationSummary(outcome.reconciliation);
    return outcome.reconciliation.Clean() ? kExitOk : kExitLeftBehind;
  } catch (const std::exception& e) {
    return JobError(err, "riconcilia", e.what());
  }
}

}  // namespace molvera::app
