#include "import/rules/RoundToCents.h"

#include <cmath>
#include <limits>

#include "platform/Error.h"

namespace molvera {

// The cents must match the x87 extended arithmetic of the source program bit for bit.
static_assert(std::numeric_limits<long double>::digits == 64,
              "RoundToCents needs the 80-bit extended long double (x86 with GCC or Clang)");

namespace {

// Ties to even without depending on the floating-point environment's rounding mode.
long double RoundHalfEven(long double v) {
  long double r = std::round(v);
  if (std::fabs(r - v) == 0.5L) r = 2.0L * std::round(v / 2.0L);
  return r;
}

Currency UnitsToCurrency(long double units) {
  const long double rounded = RoundHalfEven(units);
  // 2^63 bounds what a Currency can hold.
  if (!(std::fabs(rounded) < 9223372036854775808.0L)) {
    throw ConversionError("Importo calcolato fuori dall'intervallo consentito per un importo in valuta: "
                          "controllare preventivo, sconto e prezzi della cartella");
  }
  return Currency::FromUnits(static_cast<std::int64_t>(rounded));
}

}  // namespace

long double RoundToCents(long double x) {
  // Kept exactly as the stored totals were computed: the cut toward zero moves a negative
  // amount toward zero (-1.2345 gives -1.22), and archives already hold such totals.
  long double y = x * 100.0L;
  y = y + 0.5L;
  const long double t = std::trunc(y);
  return t / 100.0L;
}

Currency RoundUnitsToCents(long double units) {
  const Currency held = UnitsToCurrency(units);
  const long double cents = RoundToCents(static_cast<long double>(held.units()) / Currency::kScale);
  return UnitsToCurrency(cents * Currency::kScale);
}

}  // namespace molvera
