// The response entry: records the answer box's text with the question it answers.
#include "formats/record_layout.h"
#include "record/record_block.h"
#include "runtime/text.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::cmd_enter_response_Click() {
  using namespace record;
  const std::optional<SharedText> recorded = answerToRecord();
  if (!recorded) return;
  const SharedText& answer = *recorded;

  // The run state and the boxes change only once the block is safely written, so a failed
  // attempt (reported by the dispatcher) can simply be repeated.
  const double markerNumber =
      markerNumberOf(numericValue(assignmentNumber), numericValue(questionNumberText));
  RecordBlock block(platform.hostFiles(), {masterFileName, sendFileName});
  for (const std::u16string* path : {&masterFileName, &sendFileName}) {
    block.to(*path)
        .line({kSeparatorLine.text()})
        .line({std::u16string(kTimeIndent.text()) + platform.currentTime()});
    if (path == &masterFileName) {
      block.line(
          {u"\r\n\r\n" + std::u16string(kMarkerKeyword.text()), PrintItem::number(markerNumber)});
    }
    block.line({code(currentLine, codeNumber)})
        .line({kSeparatorLine.text()})
        .line({kResponseLabel.text()})
        .line({code(answer, codeNumber)})
        .line({kClosingLine.text()});
  }
  block.commit();

  keepRecorded(answer);
}

}  // namespace labdesk
