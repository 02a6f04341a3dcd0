// What the record commands share: the answer to record, and what follows a safe record.
#include "window/cmd_pend_exp.h"

namespace labdesk {

std::optional<SharedText> cmd_pend_exp::answerToRecord() {
  SharedText answer = platform.boxText(TextBox::answer);
  if (answer != answerPrompt) return answer;
  // The instruction text is not an answer.
  platform.setBoxText(TextBox::question, u"");
  platform.setBoxText(TextBox::answer, u"");
  removeDraft();
  return std::nullopt;
}

void cmd_pend_exp::keepRecorded(const SharedText& recorded) {
  promptDue = false;
  cumulativeText.prependSharing(answerTag, recorded);
  // The history's newest characters are the text itself: shared, not copied again.
  entryText = cumulativeText.text().slice(answerTag.size(), answerTag.size() + recorded.size());
  platform.setBoxText(TextBox::question, u"");
  platform.setBoxText(TextBox::answer, u"");
  removeDraft();
}

}  // namespace labdesk
