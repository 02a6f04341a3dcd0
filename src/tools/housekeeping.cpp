// Display everything, clear box and quit program.
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::cmd_displayCumulativeText_Click() {}  // stub
void cmd_pend_exp::cmd_clear_answer_box_Click() {}       // stub
void cmd_pend_exp::cmd_quit_Click() {}                   // stub

}  // namespace labdesk
