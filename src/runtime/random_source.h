// The program's one pseudo-random sequence: single-precision values in [0, 1) with 24-bit
// resolution, seeded once from the time of day.
#pragma once

#include <cstdint>

namespace labdesk {

class RandomSource {
 public:
  void seed(float seed);
  float next();

 private:
  std::uint64_t state_ = 0x853c49e6748fea9bULL;
};

}  // namespace labdesk
