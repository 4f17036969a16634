#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace molvera {
namespace {

// Expected values worked out from seed' = 134775813 * seed + 1 (mod 2^32) and
// Random(n) = (seed' * n) >> 32:
//   0          -> 1          -> 134775814   -> 3698175007 (signed -596792289) -> 870078620
//   Random(100):  1*100>>32 = 0; 134775814*100>>32 = 3; 3698175007*100>>32 = 86; 870078620*100>>32 = 20
//   1234567890 -> 1878152731: Random(1000) = 437, Random() = 1878152731 / 2^32
//   -1 (0xFFFFFFFF) -> 4160191484: Random(10) = 9
TEST(DelphiRandom, MatchesTheRunTimeGenerator) {
  DelphiRandom random(0);
  const struct {
    std::int32_t draw;
    std::int32_t seedAfter;
  } sequence[] = {{0, 1}, {3, 134775814}, {86, -596792289}, {20, 870078620}};
  for (const auto& step : sequence) {
    EXPECT_EQ(random.Random(100), step.draw);
    EXPECT_EQ(random.Seed(), step.seedAfter);
  }

  random.SetSeed(1234567890);
  EXPECT_EQ(random.Random(1000), 437);
  EXPECT_EQ(random.Seed(), 1878152731);
  random.SetSeed(1234567890);
  EXPECT_DOUBLE_EQ(random.Random(), 1878152731.0 / 4294967296.0);

  random.SetSeed(-1);
  EXPECT_EQ(random.Random(10), 9);
}

TEST(DelphiRandom, RandomizeTakesTheClockSeedAsASignedNumber) {
  SetSeedSource([] { return 0xFFFFFFFFu; });
  DelphiRandom random;
  EXPECT_EQ(HighResolutionSeed(), 0xFFFFFFFFu);
  EXPECT_EQ(random.Randomize(), -1);
  EXPECT_EQ(random.Seed(), -1);
  EXPECT_EQ(random.Random(10), 9);

  std::uint32_t next = 1234567890;
  SetSeedSource([&next] { return next++; });
  EXPECT_EQ(random.Randomize(), 1234567890);
  EXPECT_EQ(random.Randomize(), 1234567891);
  SetSeedSource(nullptr);
}

}  // namespace
}  // namespace molvera
