// The question reader.
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::readNextQuestion() {}  // stub

bool cmd_pend_exp::beginsWithRoutineMarker(const std::u16string&) { return false; }  // stub

}  // namespace labdesk
