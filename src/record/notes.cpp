// The notes commands: saving the answer box's text as a note, and showing the notes file.
#include "record/record_files.h"
#include "record/record_format.h"
#include "runtime/codec.h"
#include "runtime/failure.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::cmd_save_as_notes_Click() {
  using namespace record;
  const std::optional<std::u16string> answer = answerToRecord();
  if (!answer) return;
  const std::u16string note = std::u16string(kNotesPrefix) + *answer;

  // As with a response: the block goes to all three files or to none, and the run state and the
  // boxes change only after it is written.
  constexpr int kAllFiles[] = {kMasterFile, kSendFile, kNotesFile};
  try {
    dropLeftoverNumbers(files, {kMasterFile, kSendFile, kNotesFile});
    files.open(kMasterFile, masterFileName, FileMode::append);
    files.open(kSendFile, sendFileName, FileMode::append);
    files.open(kNotesFile, notesFileName, FileMode::append);

    for (const int number : kAllFiles) files.print(number, {kSeparatorLine});
    for (const int number : kAllFiles) {
      files.print(number, {std::u16string(kTimeIndent) + platform.currentTime()});
    }
    for (const int number : kAllFiles) {
      const std::u16string date = platform.currentDate();
      const std::u16string time = platform.currentTime();
      files.print(number, {std::u16string(kTimeIndent) + date + time});
    }
    for (const int number : kAllFiles) files.print(number, {code(currentLine, codeNumber)});
    for (const int number : kAllFiles) files.print(number, {kSeparatorLine});
    for (const int number : kAllFiles) files.print(number, {code(note, codeNumber)});
    // Only the master file's copy ends its line; the others stop at the next print zone.
    files.print(kMasterFile, {kClosingLine});
    files.print(kSendFile, {kClosingLine}, PrintEnd::nextZone);
    files.print(kNotesFile, {kClosingLine}, PrintEnd::nextZone);

    files.closeTogether({kMasterFile, kSendFile, kNotesFile});
  } catch (const Failure& failure) {
    reportRecordFailure(platform, files, failure);
    return;
  }

  keepRecorded(note);
}

void cmd_pend_exp::cmd_display_note_file_Click() {
  using namespace record;
  // The file's lines run together, and they follow whatever entryText already held: the display
  // has always shown the notes that way.
  std::u16string notes;
  try {
    dropLeftoverNumbers(files, {kNotesFile});
    files.open(kNotesFile, notesFileName, FileMode::input);
    while (!files.atEnd(kNotesFile)) {
      notes += expandCharacterReferences(files.lineInput(kNotesFile));
    }
    files.close(kNotesFile);
  } catch (const Failure& failure) {
    if (failure.number() != failure::kFileNotFound) {
      reportRecordFailure(platform, files, failure);
      return;
    }
    files.discardAll();
    platform.messageBox(std::u16string(kNoNotesMessage));
    return;
  }

  entryText += notes;
  platform.appendBoxText(TextBox::question, entryText);
}

}  // namespace labdesk
