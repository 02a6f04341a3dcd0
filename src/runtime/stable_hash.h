// A hash that stays the same from run to run and from machine to machine (64-bit FNV-1a): for
// names of files that must be found again, and for checking that a file holds what was written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace labdesk {

inline constexpr std::uint64_t kStableHashStart = 14695981039346656037ull;

// `hash` carries on from an earlier part, so several parts can be hashed as one.
inline std::uint64_t stableHash(std::string_view bytes, std::uint64_t hash = kStableHashStart) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// The hash as lower-case hexadecimal digits, the last `digits` of its sixteen.
inline std::string hexDigits(std::uint64_t hash, int digits = 16) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(text + 16 - digits);
}

}  // namespace labdesk
