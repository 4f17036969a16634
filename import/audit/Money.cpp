#include "import/audit/Money.h"

#include <cmath>

namespace molvera::audit {
namespace {

// The rate as the practice program holds it: a money value with four decimals.
const long double kLirePerEuro = static_cast<long double>(19362700) / 10000.0L;

long double Units(Currency c) { return static_cast<long double>(c.units()); }

}  // namespace

long double EuroOfLire(long double lire) {
  long double cents = (lire / kLirePerEuro) / (1.0L / 100.0L);
  cents += cents < 0 ? -0.5L : 0.5L;
  return std::trunc(cents) * 0.01L;
}

// rint rounds as nearbyint (in the current mode) without saving the floating-point environment
// around it: a large archive has millions of amounts.
Currency ToCents(long double tenThousandths) {
  const long double held = std::rint(tenThousandths);  // a Currency holds whole ten-thousandths
  long double y = (held / 10000.0L) * 100.0L;
  y += 0.5L;
  const long double cents = std::trunc(y) / 100.0L;
  return Currency::FromUnits(static_cast<std::int64_t>(std::rint(cents * 10000.0L)));
}

Currency FinalPrice(Currency estimate, std::int64_t percent, Currency amount) {
  if (estimate == Currency()) return Currency();
  const long double e = Units(estimate);
  const long double v = e - static_cast<long double>(percent) * e / 100.0L - Units(amount);
  return ToCents(v);
}

Currency DiscountedShare(Currency price, Currency estimate, std::int64_t percent, Currency amount) {
  if (percent == 0 && amount == Currency()) return price;
  if (estimate == Currency()) return price;
  const long double v = Units(FinalPrice(estimate, percent, amount)) * Units(price) / Units(estimate);
  return ToCents(v);
}

}  // namespace molvera::audit
