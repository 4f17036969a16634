#pragma once
// The clinical rows of one record folder: each source row of QueryClin into Clinica, then the
// pricing of the rows written and the folder's totals (estimate, discounted estimate, treatments
// done, accrued treatments) on its Cartelle row and in the price calculator.

#include <string>

#include "access/firebird/IBField.h"
#include "import/walk/ImportContext.h"

namespace molvera {

// The current row of QueryClin into a new row of IBClin. A row that fails after the append is
// cancelled, reported and counted; the append itself raises.
void ImportClinicalRow(ImportContext& ctx);

// Expects IBClin reopened on the folder, IBCart on the folder's row and ctx.ps loaded from it.
// Raises on any failure (it ends the patient).
void PriceClinicalRows(ImportContext& ctx);

// A folder total is written when it differs from the stored one; a null total differs from
// every value, so a folder never keeps a null where its rows give 0.
bool TotalDiffers(const ib::TIBField& stored, Currency value);

}  // namespace molvera
