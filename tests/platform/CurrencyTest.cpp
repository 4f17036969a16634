#include "platform/Currency.h"

#include <gtest/gtest.h>

#include <cfenv>

#include "platform/Error.h"

namespace molvera {
namespace {

TEST(Currency, RealValuesRoundToTenThousandthsTiesToEven) {
  struct Case { long double real; std::int64_t units; };
  const Case cases[] = {
      {1.0L, 10000},        {0.00005L, 0} /* exactly half below: even 0 */,
      {0.00015L, 2},        {0.00025L, 2},
      {-0.00015L, -2},      {12.34565L, 123456},
      {1936.27L, 19362700}, {0.1L + 0.2L, 3000},
  };
  for (const auto& c : cases) EXPECT_EQ(Currency::FromReal(c.real).units(), c.units) << static_cast<double>(c.real);
  // Whatever rounding mode the program finds itself in (a library may change it), an amount away
  // from a tie rounds to nearest, and the mode is left as it was.
  const Case away[] = {{1.0L, 10000}, {1936.27L, 19362700}, {0.1L + 0.2L, 3000}, {-3.14159L, -31416}};
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    for (const auto& c : away)
      EXPECT_EQ(Currency::FromReal(c.real).units(), c.units) << static_cast<double>(c.real) << " mode " << mode;
    EXPECT_EQ(std::fegetround(), mode);
  }
  std::fesetround(FE_TONEAREST);
}

TEST(Currency, SumsAreExact) {
  Currency total;
  for (int i = 0; i < 1000; ++i) total += Currency::FromReal(0.1L);
  EXPECT_EQ(total, Currency::FromInteger(100));
  EXPECT_EQ((Currency::FromUnits(5) - Currency::FromUnits(7)).units(), -2);
}

TEST(Currency, ParsesAndPrintsEitherSeparator) {
  struct Case { const char* text; std::int64_t units; const char* printed; };
  const Case cases[] = {
      {"12,5", 125000, "12,5"},   {"12.5", 125000, "12,5"}, {"-0,0001", -1, "-0,0001"},
      {" 100 ", 1000000, "100"},  {"+3", 30000, "3"},       {"1,23456", 12346, "1,2346"},
      {"0", 0, "0"},
  };
  for (const auto& c : cases) {
    const Currency v = Currency::Parse(c.text);
    EXPECT_EQ(v.units(), c.units) << c.text;
    EXPECT_EQ(v.ToString(','), c.printed) << c.text;
  }
  for (const char* bad : {"", "abc", "1,2,3", "12a"}) EXPECT_THROW(Currency::Parse(bad), ConversionError) << bad;
}

TEST(Currency, OutOfRangeRealIsAnError) {
  EXPECT_THROW(Currency::FromReal(1e30L), ConversionError);
}

}  // namespace
}  // namespace molvera
