// The question reader: readNextQuestion and the test for routine lines.
#include "questions/question_bank.h"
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
      checkSubscript(lineIndex, 0, 5000);
      line = bankLines[static_cast<std::size_t>(lineIndex)];
    }
    currentLine = line;
    if (lowerCase(leftChars(line, 2)) == kQuestionMarker) {
      // "`q007" holds question 7.
      questionNumberText = numberText(numericValue(midChars(line, 3, 3)));
    }
    cumulativeText.prepend(questionTag, currentLine);

    if (!beginsWithRoutineMarker(line)) promptDue = true;
    if (displayMode == 1) questionText = line;
    // The next assignment's heading ends the run before it is shown.
    if (leftChars(line, 3) == stopNumber) endProgram();
  } catch (const Failure& failure) {
    reportFailure(failure);
  }
}

bool cmd_pend_exp::beginsWithRoutineMarker(const std::u16string& line) {
  return lowerCase(leftChars(line, 8)) == kRoutineMarker;
}

}  // namespace labdesk
