// The run header writer, makeCodeLine and the line coder.
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::writeRunHeader(const std::u16string&) {}                      // stub
std::u16string cmd_pend_exp::makeCodeLine(const CodeNumber&) { return {}; }      // stub
std::u16string cmd_pend_exp::code(const std::u16string& aLine, const CodeNumber&) {
  return aLine;
}

}  // namespace labdesk
