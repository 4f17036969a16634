#include "platform/Currency.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>

#include "platform/Error.h"
#include "platform/Variant.h"

namespace molvera {

Currency Currency::FromReal(long double value) {
  const long double scaled = value * kScale;
  // 2^63 bounds what the count can hold.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18L) {
    throw ConversionError("Impossibile convertire " + Variant(value).Describe() +
                          " in un importo in valuta: fuori dall'intervallo");
  }
  // To nearest, ties to even. In that mode (the usual one) rint gives what nearbyint gives without
  // saving and restoring the floating-point environment, which costs more than the rounding: a
  // large archive converts millions of amounts.
  if (std::fegetround() == FE_TONEAREST) return FromUnits(static_cast<std::int64_t>(std::rint(scaled)));
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const long double rounded = std::nearbyint(scaled);
  std::fesetround(saved);
  return FromUnits(static_cast<std::int64_t>(rounded));
}

Currency Currency::Parse(const std::string& text) {
  auto fail = [&]() -> Currency {
    throw ConversionError("Impossibile convertire '" + text + "' in un importo in valuta");
  };
  std::size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  if (i == n) return fail();
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  std::int64_t whole = 0;
  int digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    if (whole > 922337203685476LL) return fail();
    whole = whole * 10 + (text[i++] - '0');
    ++digits;
  }
  std::int64_t fraction = 0;
  int decimals = 0;
  if (i < n && (text[i] == ',' || text[i] == '.')) {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      if (decimals == 4) {
        // More than four decimals: round through the real value.
        return FromReal(StrToReal(text));
      }
      fraction = fraction * 10 + (text[i++] - '0');
      ++decimals;
      ++digits;
    }
  }
  if (i != n || digits == 0) {
    // Exponent forms and the like go through the real parser, which raises on garbage.
    return FromReal(StrToReal(text));
  }
  for (int d = decimals; d < 4; ++d) fraction *= 10;
  std::int64_t units = whole * kScale + fraction;
  return FromUnits(negative ? -units : units);
}

std::string Currency::ToString(char decimalSeparator) const {
  const bool negative = units_ < 0;
  // Work in unsigned so that the smallest value has a magnitude.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-(units_ + 1)) + 1 : static_cast<std::uint64_t>(units_);
  std::string text = std::to_string(magnitude / kScale);
  std::uint64_t fraction = magnitude % kScale;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction + kScale).substr(1);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    text += decimalSeparator;
    text += digits;
  }
  return negative ? "-" + text : text;
}

}  // namespace molvera
