#pragma once
// The clock seed and the run-time pseudo-random generator. The badge codes and the names of
// copied pictures take the seed that reseeding from the clock gives: the low 32 bits of the
// high-resolution counter (of the millisecond tick count where there is none). Tests substitute
// the source to get known seeds.

#include <cstdint>
#include <functional>

namespace molvera {

// The low 32 bits of the high-resolution counter, or what the substitute source gives.
std::uint32_t HighResolutionSeed();

// Replaces the counter for HighResolutionSeed; an empty function restores the counter.
void SetSeedSource(std::function<std::uint32_t()> source);

// The generator of the Delphi run time, bit for bit: RandSeed advances as
// seed = 134775813 * seed + 1 (mod 2^32) before each draw; Random(n) is the high half of the
// 64-bit product of the new seed and n, both unsigned; Random() is the new seed / 2^32.
class DelphiRandom {
 public:
  explicit DelphiRandom(std::int32_t seed = 0) : seed_(static_cast<std::uint32_t>(seed)) {}

  // RandSeed, signed as the run time declares it.
  std::int32_t Seed() const { return static_cast<std::int32_t>(seed_); }
  void SetSeed(std::int32_t seed) { seed_ = static_cast<std::uint32_t>(seed); }
  // Reseeds from the clock (HighResolutionSeed) and returns the new seed.
  std::int32_t Randomize();

  // A number from 0 to n - 1 for a positive n; n is taken as unsigned 32 bits like the run time.
  std::int32_t Random(std::int32_t n);
  // A number from 0 up to, not including, 1.
  double Random();

 private:
  void Advance() { seed_ = seed_ * 134775813u + 1u; }
  std::uint32_t seed_;
};

}  // namespace molvera
