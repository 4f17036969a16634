#pragma once
// How fast the archive takes rows when a group is written (many rows to a statement), measured by
// writing throw-away rows into it and undoing them at once: the check before an import estimates
// the import's time from it, so an archive on a server across a network counts as such.

#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBTransaction.h"

namespace molvera {

// Rows per second the archive took, measured inside `transaction` (started when it is not
// active) behind a savepoint that is rolled back: nothing stays. Raises ib::IBError when the
// archive cannot be written.
double MeasureWritePace(ib::TIBDatabase& archive, ib::TIBTransaction& transaction);

}  // namespace molvera
