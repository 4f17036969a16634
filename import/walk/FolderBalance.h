#pragma once
// The folder's payments, invoiced total and balance, from the Contab rows just written: ACCONTI
// (kinds 0 and 8), FATTURATO (kinds 1 and 7), the latest payment date DATA_ACCONTO, and the
// partial balance SALDOPARZIALE (accrued treatments less payments, or from the due dates through
// SALDO_DA_SCADENZE for a folder whose CLIN_SCAD is "1").

#include "import/walk/ImportContext.h"

namespace molvera {

// Loads ctx.ps from the folder row of IBCart (preventivo, scontoimporto, curefatte, sconto,
// clin_scad, and 0 for the second estimate).
void LoadPriceCalculator(ImportContext& ctx);

// Totals the rows of IBCont (reopened on the folder) into the folder row, loads the price
// calculator and posts the folder when it changed. Raises on any failure.
void TotalFolderPayments(ImportContext& ctx);

// SALDO_DA_SCADENZE for the folder row of IBCart, run inside the patient's transaction, which it
// neither commits nor ends: it sees the patient's rows written so far. Never raises: a failure
// gives 0 and a report line (ColumnDropped of SALDOPARZIALE) naming the patient and the folder.
Currency BalanceFromDueDates(ImportContext& ctx);

// The folder's SALDOPARZIALE, written (edit state, not posted) when it differs from the stored
// value; an amount between -1 and 1 exclusive is written as 0.
void SettleFolderBalance(ImportContext& ctx);

}  // namespace molvera
