// Finding the first of a few UTF-16 units in megabytes of text: "display notes" reads a notes
// file of megabytes a line at a time and puts it in the box at once, and most of its units are
// none of those looked for. The compiler makes no vector of a loop that may stop early, so the
// units are compared here sixteen at a time, eight to a vector.
#pragma once

#include <cstdint>
#include <cstring>

namespace labdesk {

// Eight UTF-16 units in one vector; its comparisons give a mask, all bits set where they hold.
using EightUnits = std::uint16_t __attribute__((vector_size(16)));

// The first unit from `at` on for which `matchesUnit` holds, else `end`. `matchesEight` asks the
// same of eight units at once and returns the mask of those that match.
template <class MatchesEight, class MatchesUnit>
const char16_t* firstUnitWhere(const char16_t* at, const char16_t* end, MatchesEight matchesEight,
                               MatchesUnit matchesUnit) {
  for (; end - at >= 16; at += 16) {
    EightUnits low;
    EightUnits high;
    std::memcpy(&low, at, sizeof low);
    std::memcpy(&high, at + 8, sizeof high);
    const auto found = matchesEight(low) | matchesEight(high);
    std::uint64_t halves[2];
    static_assert(sizeof found == sizeof halves);
    std::memcpy(halves, &found, sizeof halves);
    if ((halves[0] | halves[1]) != 0) break;
  }
  while (at != end && !matchesUnit(*at)) ++at;
  return at;
}

}  // namespace labdesk
