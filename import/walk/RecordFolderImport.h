#pragma once
// One source record folder (the current row of QueryCart) into Cartelle for the patient
// ctx.NewPatientCode, with its accounting movements and invoices, its clinical rows priced by
// the folder's calculator, its totals and its balance, in the fixed order of work.

#include <cstddef>
#include <vector>

#include "import/walk/ImportContext.h"

namespace molvera {

// Raises on an error that ends the patient (the caller rolls the patient back). With ctx.held, the
// folder's rows are handed to the patient's held rows instead of being written.
void ImportRecordFolder(ImportContext& ctx);

// A held folder whose movements and clinical rows were written apart from it, some refused: its
// figures worked out again over the rows the archive took (`refusedClinical`: the places of the
// refused clinical rows among those held), a changed discounted price written at once. The
// folder's rows then hold only what the archive took. Raises as the folder's import does.
void WorkOutWrittenFolderAgain(ImportContext& ctx, HeldFolder& folder, const std::vector<std::size_t>& refusedClinical);
// The balance of a held folder billed by due dates, from the archive once its movements are in.
void SettleWrittenFolderBalance(ImportContext& ctx, HeldFolder& folder);

}  // namespace molvera
