#include "platform/Clock.h"

#include <chrono>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace molvera {
namespace {

std::function<std::uint32_t()>& Source() {
  static std::function<std::uint32_t()> source;
  return source;
}

std::uint32_t CounterLow32() {
#ifdef _WIN32
  LARGE_INTEGER counter;
  if (QueryPerformanceCounter(&counter)) return static_cast<std::uint32_t>(counter.QuadPart);
  return static_cast<std::uint32_t>(GetTickCount());
#else
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<std::uint32_t>(ticks);
#endif
}

}  // namespace

std::uint32_t HighResolutionSeed() { return Source() ? Source()() : CounterLow32(); }

void SetSeedSource(std::function<std::uint32_t()> source) { Source() = std::move(source); }

std::int32_t DelphiRandom::Randomize() {
  seed_ = HighResolutionSeed();
  return Seed();
}

std::int32_t DelphiRandom::Random(std::int32_t n) {
  Advance();
  const std::uint64_t product = static_cast<std::uint64_t>(seed_) * static_cast<std::uint32_t>(n);
  return static_cast<std::int32_t>(product >> 32);
}

double DelphiRandom::Random() {
  Advance();
  return static_cast<double>(seed_) / 4294967296.0;
}

}  // namespace molvera
