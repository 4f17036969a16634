#pragma once
// The accounting movements of one record folder: each source row of QueryCont into Contab with
// the target's conventions (account defaults by kind, invoice flags, the invoice heading from
// the patient's own or billing data, kind 9 written as 7, and the exchange of IMPORTORA and
// IMPORTOIVA for Q-Desk 2001 invoices). Kind 10 is not imported.

#include "access/firebird/IBDataSet.h"
#include "access/paradox/SourceDataSet.h"
#include "import/walk/ImportContext.h"

namespace molvera {

// The current row of QueryCont into a new row of IBCont. A movement that fails after the append
// is cancelled, reported and counted; reading its kind or the append itself raises.
void ImportAccountingRow(ImportContext& ctx);

// The heading columns Cognome, Nome, Indirizzo, Citta, CAP, Provincia, CF of the current target
// row from the current patient row: from the billing columns ("CognomeF"...) when "CognomeF" is
// set, else from the patient's own. Columns missing on either side are skipped; the first call
// of an import says once, through ctx.observer.Notice, which ones are missing.
void CopyInvoiceHeading(ImportContext& ctx, ib::TIBDataSet& target, paradox::TSourceDataSet& patients);

}  // namespace molvera
