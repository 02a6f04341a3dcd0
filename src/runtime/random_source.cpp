// The program's pseudo-random sequence: splitmix64, cut to 24-bit single-precision values.
#include "runtime/random_source.h"

#include <bit>

namespace labdesk {

namespace {

std::uint64_t mixed(std::uint64_t value) {
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
  return value ^ (value >> 31);
}

}  // namespace

void RandomSource::seed(float seed) {
  // Every seed has its own bits; the mixing spreads seeds a fraction of a second apart.
  const auto bits = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(seed));
  state_ = mixed(bits ^ 0x853c49e6748fea9bULL);
}

float RandomSource::next() {
  state_ += 0x9e3779b97f4a7c15ULL;
  const std::uint64_t top24 = mixed(state_) >> 40;
  return static_cast<float>(top24) / 16777216.0f;
}

}  // namespace labdesk
