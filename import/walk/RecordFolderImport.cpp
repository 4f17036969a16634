#include "import/walk/RecordFolderImport.h"

#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "import/walk/AccountingRows.h"
#include "import/walk/ClinicalRows.h"
#include "import/walk/DropReport.h"
#include "import/rules/FieldRules.h"
#include "import/walk/FolderBalance.h"
#include "platform/LocalTime.h"

namespace molvera {

namespace {

TDateTime Today() {
  const std::time_t now = std::time(nullptr);
  const std::tm local = LocalTime(now);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The folder row itself: copied, MODULO 1, today's date for a missing opening date, DISATTIVA as
// "0" or "1", FIDO_PAZ 0, posted. An unposted row is cancelled before the error leaves,
// so IBCart is never left holding half a folder.
void PostFolderRow(ImportContext& ctx) {
  ib::TIBDataSet& cart = ctx.target.IBCart;
  cart.Append();
  try {
    CopyRowColumns(ctx.Copy(), cart, ctx.source.QueryCart);
    cart.FieldByName("MODULO").SetAsInteger(1);
    ib::TIBField& opened = cart.FieldByName("DATA_APERTURA");
    if (opened.IsNull()) opened.SetAsDateTime(Today());
    ib::TIBField& disabled = cart.FieldByName("DISATTIVA");
    const std::string flag = disabled.AsString();
    if (flag != "0" && flag != "1") disabled.SetAsString(flag.empty() ? "0" : "1");
    cart.FieldByName("FIDO_PAZ").SetAsInteger(0);
    cart.Post();
  } catch (...) {
    cart.Cancel();
    throw;
  }
}

// The folder's rows are new: its movements and clinical rows start with none.
void OpenOnFolder(ImportContext& ctx, ib::TIBDataSet& ds, std::int64_t folder) {
  ds.Close();
  ds.ParamByName("idcod").SetAsInteger(ctx.NewPatientCode);
  ds.ParamByName("ncart").SetAsInteger(folder);
  ds.OpenEmpty();
}

std::vector<Variant> RowValues(ib::TIBDataSet& ds) {
  std::vector<Variant> values;
  for (int i = 0; i < ds.FieldCount(); ++i) values.push_back(ds.Fields(i).AsVariant());
  return values;
}

// The folder's row, movements and clinical rows are kept in their datasets while the totals,
// prices and balance are worked out on them, and written once with their final values. Rows
// not written when the folder fails are dropped.
class HeldFolderRows {
 public:
  explicit HeldFolderRows(ImportContext& ctx)
      : datasets_{&ctx.target.IBCart, &ctx.target.IBCont, &ctx.target.IBClin}, exceptions_(std::uncaught_exceptions()) {
    for (ib::TIBDataSet* ds : datasets_) ds->CachedUpdates = true;
  }
  ~HeldFolderRows() {
    const bool failed = std::uncaught_exceptions() > exceptions_;
    for (ib::TIBDataSet* ds : datasets_) {
      ds->CachedUpdates = false;
      if (failed) ds->CancelUpdates();
    }
  }
  HeldFolderRows(const HeldFolderRows&) = delete;
  HeldFolderRows& operator=(const HeldFolderRows&) = delete;

 private:
  ib::TIBDataSet* datasets_[3];
  int exceptions_;
};

// Rows the server refused leave the import's counts and are reported, as a refused insert is.
void ReportRefused(ImportContext& ctx, const std::vector<ib::TIBDataSet::UpdateFailure>& refused,
                   const std::string& table, const std::string& folder, std::int64_t& imported,
                   const std::vector<std::int64_t>* invoiceTextsLeftOut) {
  for (const ib::TIBDataSet::UpdateFailure& failure : refused) {
    --imported;
    if (invoiceTextsLeftOut) ctx.counts.invoiceDescriptionsLeftOut -= (*invoiceTextsLeftOut)[failure.index];
    ++ctx.counts.rowsDropped;
    ctx.observer.RowDropped(ctx.patient, table, folder, failure.error.what());
  }
}

// The payments and invoiced totals, the price calculator loaded from the folder, the clinical
// rows priced and the folder's totals, and its partial balance, over the rows in the datasets.
void WorkOutFolderFigures(ImportContext& ctx, bool balance) {
  TotalFolderPayments(ctx);
  LoadPriceCalculator(ctx);
  PriceClinicalRows(ctx);
  if (balance) SettleFolderBalance(ctx);
}

// The figures again over the rows the server took, from what they were first worked out from;
// each change is written as an update. `refusedClinical`: the places of the refused clinical
// rows among those first made, in order.
void WorkOutFiguresAgain(ImportContext& ctx, const FolderSources& sources,
                         const std::vector<std::size_t>& refusedClinical, bool balance) {
  ib::TIBDataSet& cart = ctx.target.IBCart;
  ib::TIBDataSet& clin = ctx.target.IBClin;
  cart.Edit();
  for (int i = 0; i < cart.FieldCount(); ++i) cart.Fields(i).SetValue(sources.folder[i]);
  std::size_t row = 0, refused = 0;
  for (clin.First(); !clin.Eof(); clin.Next(), ++row) {
    while (refused < refusedClinical.size() && refusedClinical[refused] == row + refused) ++refused;
    const Variant& copied = sources.discountedPrices[row + refused];
    if (clin.FieldByName("PREZZOSC").AsVariant() == copied) continue;
    clin.Edit();
    clin.FieldByName("PREZZOSC").SetValue(copied);
    clin.Post();
  }
  WorkOutFolderFigures(ctx, balance);
  if (cart.State() == ib::DataSetState::Edit) cart.Post();
}

// Writes the held rows: the folder (a refusal ends the patient), then its movements and its
// clinical rows. When the server refuses some of them the figures are worked out again without.
void WriteHeldRows(ImportContext& ctx, const FolderSources& sources, bool balanceWorkedOut) {
  for (const ib::TIBDataSet::UpdateFailure& failure : ctx.target.IBCart.ApplyUpdates()) throw failure.error;
  const auto movements = ctx.target.IBCont.ApplyUpdates();
  const auto clinical = ctx.target.IBClin.ApplyUpdates();
  ReportRefused(ctx, movements, TargetTableName(ctx.target.IBCont), sources.movementsFolder,
                ctx.counts.movementsImported, &sources.invoiceTextsLeftOut);
  ReportRefused(ctx, clinical, TargetTableName(ctx.target.IBClin), sources.clinicalFolder,
                ctx.counts.clinicalRowsImported, nullptr);
  std::vector<std::size_t> refusedClinical;
  for (const auto& failure : clinical) refusedClinical.push_back(failure.index);
  if (!movements.empty() || !clinical.empty()) WorkOutFiguresAgain(ctx, sources, refusedClinical, balanceWorkedOut);
}

// The held folder row as the folder's only row of IBCart, kept there (not written).
void HoldFolderRow(ImportContext& ctx, const HeldRow& values) {
  ib::TIBDataSet& cart = ctx.target.IBCart;
  cart.Close();
  cart.CachedUpdates = true;
  cart.OpenEmpty();
  cart.Append();
  for (int i = 0; i < cart.FieldCount(); ++i) cart.Fields(i).SetValue(values[i]);
  cart.Post();
}

// The folder row back from IBCart, which holds nothing more.
HeldRow TakeFolderRow(ImportContext& ctx) {
  ib::TIBDataSet& cart = ctx.target.IBCart;
  if (cart.State() == ib::DataSetState::Edit) cart.Post();
  std::vector<HeldRow> rows = cart.TakeUpdates();
  cart.CachedUpdates = false;
  return rows.at(0);
}

// The folder's rows handed to the patient's held rows.
void HandOver(ImportContext& ctx, FolderSources sources, bool byDueDates) {
  HeldFolder folder;
  folder.folder = TakeFolderRow(ctx);
  folder.movements = ctx.target.IBCont.TakeUpdates();
  folder.clinical = ctx.target.IBClin.TakeUpdates();
  folder.sources = std::move(sources);
  folder.byDueDates = byDueDates;
  ctx.held->folders.push_back(std::move(folder));
}

std::vector<Variant> ColumnValues(ib::TIBDataSet& ds, const char* column) {
  std::vector<Variant> values;
  for (ds.First(); !ds.Eof(); ds.Next()) values.push_back(ds.FieldByName(column).AsVariant());
  return values;
}

}  // namespace

void WorkOutWrittenFolderAgain(ImportContext& ctx, HeldFolder& folder, const std::vector<std::size_t>& refusedClinical) {
  HoldFolderRow(ctx, folder.folder);
  ctx.target.IBCont.OpenOnRows(folder.movements);
  ctx.target.IBClin.OpenOnRows(folder.clinical);
  WorkOutFiguresAgain(ctx, folder.sources, refusedClinical, !folder.byDueDates);
  folder.folder = TakeFolderRow(ctx);
  folder.clinical.clear();
  ib::TIBDataSet& clin = ctx.target.IBClin;
  for (clin.First(); !clin.Eof(); clin.Next()) folder.clinical.push_back(RowValues(clin));
  // The prices as copied of the rows the archive took, for any later working out.
  std::vector<Variant> prices;
  for (std::size_t i = 0, refused = 0; i < folder.sources.discountedPrices.size(); ++i) {
    if (refused < refusedClinical.size() && refusedClinical[refused] == i) {
      ++refused;
      continue;
    }
    prices.push_back(folder.sources.discountedPrices[i]);
  }
  folder.sources.discountedPrices = std::move(prices);
}

void SettleWrittenFolderBalance(ImportContext& ctx, HeldFolder& folder) {
  HoldFolderRow(ctx, folder.folder);
  SettleFolderBalance(ctx);
  folder.folder = TakeFolderRow(ctx);
  folder.settled = true;
}

void ImportRecordFolder(ImportContext& ctx) {
  ib::TIBDataSet& cart = ctx.target.IBCart;
  const HeldFolderRows held(ctx);
  FolderSources sources;
  PostFolderRow(ctx);
  sources.folder = RowValues(cart);
  const std::int64_t folder = cart.FieldByName("numero_cartella").AsInteger();

  ib::TIBDataSet& cont = ctx.target.IBCont;
  OpenOnFolder(ctx, cont, folder);
  paradox::TQuery& movements = ctx.source.QueryCont;
  for (movements.First(); !movements.Eof(); movements.Next()) {
    if (sources.movementsFolder.empty()) sources.movementsFolder = SourceFolderText(movements);
    const std::int64_t imported = ctx.counts.movementsImported, textsLeftOut = ctx.counts.invoiceDescriptionsLeftOut;
    ImportAccountingRow(ctx);
    if (ctx.counts.movementsImported > imported)
      sources.invoiceTextsLeftOut.push_back(ctx.counts.invoiceDescriptionsLeftOut - textsLeftOut);
  }
  TotalFolderPayments(ctx);

  LoadPriceCalculator(ctx);

  ib::TIBDataSet& clin = ctx.target.IBClin;
  OpenOnFolder(ctx, clin, folder);
  paradox::TQuery& treatments = ctx.source.QueryClin;
  for (treatments.First(); !treatments.Eof(); treatments.Next()) {
    if (sources.clinicalFolder.empty()) sources.clinicalFolder = SourceFolderText(treatments);
    ImportClinicalRow(ctx);
  }
  sources.discountedPrices = ColumnValues(clin, "PREZZOSC");
  PriceClinicalRows(ctx);

  // The procedure of a folder billed by due dates reads the folder's movements from the archive.
  const bool byDueDates = cart.FieldByName("CLIN_SCAD").AsString() == "1";
  if (!byDueDates) SettleFolderBalance(ctx);
  if (ctx.held) {
    HandOver(ctx, std::move(sources), byDueDates);
    ++ctx.counts.foldersImported;
    return;
  }
  WriteHeldRows(ctx, sources, !byDueDates);
  if (byDueDates) SettleFolderBalance(ctx);
  if (cart.State() == ib::DataSetState::Edit) cart.Post();
  ++ctx.counts.foldersImported;
}

}  // namespace molvera
