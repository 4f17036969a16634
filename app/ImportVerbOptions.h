#pragma once
// The options "pazienti", "verifica" and "riconcilia" share, as the window's patient tab gives
// them: the source table, the installation, the archive, the source system, the lire conversion
// and the pictures; read into the import's own request.

#include <optional>
#include <ostream>
#include <string_view>

#include "app/VerbOptions.h"
#include "import/common/ImportRequest.h"

namespace molvera::app {

// The shared options, to add to a verb's own.
VerbSyntax ImportVerbSyntax();

// Reads them from parsed options into `out`; on a problem, says it with the verb's usage and
// returns the exit code to end with. Images are asked for unless refused: the import takes them
// whenever the source has an image table, as the window does.
std::optional<int> ReadImportVerbOptions(const VerbOptions& parsed, std::string_view verb, std::ostream& err,
                                         ImportRequest& out);

}  // namespace molvera::app
