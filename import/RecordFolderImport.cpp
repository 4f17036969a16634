#include "import/RecordFolderImport.h"

#include <ctime>

#include "import/AccountingRows.h"
#include "import/ClinicalRows.h"
#include "import/FieldRules.h"
#include "import/FolderBalance.h"

namespace molvera {

namespace {

TDateTime Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Steps 1 to 7: the folder row itself. An unposted row is cancelled before the error leaves,
// so IBCart is never left holding half a folder.
void PostFolderRow(ImportContext& ctx) {
  ib::TIBDataSet& cart = ctx.target.IBCart;
  cart.Append();
  try {
    CopyRowColumns(ctx, cart, ctx.source.QueryCart);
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

// Closes a folder-detail dataset and opens it again on the patient and folder.
void OpenOnFolder(ImportContext& ctx, ib::TIBDataSet& ds, std::int64_t folder) {
  ds.Close();
  ds.ParamByName("idcod").SetAsInteger(ctx.NewPatientCode);
  ds.ParamByName("ncart").SetAsInteger(folder);
  ds.Open();
}

}  // namespace

void ImportRecordFolder(ImportContext& ctx) {
  ib::TIBDataSet& cart = ctx.target.IBCart;
  PostFolderRow(ctx);
  const std::int64_t folder = cart.FieldByName("numero_cartella").AsInteger();

  ib::TIBDataSet& cont = ctx.target.IBCont;
  OpenOnFolder(ctx, cont, folder);
  paradox::TQuery& movements = ctx.source.QueryCont;
  for (movements.First(); !movements.Eof(); movements.Next()) ImportAccountingRow(ctx);
  cont.Close();
  cont.Open();
  TotalFolderPayments(ctx);

  LoadPriceCalculator(ctx);

  ib::TIBDataSet& clin = ctx.target.IBClin;
  OpenOnFolder(ctx, clin, folder);
  paradox::TQuery& treatments = ctx.source.QueryClin;
  for (treatments.First(); !treatments.Eof(); treatments.Next()) ImportClinicalRow(ctx);
  clin.Close();
  clin.Open();
  PriceClinicalRows(ctx);

  SettleFolderBalance(ctx);
  if (cart.State() == ib::DataSetState::Edit) cart.Post();
  ++ctx.counts.foldersImported;
}

}  // namespace molvera
