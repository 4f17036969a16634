/*
 * Writes clinical rows and derives a folder's totals from them. ImportClinicalRow sets defaults
 * before the column copy, so copied values replace them, then normalises the tooth and the done
 * date. PriceClinicalRows walks IBClin twice. It sums the prices, fills missing discounted prices
 * through ctx.ps, and writes only the Cartelle totals that differ, posting once at the end.
 */
#include "import/walk/ClinicalRows.h"

#include "import/walk/DropReport.h"
#include "import/rules/FieldRules.h"
#include "platform/Text.h"

namespace molvera {

bool TotalDiffers(const ib::TIBField& stored, Currency value) {
  return stored.IsNull() || stored.AsCurrency() != value;
}

void ImportClinicalRow(ImportContext& ctx) {
  ib::TIBDataSet& clin = ctx.target.IBClin;
  paradox::TQuery& source = ctx.source.QueryClin;
  clin.Append();
  try {
    clin.FieldByName("STATO").SetAsString("0");
    clin.FieldByName("CONVENZIONE").SetAsString("0");
    clin.FieldByName("PROGRESSIVO").SetAsInteger(0);
    CopyRowColumns(ctx.Copy(), clin, source);
    ib::TIBField& tooth = clin.FieldByName("DENTE");
    // The tooth is upper-cased first, then a tooth of "0" becomes "GL". For example, "gl" becomes
    // "GL".
    tooth.SetAsString(Latin1Upper(tooth.AsString()));
    if (tooth.AsString() == "0") tooth.SetAsString("GL");
    // Set again after the copy, so PROGRESSIVO is 0 whatever the source held.
    clin.FieldByName("PROGRESSIVO").SetAsInteger(0);
    ib::TIBField& doneDate = clin.FieldByName("DATAFATTO");
    // A row marked done with no completion date takes its DATA, which may itself be null.
    if (clin.FieldByName("FATTO").AsString() == "1" && doneDate.IsNull()) {
      doneDate.SetValue(clin.FieldByName("DATA").AsVariant());
    }
    clin.Post();
    ++ctx.counts.clinicalRowsImported;
  } catch (...) {
    RethrowIfArchiveLost();
    const std::string reason = CurrentErrorText();
    clin.Cancel();
    ReportRowDropped(ctx, TargetTableName(clin), source, reason);
  }
}

void PriceClinicalRows(ImportContext& ctx) {
  ib::TIBDataSet& clin = ctx.target.IBClin;
  ib::TIBDataSet& cart = ctx.target.IBCart;
  TPrezziStruct& ps = ctx.ps;
  // Rows with STATO 1 are left out of every total.
  auto counted = [&clin] { return clin.FieldByName("STATO").AsInteger() != 1; };
  auto done = [&clin] { return clin.FieldByName("FATTO").AsString() == "1"; };

  Currency estimate;
  for (clin.First(); !clin.Eof(); clin.Next()) {
    if (counted()) estimate += clin.FieldByName("PREZZO").AsCurrency();
  }
  ps.Preventivo = estimate;

  Currency discounted, doneTotal;
  for (clin.First(); !clin.Eof(); clin.Next()) {
    if (!counted()) continue;
    Currency price = clin.FieldByName("PREZZOSC").AsCurrency();
    // A zero discounted price is treated as unset and computed from PREZZO with ps's discount, so
    // a row discounted to exactly 0 is recomputed too.
    if (price == Currency()) {
      clin.Edit();
      price = ps.ScontaSingoloImporto(clin.FieldByName("PREZZO").AsCurrency());
      clin.FieldByName("PREZZOSC").SetAsCurrency(price);
      clin.Post();
      // Read back: the column keeps cents only.
      price = clin.FieldByName("PREZZOSC").AsCurrency();
    }
    discounted += price;
    if (done()) doneTotal += price;
  }

  // ps.Preventivo already holds the estimate. For the other totals, ps is updated only when the
  // stored value differs; otherwise ps keeps the value it was loaded with.
  if (TotalDiffers(cart.FieldByName("PREVENTIVO"), estimate)) {
    cart.Edit();
    cart.FieldByName("PREVENTIVO").SetAsCurrency(estimate);
    ps.Preventivo = estimate;
  }
  if (TotalDiffers(cart.FieldByName("CUREFATTE"), doneTotal)) {
    cart.Edit();
    cart.FieldByName("CUREFATTE").SetAsCurrency(doneTotal);
    ps.CureFatte = doneTotal;
  }
  if (TotalDiffers(cart.FieldByName("PREVTOTSCONT"), discounted)) {
    cart.Edit();
    cart.FieldByName("PREVTOTSCONT").SetAsCurrency(discounted);
    ps.PreventivoSC = discounted;
  }
  // Computed after ps has received the new totals, so the accrued value rests on them.
  const Currency accrued = ps.CureMaturate();
  if (TotalDiffers(cart.FieldByName("CureMaturate"), accrued)) {
    cart.Edit();
    cart.FieldByName("CureMaturate").SetAsCurrency(accrued);
  }
  // Each differing total calls Edit, and this single post writes them all.
  if (cart.State() == ib::DataSetState::Edit) cart.Post();
}

}  // namespace molvera
