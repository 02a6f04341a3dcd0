// Failures carrying their number, and the subscript check of the fixed arrays.
#include "runtime/failure.h"

#include <string>

namespace labdesk {

Failure::Failure(int number)
    : std::runtime_error("failure " + std::to_string(number)), number_(number) {}

void checkSubscript(long long index, long long lowest, long long highest) {
  if (index < lowest || index > highest) throw Failure(failure::kSubscriptOutOfRange);
}

}  // namespace labdesk
