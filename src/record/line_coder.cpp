// The line decoder and the file coder.
#include "window/cmd_pend_exp.h"

namespace labdesk {

std::u16string cmd_pend_exp::decode(const std::u16string&, double) { return {}; }  // stub
void cmd_pend_exp::codeFile() {}                                                 // stub

}  // namespace labdesk
