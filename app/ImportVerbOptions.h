#pragma once
// The options "pazienti" and "verifica" share, as the window's patient tab gives them: the
// source table, the installation, the archive, the source system, the lire conversion and the
// pictures.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "app/VerbOptions.h"
#include "import/walk/ImportContext.h"

namespace molvera::app {

struct ImportVerbOptions {
  std::string source;
  std::filesystem::path programFolder;
  int archive = 1;
  ImportOptions options;  // importImages: whenever the source has an image table, unless refused
  std::filesystem::path reportFolder;
};

// The shared options, to add to a verb's own.
VerbSyntax ImportVerbSyntax();

// Reads them from parsed options; on a problem, says it with the verb's usage and returns the
// exit code to end with.
std::optional<int> ReadImportVerbOptions(const VerbOptions& parsed, std::string_view verb, std::ostream& err,
                                         ImportVerbOptions& out);

}  // namespace molvera::app
