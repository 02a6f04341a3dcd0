// The assignment locator: beginAssignment's first half, and the procedure around both halves.
#include "platform/failure.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::beginAssignment() {
  try {
    const std::u16string heading = locateAssignment();
    writeRunHeader(heading);
  } catch (const Failure& failure) {
    reportFailure(failure);
  }
}

std::u16string cmd_pend_exp::locateAssignment() { return {}; }  // stub: built by the flow work

}  // namespace labdesk
