// The response entry: records the answer box's text with the question it answers.
#include "record/record_files.h"
#include "record/record_format.h"
#include "runtime/failure.h"
#include "runtime/text.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::cmd_enter_response_Click() {
  using namespace record;
  const std::optional<std::u16string> recorded = answerToRecord();
  if (!recorded) return;
  const std::u16string& answer = *recorded;

  // The block is built in full and committed to both files as one; the run state and the boxes
  // change only once it is safely written, so a failed attempt can simply be repeated.
  try {
    dropLeftoverNumbers(files, {kMasterFile, kSendFile});
    files.open(kMasterFile, masterFileName, FileMode::append);
    files.open(kSendFile, sendFileName, FileMode::append);

    const auto toBoth = [&](std::u16string_view line) {
      files.print(kMasterFile, {line});
      files.print(kSendFile, {line});
    };
    toBoth(kSeparatorLine);
    files.print(kMasterFile, {std::u16string(kTimeIndent) + platform.currentTime()});
    files.print(kSendFile, {std::u16string(kTimeIndent) + platform.currentTime()});
    const double markerNumber =
        numericValue(assignmentNumber) * 10000 + numericValue(questionNumberText);
    files.print(kMasterFile,
                {u"\r\n\r\n" + std::u16string(kMarkerKeyword), PrintItem::number(markerNumber)});
    files.print(kMasterFile, {code(currentLine, codeNumber)});
    files.print(kSendFile, {code(currentLine, codeNumber)});
    toBoth(kSeparatorLine);
    toBoth(kResponseLabel);
    files.print(kMasterFile, {code(answer, codeNumber)});
    files.print(kSendFile, {code(answer, codeNumber)});
    toBoth(kClosingLine);

    files.closeTogether({kMasterFile, kSendFile});
  } catch (const Failure& failure) {
    reportRecordFailure(platform, files, failure);
    return;
  }

  keepRecorded(answer);
}

}  // namespace labdesk
