// The verb "verifica": the check before a patient import, on the same options as "pazienti"; it
// writes nothing but its report.

#include <ostream>
#include <string>

#include "app/ImportVerbOptions.h"
#include "app/Verbs.h"
#include "import/check/ImportCheck.h"

namespace molvera::app {

int RunVerifica(const VerbArguments& args, std::ostream& out, std::ostream& err) {
  VerbOptions parsed;
  if (!parsed.Parse(args, ImportVerbSyntax())) return UsageError(err, parsed.problem, "verifica");
  ImportRequest request;
  if (const auto ended = ReadImportVerbOptions(parsed, "verifica", err, request)) return *ended;
  try {
    const ImportCheckResult result = CheckBeforeImport(request);
    out << "Verifica di " << result.source << " per l'Archivio " << result.archive << '\n' << CheckSummary(result);
    return result.Problems() == 0 ? kExitOk : kExitLeftBehind;
  } catch (const std::exception& e) {
    err << "Verifica impossibile: " << e.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace molvera::app
