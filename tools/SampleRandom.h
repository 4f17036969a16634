#pragma once
// The generator's random source: std::mt19937, whose output the standard fixes, with
// distributions of our own (the std:: ones differ between libraries), so that one seed gives
// the same practice byte for byte everywhere.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <span>

namespace molvera::tools {

class SampleRandom {
 public:
  explicit SampleRandom(std::uint32_t seed) : engine_(seed) {}

  std::uint32_t Next() { return static_cast<std::uint32_t>(engine_()); }

  // A whole number in [0, n); 0 when n <= 0.
  int Below(int n) {
    if (n <= 0) return 0;
    return static_cast<int>((static_cast<std::uint64_t>(Next()) * static_cast<std::uint32_t>(n)) >> 32);
  }
  // A whole number in [lo, hi].
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  // True with the given chance in thousandths.
  bool Permille(int chance) { return Below(1000) < chance; }
  bool Percent(int chance) { return Below(100) < chance; }

  template <class T>
  const T& Pick(std::span<const T> items) {
    return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
  }

  // One of a few values given in place.
  template <class T>
  T Choose(std::initializer_list<T> items) {
    return items.begin()[Below(static_cast<int>(items.size()))];
  }

  int Weighted(std::initializer_list<int> weights) {
    return Weighted(std::span<const int>(weights.begin(), weights.size()));
  }

  // An index chosen by weights (whole numbers, at least one positive).
  int Weighted(std::span<const int> weights) {
    int total = 0;
    for (int w : weights) total += w;
    int r = Below(total);
    for (std::size_t i = 0; i < weights.size(); ++i) {
      if (r < weights[i]) return static_cast<int>(i);
      r -= weights[i];
    }
    return static_cast<int>(weights.size()) - 1;
  }

 private:
  std::mt19937 engine_;
};

}  // namespace molvera::tools
