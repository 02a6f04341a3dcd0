// Display everything, clear box and quit program.
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::cmd_displayCumulativeText_Click() {
  // The box's text is replaced, so showing the history twice never doubles it.
  platform.setBoxText(TextBox::question, cumulativeText.text());
}

// The prompt flag stays as it is: the next read still knows whether the prompt is due.
void cmd_pend_exp::cmd_clear_answer_box_Click() {
  platform.setBoxText(TextBox::answer, u"");
  removeDraft();
}

// The dispatcher keeps the answer box's draft and closes every file as the program ends, so what
// was typed or printed stays.
void cmd_pend_exp::cmd_quit_Click() {
  endProgram();
}

}  // namespace labdesk
