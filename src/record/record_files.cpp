// The steps the record commands share: clearing stray file numbers and reporting a failure.
#include "record/record_files.h"

#include "window/cmd_pend_exp.h"
#include "window/messages.h"

namespace labdesk::record {

void dropLeftoverNumbers(FileTable& files, std::initializer_list<int> numbers) {
  for (const int number : numbers) {
    if (files.isOpen(number)) {
      files.discardAll();
      return;
    }
  }
}

void reportRecordFailure(Platform& platform, FileTable& files, const Failure& failure) {
  files.discardAll();
  platform.messageBox(generalErrorMessage(failure.number()));
}

}  // namespace labdesk::record

namespace labdesk {

std::optional<std::u16string> cmd_pend_exp::answerToRecord() {
  std::u16string answer = platform.boxText(TextBox::answer).str();
  if (answer != answerPrompt) return answer;
  // The instruction text is not an answer.
  platform.setBoxText(TextBox::question, u"");
  platform.setBoxText(TextBox::answer, u"");
  removeDraft();
  return std::nullopt;
}

void cmd_pend_exp::keepRecorded(const std::u16string& recorded) {
  promptDue = false;
  entryText = recorded;
  cumulativeText.prepend(answerTag, recorded);
  platform.setBoxText(TextBox::question, u"");
  platform.setBoxText(TextBox::answer, u"");
  removeDraft();
}

}  // namespace labdesk
