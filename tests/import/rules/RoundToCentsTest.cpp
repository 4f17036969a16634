#include "import/rules/RoundToCents.h"

#include <gtest/gtest.h>

#include "platform/Error.h"

namespace molvera {
namespace {

TEST(RoundToCents, FollowsTheExtendedPrecisionSteps) {
  struct Case { long double x; long long cents; };
  const Case cases[] = {
      {1.235L, 124},   {1.005L, 101},   {0.125L, 13},     {1.2345L, 123},
      // Their extended values lie just below the half cent.
      {0.265L, 26},    {0.585L, 58},
      {0.0L, 0},       {2.5L, 250},     {0.0049L, 0},     {0.005L, 1},
      {283.3305L, 28333}, {9999999.995L, 1000000000},
      // The cut toward zero moves negative amounts toward zero.
      {-1.2345L, -122}, {-1.235L, -123}, {-0.0049L, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundToCents(c.x), static_cast<long double>(c.cents) / 100.0L)
        << static_cast<double>(c.x);
  }
}

TEST(RoundUnitsToCents, HoldsTheTenThousandthFirst) {
  struct Case { long double units; std::int64_t expected; };
  const Case cases[] = {
      {12349.5L, 12400},      // 1.23495 is held as 1.2350, then 1.24
      {12349.4999L, 12300},   // held as 1.2349
      {12350.5L, 12400},      // tie to even 12350
      {2833305.0L, 2833300},  {2650.0L, 2600},  {0.0L, 0},
      {-12349.5L, -12300},    {-0.4L, 0},       {-55.0L, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundUnitsToCents(c.units).units(), c.expected) << static_cast<double>(c.units);
  }
}

TEST(RoundUnitsToCents, RaisesBeyondTheCurrencyRange) {
  EXPECT_THROW(RoundUnitsToCents(1e19L), ConversionError);
  EXPECT_THROW(RoundUnitsToCents(-1e19L), ConversionError);
}

}  // namespace
}  // namespace molvera
