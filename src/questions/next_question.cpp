// The next-question and next-picture commands, remSpaces and runRoutine.
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::cmdNextQuestion_Click() {}                                      // stub
void cmd_pend_exp::cmd_next_picture_Click() {}                                     // stub
std::u16string cmd_pend_exp::remSpaces(const std::u16string& text) { return text; }  // stub
void cmd_pend_exp::runRoutine(const std::u16string&) {}                            // stub

}  // namespace labdesk
