#pragma once
// What the verbs "pazienti" and "demo" print about a patient import: the progress bar, the
// counts, the times, and where the pictures went.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "import/ImportObserver.h"
#include "target/dbNameUtils.h"

namespace molvera::app {

// The patients done out of the total, as a bar on the error stream, redrawn in place.
class ProgressBar : public ImportObserver {
 public:
  explicit ProgressBar(std::ostream& err) : err_(err) {}
  void ImportStarted(std::int64_t total) override;
  void PatientImported(const SourcePatient&, std::int32_t) override { Step(); }
  void PatientSkipped(const SourcePatient&, const std::string&) override { Step(); }
  void PatientFailed(const SourcePatient&, const std::string&) override { Step(); }
  void ImportFinished(const ImportCounts&) override;

 private:
  void Step();
  void Draw();

  std::ostream& err_;
  std::int64_t total_ = 0, done_ = 0, shown_ = -1;
};

// Seconds with one decimal and a decimal comma, as an Italian reader writes them.
std::string Seconds(double seconds);

// One line per count: patients, folders, clinical rows, movements, and what was left out.
void PrintCounts(std::ostream& out, const ImportCounts& counts);

// How the pictures of an import into `archive` (1 or 2) are stored, as the IMP_IMMAGINI row of
// the configuration database says: embedded in GRAPHICS, or copied into the image folder (named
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
