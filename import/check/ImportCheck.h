#pragma once
// The check before a patient import ("verifica"), a go/no-go: the source archive read whole, the
// way the import will read it (the same bindings and filters, the same profile and column rules),
// set against the target archive's table descriptions. It writes nothing but its report. What it
// finds comes in three groups: what needs attention before the import (values the archive would
// refuse or cut, values that cannot be read, pictures whose file cannot be found, tables missing
// or damaged, source columns no archive column receives, patient codes present twice, patients the
// archive would refuse, an earlier import of this file into this archive); what stated rules
// leave out (suppliers, patients without a surname, kind 10, invoice texts, the practice's general
// movements, rows no patient reaches), counted but no problem; and notes. Where the import would
// read on, so does the check, and says what it met. With an estimate of the import's time.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "import/audit/SourceTally.h"
#include "import/common/ImportRequest.h"
#include "platform/Error.h"

namespace molvera {

// One kind of finding, with how many and the examples (every one, up to a thousand).
struct CheckFinding {
  enum class Group { Attention, ByRule, Note };
  std::string title;
  Group group = Group::Attention;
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
  std::int64_t Problems() const;       // the findings that need attention
};

// The source or the target cannot be read at all: the check cannot run.
class CheckCannotRun : public Error {
 public:
  using Error::Error;
};

// Runs the check and writes its report. Raises CheckCannotRun when the source patient table or
// the target archive cannot be read at all.
ImportCheckResult CheckBeforeImport(const ImportRequest& request);

// The few lines a technician reads at a glance, then the findings grouped, each with its count and
// the first few examples by patient code and name, the report's path, and last exactly
// "verifica: pazienti N, da importare M, problemi K".
std::string CheckSummary(const ImportCheckResult& result);

}  // namespace molvera
