/*
 * Finishes a folder's Cartelle row from its movements. TotalFolderPayments sums IBCont, tracks the
 * latest payment date, writes the totals that differ, and reloads ctx.ps from the row.
 * SettleFolderBalance chooses the balance source by CLIN_SCAD and stores the result. The due-date
 * stored procedure is created once per context and then reused.
 */
#include "import/walk/FolderBalance.h"

#include <memory>

#include "import/walk/ClinicalRows.h"
#include "import/walk/DropReport.h"

namespace molvera {

void LoadPriceCalculator(ImportContext& ctx) {
  ib::TIBDataSet& cart = ctx.target.IBCart;
  // ps is loaded from the Cartelle row's estimate, discount amount, treatments done, discount
  // percentage and CLIN_SCAD.
  ctx.ps.SetPrezziCartella(cart.FieldByName("preventivo").AsCurrency(), cart.FieldByName("scontoimporto").AsCurrency(),
                           cart.FieldByName("curefatte").AsCurrency(),
                           static_cast<std::int32_t>(cart.FieldByName("sconto").AsInteger()),
                           cart.FieldByName("clin_scad").AsString(), Currency());
}

void TotalFolderPayments(ImportContext& ctx) {
  ib::TIBDataSet& cont = ctx.target.IBCont;
  ib::TIBDataSet& cart = ctx.target.IBCart;
  Currency payments, invoiced;
  for (cont.First(); !cont.Eof(); cont.Next()) {
    const std::int64_t kind = cont.FieldByName("Tipo").AsInteger();
    // Kinds 0 and 8 add to ACCONTI, kinds 1 and 7 add to FATTURATO, and any other kind adds to
    // neither.
    if (kind == 0 || kind == 8) {
      payments += cont.FieldByName("Importo").AsCurrency();
      // A null date is never later than the stored one; a null stored date is earlier than any.
      const ib::TIBField& date = cont.FieldByName("Data");
      if (!date.IsNull() && date.AsDateTime() > cart.FieldByName("DATA_ACCONTO").AsDateTime()) {
        cart.Edit();
        cart.FieldByName("DATA_ACCONTO").SetAsDateTime(date.AsDateTime());
      }
    } else if (kind == 1 || kind == 7) {
      invoiced += cont.FieldByName("Importo").AsCurrency();
    }
  }
  if (TotalDiffers(cart.FieldByName("ACCONTI"), payments)) {
    cart.Edit();
    cart.FieldByName("ACCONTI").SetAsCurrency(payments);
  }
  if (TotalDiffers(cart.FieldByName("FATTURATO"), invoiced)) {
    cart.Edit();
    cart.FieldByName("FATTURATO").SetAsCurrency(invoiced);
  }
  // ps is reloaded before the post, from the totals just set on the row.
  LoadPriceCalculator(ctx);
  if (cart.State() == ib::DataSetState::Edit) cart.Post();
}

Currency BalanceFromDueDates(ImportContext& ctx) {
  // Created on first use and kept in ctx, so later folders reuse the same procedure.
  if (!ctx.IBSProcSaldoScad) {
    auto proc = std::make_shared<ib::TIBStoredProc>();
    proc->Database = &ctx.target.IBDbPaz;
    proc->Transaction = &ctx.target.IBTrPa;
    proc->StoredProcName = "SALDO_DA_SCADENZE";
    ctx.IBSProcSaldoScad = proc;
  }
  ib::TIBStoredProc& proc = *ctx.IBSProcSaldoScad;
  Currency balance;
  try {
    ib::TIBDataSet& cart = ctx.target.IBCart;
    proc.Close();
    // Both parameters come from the current Cartelle row, so IBCart must be on the folder being
    // settled.
    proc.ParamByName("CUST_NO").SetAsInteger(cart.FieldByName("CODICE_CLIENTE").AsInteger());
    proc.ParamByName("CART_NO").SetAsInteger(cart.FieldByName("NUMERO_CARTELLA").AsInteger());
    proc.ExecProc();
    balance = proc.ParamByName("TOT_SALDO").AsCurrency();
  } catch (...) {
    RethrowIfArchiveLost();
    // Every folder it happens to is named: its balance is written as 0 but was never computed.
    balance = Currency();
    const std::string reason = "saldo da scadenze non calcolato, scritto 0: " + CurrentErrorText();
    std::string folder;
    try {
      folder = ctx.target.IBCart.FieldByName("NUMERO_CARTELLA").AsString();
    } catch (...) {
      // The line still names the patient.
    }
    // Counted as a dropped column, the same way the copy rules report theirs.
    ++ctx.counts.columnsDropped;
    ctx.observer.ColumnDropped(ctx.patient, "Cartelle", "SALDOPARZIALE", folder, reason);
  }
  // Reached after success and after a swallowed failure alike.
  proc.Close();
  return balance;
}

void SettleFolderBalance(ImportContext& ctx) {
  ib::TIBDataSet& cart = ctx.target.IBCart;
  Currency balance = cart.FieldByName("CLIN_SCAD").AsString() == "1"
                         ? BalanceFromDueDates(ctx)
                         : cart.FieldByName("CureMaturate").AsCurrency() - cart.FieldByName("ACCONTI").AsCurrency();
  // The comparison comes before the rounding below. For example, with a stored 0 and a computed
  // 0.50, the values differ, the balance becomes 0, and 0 is written.
  if (!TotalDiffers(cart.FieldByName("SALDOPARZIALE"), balance)) return;
  // Any balance strictly between -1 and 1 is written as 0: 0.99 becomes 0, while -1 stays -1.
  if (balance > Currency::FromInteger(-1) && balance < Currency::FromInteger(1)) balance = Currency();
  // The row is left in edit; this function does not post it.
  cart.Edit();
  cart.FieldByName("SALDOPARZIALE").SetAsCurrency(balance);
}

}  // namespace molvera
