// The failure number an action raises, 0 when it raises none.
#pragma once

#include "runtime/failure.h"

namespace labdesk::testing {

int failureOf(auto&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

}  // namespace labdesk::testing
