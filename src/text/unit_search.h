// Finding the first of a few characters in megabytes of text: "display notes" reads a notes file
// of megabytes a line at a time and puts it in the box at once, and most of its characters are
// none of those looked for. The compiler makes no vector of a loop that may stop early, so the
// characters are compared here two vectors at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace labdesk {

// Eight UTF-16 units, or sixteen characters kept a byte each, in one vector; their comparisons
// give a mask, all bits set where they hold.
using EightUnits = std::uint16_t __attribute__((vector_size(16)));
using SixteenBytes = std::uint8_t __attribute__((vector_size(16)));
// The same bytes read as signed: a byte beyond ASCII is below zero, one comparison.
using SixteenSignedBytes = std::int8_t __attribute__((vector_size(16)));

// The first lane of a comparison's mask that is set; the mask has one.
template <class Mask>
int firstSetLane(const Mask& mask) {
  constexpr int kLaneBits = 8 * sizeof mask[0];
  std::uint64_t halves[2];
  static_assert(sizeof mask == sizeof halves);
  std::memcpy(halves, &mask, sizeof halves);
  return halves[0] != 0 ? std::countr_zero(halves[0]) / kLaneBits
                        : 64 / kLaneBits + std::countr_zero(halves[1]) / kLaneBits;
}

// The first character from `at` on for which `matchesOne` holds, else `end`. `matchesVector` asks
// the same of a `Vector` of them at once and returns the mask of those that match.
template <class Vector, class Character, class MatchesVector, class MatchesOne>
const Character* firstWhere(const Character* at, const Character* end, MatchesVector matchesVector,
                            MatchesOne matchesOne) {
  constexpr std::ptrdiff_t kPerVector = sizeof(Vector) / sizeof(Character);
  for (; end - at >= 2 * kPerVector; at += 2 * kPerVector) {
    Vector low;
    Vector high;
    std::memcpy(&low, at, sizeof low);
    std::memcpy(&high, at + kPerVector, sizeof high);
    const auto lowFound = matchesVector(low);
    const auto highFound = matchesVector(high);
    const auto found = lowFound | highFound;
    std::uint64_t halves[2];
    static_assert(sizeof found == sizeof halves);
    std::memcpy(halves, &found, sizeof halves);
    if ((halves[0] | halves[1]) == 0) continue;
    // On a little-endian machine the mask's first lane is the first character: the match is taken
    // from the mask rather than looked for again one at a time, as a search that stops often (the
    // bank checker's, at every line end) would feel.
    if constexpr (std::endian::native != std::endian::little) break;
    std::memcpy(halves, &lowFound, sizeof halves);
    return (halves[0] | halves[1]) != 0 ? at + firstSetLane(lowFound)
                                        : at + kPerVector + firstSetLane(highFound);
  }
  while (at != end && !matchesOne(*at)) ++at;
  return at;
}

}  // namespace labdesk
