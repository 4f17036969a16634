#pragma once
// A commit group's held patients (HeldPatient.h) written into the archive, in the group's open
// transaction: table by table, many rows to a statement (ib::TIBDataSet::InsertRows), so the
// archive is called a few times per group whatever its size. Anagrafica first, whose keys the
// other rows then carry instead of their stand-in codes; movements and clinical rows; the figures
// of each folder worked out again over the rows the archive took, when it refused some; the
// balance of the folders billed by due dates, which the archive's procedure gives once their
// movements are in; folders, anamneses, and images last.
//
// The writing runs behind a savepoint. A patient whose row, folder or anamnesis the archive
// refuses is left out whole: what was written is undone back to the savepoint and written again
// without it, with the keys already drawn. Each patient left out is told (PatientFailed) with the
// archive's words, and its row counts and copied pictures are taken back.

#include <vector>

#include "import/walk/HeldPatient.h"
#include "import/walk/ImportContext.h"

namespace molvera {

// Sets each written patient's code; a patient left out keeps its reason in `failure`. Raises an
// error of the archive that is not one patient's (a lost archive, say): the caller gives up the
// group.
void WriteHeldPatients(ImportContext& ctx, std::vector<HeldPatient>& patients);

}  // namespace molvera
