// The next-question and next-picture commands, remSpaces and runRoutine.
#include "formats/bank_lines.h"
#include "runtime/failure.h"
#include "runtime/text.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::cmdNextQuestion_Click() {
  try {
    readNextQuestion();
    // A routine line is run instead of shown; the line after it is shown in the same click.
    if (questionText.size() > kRoutineMarker.size() && isRoutineLine(questionText)) {
      runRoutine(lowerCase(remSpaces(std::u16string(midChars(questionText, 10)))));
      questionText.clear();
      readNextQuestion();
    }
    entryText = platform.boxText(TextBox::question);
    entryText += questionText;
    platform.appendBoxText(TextBox::question, questionText);
    questionText.clear();
  } catch (const Failure& failure) {
    reportFailure(failure);
  }
}

void cmd_pend_exp::cmd_next_picture_Click() {
  for (int k = 1; k <= 2; ++k) {
    try {
      checkSubscript(lineIndex + k, 0, kBankLastEntry);
    } catch (const Failure&) {
      // Past the last bank entry there is nothing to run: the click does nothing more.
      return;
    }
    const std::u16string entry = bankLines[static_cast<std::size_t>(lineIndex + k)];
    if (isRoutineLine(entry)) {
      runRoutine(lowerCase(remSpaces(std::u16string(midChars(entry, 10)))));
      lineIndex += k;
    }
  }
}

std::u16string cmd_pend_exp::remSpaces(const std::u16string& text) {
  return withoutSpacesAndHyphens(text);
}

void cmd_pend_exp::runRoutine(const std::u16string& routine) {
  const std::u16string name = lowerCase(routine);
  // The graphing routines draw nothing in this program; any other name ends the run.
  if (isGraphRoutine(name)) return;
  endProgram();
}

}  // namespace labdesk
