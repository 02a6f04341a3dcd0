// Intents as whole bytes, for the tests and fuzz targets: an encoded intent's runs joined, and a
// body framed as the writer frames it (its length line first, its hash line last) to make intents
// the writer never would.
#pragma once

#include <string>
#include <string_view>

#include "platform/intent_record.h"
#include "runtime/stable_hash.h"
#include "xxhash.h"

namespace labdesk::testing {

inline std::string joinedRuns(const EncodedIntent& intent) {
  std::string bytes;
  for (const std::string_view run : intent.runs) bytes += run;
  return bytes;
}

inline std::string framedIntent(std::string_view body) {
  const std::string hash = "\n" + hexDigits(XXH3_64bits(body.data(), body.size())) + "\n";
  return std::to_string(body.size() + hash.size()) + "\n" + std::string(body) + hash;
}

}  // namespace labdesk::testing
