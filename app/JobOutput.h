#pragma once
// What the verbs "pazienti" and "demo" print about a patient import: the progress (ProgressBar.h),
// the counts, the times, and where the pictures went.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "app/ProgressBar.h"
#include "import/common/ImportObserver.h"
#include "import/job/PatientImportJob.h"
#include "target/dbNameUtils.h"

namespace molvera::app {

// Seconds with one decimal and a decimal comma, as an Italian reader writes them.
std::string Seconds(double seconds);

// A length of time as a person reads it: "12,3 s", "2 min 05 s", "1 h 02 min".
std::string Duration(double seconds);

// The reconciliation as an aligned table with a totals row, the time taken, the counts that need a
// sentence and, as the last line, exactly "riconciliazione: pazienti M, differenze K".
// `importSeconds`, when given, is what the import took before it.
std::string ReconciliationSummary(const Reconciliation& reconciliation,
                                  std::optional<double> importSeconds = std::nullopt);

// One line per count: patients, folders, clinical rows, movements, and what was left out.
void PrintCounts(std::ostream& out, const ImportCounts& counts);

// The first line after an import: stopped by the user, stopped at the limit (`limit`), done
// ("Conversione terminata"), or done with something left behind.
std::string ImportEnding(const PatientImportOutcome& outcome, std::int64_t limit);

// kExitOk when everything moved (rules aside) and the report is whole, else kExitLeftBehind; an
// import stopped at its limit is judged on the patients it took.
int ImportExitCode(const PatientImportOutcome& outcome);

// How the pictures of an import into `archive` (1 or 2) are stored, as the IMP_IMMAGINI row of
// the configuration database says: embedded in the archive, or copied into the image folder (named
// in the text). Opens its own connections (the program folder must be set) and closes them.
std::string DescribeImageStorage(int archive);

// The IMMAGINI rows of a patient archive by how their picture is kept.
struct ArchiveImages {
  std::int64_t rows = 0;
  std::int64_t embedded = 0;  // GRAPHICS holds data
  std::int64_t copied = 0;    // EXTFILE in the archive-relative form "+\..."
  std::int64_t elsewhere = 0; // EXTFILE naming any other place (the source's files left alone)
};

// Counts the rows of archive 1 or 2 through `target` (OpenTargetConfiguration done); the archive
// connection is closed again.
ArchiveImages CountArchiveImages(TargetConnections& target, int archive);

}  // namespace molvera::app
