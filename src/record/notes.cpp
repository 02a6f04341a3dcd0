// The notes commands: saving the answer box's text as a note, and showing the notes file.
#include "formats/record_layout.h"
#include "record/record_block.h"
#include "runtime/codec.h"
#include "runtime/failure.h"
#include "window/cmd_pend_exp.h"
#include "window/messages.h"

namespace labdesk {

void cmd_pend_exp::cmd_save_as_notes_Click() {
  using namespace record;
  const std::optional<SharedText> answer = answerToRecord();
  if (!answer) return;
  SharedText note(kNotesPrefix.text());
  note += *answer;

  // As with a response: the block goes to all three files or to none, and the run state and the
  // boxes change only after it is written.
  RecordBlock block(platform.hostFiles(), {masterFileName, sendFileName, notesFileName});
  for (const std::u16string* path : {&masterFileName, &sendFileName, &notesFileName}) {
    const std::u16string time = platform.currentTime();
    const std::u16string stampDate = platform.currentDate();
    const std::u16string stampTime = platform.currentTime();
    block.to(*path)
        .line({kSeparatorLine.text()})
        .line({std::u16string(kTimeIndent.text()) + time})
        .line({std::u16string(kTimeIndent.text()) + stampDate + stampTime})
        .line({code(currentLine, codeNumber)})
        .line({kSeparatorLine.text()})
        .line({code(note, codeNumber)})
        // Only the master file's copy ends its line; the others stop at the next print zone.
        .line({kClosingLine.text()},
              path == &masterFileName ? PrintEnd::lineEnd : PrintEnd::nextZone);
  }
  block.commit();

  keepRecorded(note);
}

void cmd_pend_exp::cmd_display_note_file_Click() {
  using namespace record;
  // The file's lines run together, and they follow whatever entryText already held: the display
  // has always shown the notes that way. Other failures go to the dispatcher.
  // Kept as a shared text: a notes file of megabytes is neither copied as it grows nor again as it
  // goes after entryText. It is read a piece at a time, never whole, and most lines go into the
  // text as they lie in the file, a byte a character, as the text keeps them.
  SharedText notes;
  std::u16string line;
  try {
    FileTable(platform.hostFiles()).inputLines(notesFileName, [&](std::string_view bytes) {
      if (readsAsItself(bytes)) {
        notes.appendOneByteCharacters(bytes);
        return;
      }
      decodeWindows1252(bytes, line);
      expandCharacterReferencesIn(line);
      notes += line;
    });
  } catch (const Failure& failure) {
    if (failure.number() != failure::kFileNotFound) throw;
    platform.messageBox(std::u16string(kNoNotesMessage));
    return;
  }

  entryText += notes;
  platform.appendBoxText(TextBox::question, entryText);
}

}  // namespace labdesk
