// Tests' window onto the run state of cmd_pend_exp, and a helper that starts a run.
#pragma once

#include <initializer_list>
#include <string>

#include "support/fake_platform.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {

class RunStateProbe {
 public:
  explicit RunStateProbe(cmd_pend_exp& window) : w(window) {}
  cmd_pend_exp& w;

  std::u16string& questionText() { return w.questionText; }
  bool& promptDue() { return w.promptDue; }
  std::u16string& currentLine() { return w.currentLine; }
  std::u16string& masterFileName() { return w.masterFileName; }
  std::u16string& sendFileName() { return w.sendFileName; }
  std::u16string& notesFileName() { return w.notesFileName; }
  std::u16string& assignmentNumber() { return w.assignmentNumber; }
  std::u16string& stopNumber() { return w.stopNumber; }
  std::u16string& answerPrompt() { return w.answerPrompt; }
  int& displayMode() { return w.displayMode; }
  std::u16string& questionNumberText() { return w.questionNumberText; }
  std::u16string entryText() { return w.entryText.str(); }
  void setEntryText(std::u16string_view text) { w.entryText = SharedText(text); }
  std::u16string cumulativeText() { return w.cumulativeText.text().str(); }
  void setCumulativeText(std::u16string_view text) {
    w.cumulativeText = NewestFirstText();
    w.cumulativeText.prepend(text, u"");
  }
  std::u16string& questionTag() { return w.questionTag; }
  std::u16string& answerTag() { return w.answerTag; }
  std::u16string& workFolder() { return w.workFolder; }
  int& lineIndex() { return w.lineIndex; }
  std::u16string& bankLine(std::size_t i) { return w.bankLines.at(i); }
  std::u16string& studentName() { return w.studentName; }
  std::u16string& studentInitials() { return w.studentInitials; }
  CodeNumber& codeNumber() { return w.codeNumber; }
  double& firstQuestion() { return w.firstQuestion; }
  FileTable& files() { return w.files; }

  // The two halves of start-up on their own.
  void prepareRun() { w.prepareRun(); }
  std::u16string locateAssignment() { return w.locateAssignment(); }
};

namespace testing {

// Scripts the four start-up answers and a random sequence, then loads the window as the event
// loop does (Form_Load through the dispatcher).
void startRun(cmd_pend_exp& window, FakePlatform& platform,
              std::initializer_list<std::u16string> answers);

}  // namespace testing
}  // namespace labdesk
