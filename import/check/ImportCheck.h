#pragma once
// The check before a patient import ("verifica"): the source archive read whole, the way the
// import will read it (the same bindings and filters, the same profile and column rules), set
// against the target archive's table descriptions. It writes nothing but its report, and lists
// what the import will take and, above all, what it will not move: patients it leaves out, rows
// no patient reaches, values the target would refuse or cut, source columns no target column
// receives, tables missing or damaged, pictures whose file cannot be found; and an estimate of
// the import's time.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "import/audit/ArchiveSurvey.h"
#include "import/common/ImportRequest.h"
#include "platform/Error.h"

namespace molvera {

// One kind of finding, with how many and every example.
struct CheckFinding {
  std::string title;
  bool notMoved = true;  // counts among the problems: something will not be moved
  std::int64_t count = 0;
  std::vector<SourceRowExample> items;
};

struct ImportCheckResult {
  std::string source;
  int archive = 1;
  std::int64_t patientRows = 0;       // rows of the patient table
  std::int64_t patientsToImport = 0;  // those the import will take
  std::int64_t folders = 0, clinicalRows = 0, movements = 0, images = 0;  // rows it will write
  double estimatedSeconds = 0;
  std::vector<CheckFinding> findings;  // in the order a technician reads them
  std::filesystem::path report;
  std::int64_t Problems() const;       // findings that mean something will not be moved
};

// The source or the target cannot be read at all: the check cannot run.
class CheckCannotRun : public Error {
 public:
  using Error::Error;
};

// Runs the check and writes its report. Raises CheckCannotRun when the source patient table or
// the target archive cannot be read.
ImportCheckResult CheckBeforeImport(const ImportRequest& request);

// The few lines a technician reads at a glance, then the findings grouped, each with its count and
// the first few examples by patient code and name, the report's path, and last exactly
// "verifica: pazienti N, da importare M, problemi K".
std::string CheckSummary(const ImportCheckResult& result);

}  // namespace molvera
