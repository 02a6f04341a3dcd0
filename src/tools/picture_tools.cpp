// The picture tools: copy picture through the clipboard, and the timer that draws circles.
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::cmd_copy_picture_Click() {}  // stub
void cmd_pend_exp::cmd_pend_exp_Click() {}      // stub
void cmd_pend_exp::tmr_pend_exp_Timer() {}      // stub

}  // namespace labdesk
