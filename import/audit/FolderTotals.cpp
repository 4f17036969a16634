/*
 * Rebuilds a record folder's totals from the archive's own rows and writes them as plain-value
 * expectations on the folder row. Clinical rows are walked three times: their counted list prices
 * make the estimate, the estimate sets each missing discounted share, and the discounted prices
 * the archive holds give the discounted and done totals. So the estimate must be complete before
 * any share is set. Movements then give payments, invoiced amounts and the last payment's date,
 * and the balance follows from the accrued total and the payments.
 */
#include "import/audit/FolderTotals.h"

#include <exception>
#include <string>

#include "import/audit/Money.h"
#include "platform/DateTime.h"

namespace molvera::audit {
namespace {

// A null or unreadable amount counts as zero, so one bad cell leaves the totals computable.
Currency MoneyOf(const Variant& v) {
  try {
    return v.IsNull() ? Currency() : v.AsCurrency();
  } catch (const std::exception&) {
    return Currency();
  }
}

std::string TextOf(const Variant& v) {
  try {
    return v.AsString();
  } catch (const std::exception&) {
    return {};
  }
}

// A null or unreadable number reads 0, which `counted` takes as a counted row and the movement
// loop as a payment kind.
std::int64_t WholeOf(const Variant& v) {
  try {
    return v.IsNull() ? 0 : v.AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

// The copy's value of a column of a row being built.
Variant Copied(const ExpectedRow& row, const TargetColumns& columns, const char* column) {
  // Null when the table has no such column, when the rules leave it, or when they expect something
  // other than a plain value, so callers see the same as an empty cell.
  const std::size_t i = columns.Find(column);
  if (i == std::string::npos || !row[i] || row[i]->kind != Expected::Kind::Value) return Variant();
  return row[i]->value;
}

// Replaces whatever the rules had set for the column with an exact value; a column the folder
// table lacks is passed over.
void Expect(ExpectedRow& row, const TargetColumns& columns, const char* column, Variant value) {
  const std::size_t i = columns.Find(column);
  if (i == std::string::npos) return;
  Expected e;
  e.value = std::move(value);
  row[i] = std::move(e);
}

}  // namespace

void ExpectFolderTotals(ExpectedRow& folder, const ArchiveRows& archive, std::vector<ClinicalPair>& clinical,
                        const std::vector<const ArchivedRow*>& movements,
                        const std::function<Currency()>& balanceByDueDates) {
  const TargetColumns& f = archive.Columns(Table::Cartelle);
  const TargetColumns& c = archive.Columns(Table::Clinica);
  const std::size_t state = c.Find("STATO"), price = c.Find("PREZZO"), discounted = c.Find("PREZZOSC"),
                    done = c.Find("FATTO");
  // A missing column's position is npos, past every row, so it reads as null; a row without STATO
  // thus has state 0 and is counted.
  const auto at = [](const ArchivedRow& row, std::size_t i) { return i < row.size() ? row[i] : Variant(); };
  const auto counted = [&](const ArchivedRow& row) { return WholeOf(at(row, state)) != 1; };

  // The estimate: the counted rows' list prices.
  Currency estimate;
  for (const ClinicalPair& p : clinical)
    if (counted(*p.archived)) estimate += MoneyOf(at(*p.archived, price));

  // A counted row copied without a discounted price gets its share of the folder's discount.
  const std::int64_t percent = WholeOf(Copied(folder, f, "SCONTO"));
  const Currency amount = MoneyOf(Copied(folder, f, "SCONTOIMPORTO"));
  for (ClinicalPair& p : clinical) {
    // Example: with an estimate of 200.00, 10 percent and no amount, the final price is 180.00, so
    // a row listed at 50.00 gets 180 x 50 / 200 = 45.00. Rows the source lacks have no expectation
    // and are left as they are.
    if (!p.expected || !counted(*p.archived) || discounted == std::string::npos) continue;
    std::optional<Expected>& e = (*p.expected)[discounted];
    const Variant copied = e ? e->value : Variant();
    // A copied discounted price of zero, or none at all, counts as missing; any other copied price
    // stands.
    if (MoneyOf(copied) != Currency()) continue;
    const Currency listPrice = p.expected->at(price) ? MoneyOf(p.expected->at(price)->value) : Currency();
    Expected share;
    share.value = Variant(DiscountedShare(listPrice, estimate, percent, amount));
    e = std::move(share);
  }

  Currency sharesTotal, doneTotal;
  for (const ClinicalPair& p : clinical) {
    if (!counted(*p.archived)) continue;
    // These totals sum the discounted prices the archive holds, not the expected ones, so a folder
    // total is tested against its own rows.
    const Currency share = MoneyOf(at(*p.archived, discounted));
    sharesTotal += share;
    if (TextOf(at(*p.archived, done)) == "1") doneTotal += share;
  }
  Expect(folder, f, "PREVENTIVO", Variant(estimate));
  Expect(folder, f, "PREVTOTSCONT", Variant(sharesTotal));
  Expect(folder, f, "CUREFATTE", Variant(doneTotal));
  const Currency accrued = estimate == Currency() ? Currency() : doneTotal;
  Expect(folder, f, "CUREMATURATE", Variant(accrued));

  // Payments on account (kinds 0 and 8) and invoiced amounts (1 and 7), and the last payment's date.
  const TargetColumns& m = archive.Columns(Table::Contab);
  const std::size_t kind = m.Find("TIPO"), sum = m.Find("IMPORTO"), date = m.Find("DATA");
  Currency payments, invoiced;
  Variant lastPayment = Copied(folder, f, "DATA_ACCONTO");
  for (const ArchivedRow* row : movements) {
    const std::int64_t k = WholeOf(at(*row, kind));
    if (k == 0 || k == 8) {
      payments += MoneyOf(at(*row, sum));
      const Variant when = at(*row, date);
      // A null stored date counts as 0; after that, a row replaces the date only when its own date
      // is strictly later.
      const double stored = lastPayment.IsNull() ? 0 : lastPayment.AsDateTime().value;
      if (!when.IsNull() && when.AsDateTime().value > stored) lastPayment = when;
    } else if (k == 1 || k == 7) {
      invoiced += MoneyOf(at(*row, sum));
    }
  }
  Expect(folder, f, "ACCONTI", Variant(payments));
  Expect(folder, f, "FATTURATO", Variant(invoiced));
  Expect(folder, f, "DATA_ACCONTO", lastPayment);

  // The partial balance: from the due dates, or what is accrued less what is paid; a balance
  // between -1 and 1 is written as 0, unless the copy already held it.
  Currency balance = TextOf(Copied(folder, f, "CLIN_SCAD")) == "1" ? balanceByDueDates() : accrued - payments;
  const Variant stored = Copied(folder, f, "SALDOPARZIALE");
  if (stored.IsNull() || MoneyOf(stored) != balance) {
    // Example: 100.50 accrued less 100.00 paid gives 0.50, which is expected as 0 unless the copy
    // already holds 0.50; exactly 1 or -1 stays as it is.
    if (balance > Currency::FromInteger(-1) && balance < Currency::FromInteger(1)) balance = Currency();
  }
  Expect(folder, f, "SALDOPARZIALE", Variant(balance));
}

}  // namespace molvera::audit
