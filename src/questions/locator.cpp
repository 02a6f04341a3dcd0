// The assignment locator: beginAssignment's first half, and the procedure around both halves.
#include "formats/bank_lines.h"
#include "runtime/failure.h"
#include "runtime/text.h"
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

std::u16string cmd_pend_exp::locateAssignment() {
  lineIndex = 0;
  std::u16string line;
  // Runs off the end of the bank (failure 9) when the assignment has no heading; no record
  // file has been touched by then.
  while (!isHeadingOf(line, assignmentNumber)) {
    ++lineIndex;
    checkSubscript(lineIndex, 0, kBankLastEntry);
    line = bankLines[static_cast<std::size_t>(lineIndex)];
  }
  displayMode = 1;

  // Creates the master file when it is missing; an existing one is left as it is.
  files.close(1);
  files.open(1, masterFileName, FileMode::append);
  files.close(1);

  // The per-assignment table has rows 0 to 100 only. Compared as a double, so that a number
  // too large for any integer is refused too.
  const double row = roundHalfEven(numericValue(assignmentNumber));
  if (!(row >= 0 && row <= 100)) throw Failure(failure::kSubscriptOutOfRange);
  firstQuestion = questionStarts[static_cast<std::size_t>(row)][50];

  return line;
}

}  // namespace labdesk
