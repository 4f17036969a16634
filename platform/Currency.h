#pragma once
// A money amount: a signed 64-bit count of ten-thousandths. Sums and differences are exact;
// a real value stored into it is rounded to the nearest ten-thousandth, ties to even.

#include <compare>
#include <cstdint>
#include <string>

namespace molvera {

class Currency {
 public:
  static constexpr std::int64_t kScale = 10000;

  constexpr Currency() = default;
  static constexpr Currency FromUnits(std::int64_t units) { Currency c; c.units_ = units; return c; }
  static constexpr Currency FromInteger(std::int64_t whole) { return FromUnits(whole * kScale); }
  // Rounds to the nearest ten-thousandth, ties to even; raises ConversionError when out of range.
  static Currency FromReal(long double value);
  // Parses "1234,56" or "1234.56" (either separator), an optional sign; raises ConversionError.
  static Currency Parse(const std::string& text);

  constexpr std::int64_t units() const { return units_; }
  long double ToReal() const { return static_cast<long double>(units_) / kScale; }
  double ToDouble() const { return static_cast<double>(ToReal()); }
  // Shortest text with the given decimal separator: "12,5", "-3", "0,0001".
  std::string ToString(char decimalSeparator) const;

  friend constexpr Currency operator+(Currency a, Currency b) { return FromUnits(a.units_ + b.units_); }
  friend constexpr Currency operator-(Currency a, Currency b) { return FromUnits(a.units_ - b.units_); }
  constexpr Currency operator-() const { return FromUnits(-units_); }
  Currency& operator+=(Currency b) { units_ += b.units_; return *this; }
  Currency& operator-=(Currency b) { units_ -= b.units_; return *this; }
  friend constexpr auto operator<=>(Currency, Currency) = default;

 private:
  std::int64_t units_ = 0;
};

}  // namespace molvera
