#pragma once
// One source record folder (the current row of QueryCart) into Cartelle for the patient
// ctx.NewPatientCode, with its accounting movements and invoices, its clinical rows priced by
// the folder's calculator, its totals and its balance, in the fixed order of work.

#include "import/walk/ImportContext.h"

namespace molvera {

// Raises on an error that ends the patient (the caller rolls the patient back).
void ImportRecordFolder(ImportContext& ctx);

}  // namespace molvera
