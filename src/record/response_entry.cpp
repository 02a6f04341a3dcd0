// The response entry.
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::cmd_enter_response_Click() {}  // stub

}  // namespace labdesk
