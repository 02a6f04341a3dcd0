// Failures carrying their number, and the subscript check of the fixed arrays.
#include "runtime/failure.h"

#include <string>

namespace labdesk {

Failure::Failure(int number, bool blockMayRemain)
    : std::runtime_error("failure " + std::to_string(number)),
      number_(number),
      blockMayRemain_(blockMayRemain) {}

void checkSubscript(long long index, long long lowest, long long highest) {
  if (index < lowest || index > highest) throw Failure(failure::kSubscriptOutOfRange);
}

}  // namespace labdesk
