/*
 * Copies accounting movements into Contab and fills their invoice heading. ImportAccountingRow
 * appends a row and copies its columns, then applies the per-kind rules in order: invoice flags,
 * default account, heading, kind 9 rewritten as 7, the paid flag, and the Q-Desk 2001 amount swap,
 * which looks at the kind as written. CopyInvoiceHeading checks the heading columns only once per
 * import, guarded by ctx.invoiceHeadingChecked.
 */
#include "import/walk/AccountingRows.h"

#include <string>
#include <utility>
#include <vector>

#include "import/walk/DropReport.h"
#include "import/rules/FieldRules.h"

namespace molvera {

namespace {

// The two lists run in parallel: entry i of the billing list feeds the target column named by
// entry i of the own list, so CittaF goes into Citta.
constexpr const char* kOwnHeading[] = {"Cognome", "Nome", "Indirizzo", "Citta", "CAP", "Provincia", "CF"};
constexpr const char* kBillingHeading[] = {"CognomeF", "NomeF", "IndirizzoF", "CittaF", "CAPF", "ProvinciaF", "CFF"};

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  // Comma-joins the names: {"CAP", "CF"} gives "CAP, CF", and an empty list gives "".
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

void NoticeMissingHeadingColumns(ImportContext& ctx, ib::TIBDataSet& target, paradox::TSourceDataSet& patients) {
  std::vector<std::string> source, targetMissing;
  for (const char* name : kOwnHeading)
    if (!patients.FindField(name)) source.push_back(name);
  for (const char* name : kBillingHeading)
    if (!patients.FindField(name)) source.push_back(name);
  // Only the own names are checked on the target, because the billing values are also written into
  // those same columns.
  for (const char* name : kOwnHeading)
    if (!target.FindField(name)) targetMissing.push_back(name);
  if (source.empty() && targetMissing.empty()) return;
  std::string text = "Intestazione delle fatture incompleta:";
  if (!source.empty()) text += " la tabella dei pazienti non ha le colonne " + JoinNames(source) + ";";
  if (!targetMissing.empty()) {
    text += " la tabella " + TargetTableName(target) + " non ha le colonne " + JoinNames(targetMissing) + ";";
  }
  text += " i movimenti sono importati senza di esse.";
  ctx.observer.Notice(text);
}

}  // namespace

void CopyInvoiceHeading(ImportContext& ctx, ib::TIBDataSet& target, paradox::TSourceDataSet& patients) {
  if (!ctx.invoiceHeadingChecked) {
    ctx.invoiceHeadingChecked = true;
    NoticeMissingHeadingColumns(ctx, target, patients);
  }
  // The choice rests on "CognomeF" alone: when it is set, empty billing fields are copied as empty.
  const paradox::TField* billingSurname = patients.FindField("CognomeF");
  // A missing CognomeF column falls back to the patient's own columns.
  const bool billing = billingSurname && !billingSurname->AsString().empty();
  for (std::size_t i = 0; i < std::size(kOwnHeading); ++i) {
    const paradox::TField* from = patients.FindField(billing ? kBillingHeading[i] : kOwnHeading[i]);
    ib::TIBField* to = target.FindField(kOwnHeading[i]);
    if (from && to) to->SetAsString(from->AsString());
  }
}

void ImportAccountingRow(ImportContext& ctx) {
  ib::TIBDataSet& cont = ctx.target.IBCont;
  paradox::TQuery& source = ctx.source.QueryCont;
  const std::int64_t kind = source.FieldByName("Tipo").AsInteger();
  // Kind 10 is counted and skipped before any append, so nothing needs cancelling.
  if (kind == 10) {  // not a movement of the folder's accounts
    ++ctx.counts.kind10MovementsLeftOut;
    return;
  }
  cont.Append();
  try {
    CopyContabColumns(ctx.Copy(), cont, source);
    if (kind == 1) {
      cont.FieldByName("COMPFAT").SetAsString("0");
      cont.FieldByName("TIPOFAT").SetAsString("A");
      // An invoice in a folder whose target row has DISATTIVA = "1" is written as paid.
      if (ctx.target.IBCart.FieldByName("DISATTIVA").AsString() == "1") cont.FieldByName("PAGATO").SetAsString("1");
    }
    ib::TIBField& account = cont.FieldByName("CONTO");
    // Defaults apply only when the copy left CONTO null. Kinds not listed keep a null account.
    if (account.IsNull()) {
      if (kind == 0) account.SetAsString("RC");
      if (kind == 8 || kind == 3) account.SetAsString("CG");
      if (kind == 4) account.SetAsString("R1");
    }
    if (kind == 0 || kind == 1 || kind == 7 || kind == 8 || kind == 9) {
      CopyInvoiceHeading(ctx, cont, ctx.source.TableAN);
    }
    if (kind == 9) cont.FieldByName("Tipo").SetAsInteger(7);
    if (kind == 7) cont.FieldByName("PAGATO").SetAsString("1");
    // Tipo is read back after the rewrite, so a source kind 9, now written as 7, is swapped too.
    const std::int64_t written = cont.FieldByName("Tipo").AsInteger();
    if (ctx.options.profile == kQDesk2001 && (written == 7 || written == 8)) {
      // Q-Desk keeps the two amounts of these kinds the other way round. Both are read and
      // written as money, so a null on one side arrives as 0 on the other.
      ib::TIBField& withholding = cont.FieldByName("IMPORTORA");
      ib::TIBField& vat = cont.FieldByName("IMPORTOIVA");
      const Currency a = withholding.AsCurrency(), b = vat.AsCurrency();
      withholding.SetAsCurrency(b);
      vat.SetAsCurrency(a);
    }
    cont.Post();
    ++ctx.counts.movementsImported;
    // After the post, an invoice whose source Descrizione is not empty is counted, but only when
    // the target has a DESCRIZIONE column.
    if (kind == 1 && cont.FindField("DESCRIZIONE")) {
      const paradox::TField* text = source.FindField("Descrizione");
      if (text && !text->AsString().empty()) ++ctx.counts.invoiceDescriptionsLeftOut;
    }
  } catch (...) {
    // An unusable archive ends the import before anything is cancelled. Any other failure drops
    // only this movement. Its reason is read while the exception is still being handled.
    RethrowIfArchiveLost();
    const std::string reason = CurrentErrorText();
    cont.Cancel();
    ReportRowDropped(ctx, TargetTableName(cont), source, reason);
  }
}

}  // namespace molvera
