// The question reader: readNextQuestion.
#include "formats/bank_lines.h"
#include "runtime/failure.h"
#include "runtime/text.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::readNextQuestion() {
  try {
    // The student moved on without recording a response to the line shown.
    if (promptDue) {
      setTypedTextAside();
      platform.setBoxText(TextBox::answer, answerPrompt);
    }
    promptDue = false;

    std::u16string line;
    while (line.empty()) {
      ++lineIndex;
      checkSubscript(lineIndex, 0, kBankLastEntry);
      line = bankLines[static_cast<std::size_t>(lineIndex)];
    }
    currentLine = line;
    // "`q007" holds question 7.
    if (isQuestionMarkerLine(line)) questionNumberText = markedQuestionNumber(line);
    cumulativeText.prepend(questionTag, currentLine);

    if (!isRoutineLine(line)) promptDue = true;
    if (displayMode == 1) questionText = line;
    // The next assignment's heading ends the run before it is shown.
    if (isStopLine(line, stopNumber)) endProgram();
  } catch (const Failure& failure) {
    reportFailure(failure);
  }
}

}  // namespace labdesk
