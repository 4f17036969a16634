#pragma once
// The figures of a record folder worked out again from the rows the archive holds for it: each
// clinical row without a discounted price gets its share of the folder's discount, and the
// folder's estimate, discounted total, treatments done and accrued, payments on account,
// invoiced total, date of the last payment and partial balance follow from its rows. A total
// that disagrees with its own rows is a difference.

#include <cstdint>
#include <functional>
#include <vector>

#include "import/audit/ArchiveRows.h"
#include "import/audit/Expected.h"
#include "platform/Currency.h"

namespace molvera::audit {

// A clinical row of the folder: what the rules expect of it (`expected`, null for a row the
// source does not have) and what the archive holds.
struct ClinicalPair {
  ExpectedRow* expected;
  const ArchivedRow* archived;
};

// Completes the expectations of the folder row `folder` (which holds what the copy gives) and of
// its clinical rows from the archive's rows of the folder. `balanceByDueDates` runs the archive's
// own procedure for a folder billed by due dates (0 when it cannot).
void ExpectFolderTotals(ExpectedRow& folder, const ArchiveRows& archive, std::vector<ClinicalPair>& clinical,
                        const std::vector<const ArchivedRow*>& movements,
                        const std::function<Currency()>& balanceByDueDates);

}  // namespace molvera::audit
