/*
 * Declares the options the patient-import verbs share and reads them into an ImportRequest. It
 * checks required and conflicting options before filling the request, so the request is written
 * only after every check has passed.
 */
#include "app/ImportVerbOptions.h"

#include "import/common/SourceProfiles.h"

namespace molvera::app {

VerbSyntax ImportVerbSyntax() {
  // The first list holds options taking a value, the second holds flags tested with Has.
  return {{"--sorgente", "--cartella-programma", "--archivio", "--gestionale", "--cartella-immagini", "--rapporto"},
          {"--euro", "--immagini", "--senza-immagini", "--lascia-immagini"},
          0};
}

std::optional<int> ReadImportVerbOptions(const VerbOptions& parsed, std::string_view verb, std::ostream& err,
                                         ImportRequest& out) {
  const auto source = parsed.Get("--sorgente");
  const auto program = parsed.Get("--cartella-programma");
  if (!source) return UsageError(err, "Manca --sorgente (la tabella dei pazienti)", verb);
  if (!program) return UsageError(err, "Manca --cartella-programma (la cartella di config.ini)", verb);
  if (parsed.Has("--immagini") && parsed.Has("--senza-immagini"))
    return UsageError(err, "--immagini e --senza-immagini si escludono: indicarne una sola", verb);
  if (parsed.Has("--senza-immagini") && parsed.Has("--lascia-immagini"))
    return UsageError(err, "--lascia-immagini vale solo importando le immagini: togliere --senza-immagini", verb);
  const std::string archive = parsed.Get("--archivio", "1");
  if (!ParseNumber(archive, out.archive) || (out.archive != 1 && out.archive != 2))
    return UsageError(err, "Archivio non valido: " + archive + " (1 o 2)", verb);
  // The default is kPravel's number as text; ProfileNamed accepts either a number or a name.
  const std::string profile = parsed.Get("--gestionale", std::to_string(kPravel));
  const std::optional<int> index = ProfileNamed(profile);
  if (!index) return UsageError(err, "Gestionale non valido: " + profile + " (0-3 o il nome)", verb);

  out.sourceFile = *source;
  // Made absolute here, against the current directory at the time of parsing.
  out.programFolder = std::filesystem::absolute(*program);
  out.reportFolder = parsed.Get("--rapporto", "");
  out.options.profile = *index;
  out.options.convertLire = parsed.Has("--euro");
  // As the window: images are imported whenever the source has an image table, unless refused.
  out.options.importImages = !parsed.Has("--senza-immagini");
  out.options.leaveImageFiles = parsed.Has("--lascia-immagini");
  out.options.imagingFolder = parsed.Get("--cartella-immagini", "");
  // No value means the request is complete and the verb may go on.
  return std::nullopt;
}

}  // namespace molvera::app
