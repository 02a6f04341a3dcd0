// The answer box's draft: offered back at start-up, kept while the student types, removed once
// the text is recorded or cleared, written before the program ends.
#include <cerrno>

#include "window/cmd_pend_exp.h"
#include "window/draft.h"

namespace labdesk {

void cmd_pend_exp::offerDraftBack() {
  DraftFiles& drafts = platform.draftFiles();
  draftName = draftFileName(studentName, assignmentNumber);
  std::string bytes;
  const int error = drafts.read(draftName, bytes);
  if (error == ENOENT) return;
  if (error != 0) {
    // Left as it is for the whole run: a replacement would take the place of text typed in an
    // earlier run, or of something that is no file of ours at all. Text the reminder takes the
    // place of is still set aside, in files of its own.
    showDraftProblem({drafts.folder() + "/" + draftName, fileProblemText(error)});
    draftLeftAlone = true;
    return;
  }

  std::optional<Draft> draft = parseDraft(bytes);
  const bool ours = draft && draft->studentName == studentName &&
                    draft->assignmentNumber == assignmentNumber && !draft->text.empty();
  if (ours && platform.askYesNo(offerText(*draft))) {
    platform.setBoxText(TextBox::answer, draft->text);
    // The student goes on from where the text stopped.
    platform.moveCaretToEnd(TextBox::answer);
    draftKept = true;
    return;
  }
  // Not taken back, or not a draft this program can read: kept aside, never deleted.
  if (!ours) {
    draft = Draft{};
    draft->date = platform.currentDate();
    draft->time = platform.currentTime();
  }
  drafts.add(setAsideFileName(draftName, *draft), std::move(bytes));
  drafts.remove(draftName);
}

void cmd_pend_exp::keepDraft() {
  if (draftName.empty() || draftLeftAlone) return;
  const SharedText box = platform.boxText(TextBox::answer);
  if (isTypedText(box, answerPrompt)) {
    platform.draftFiles().replace(draftName, draftBytes(draftOf(box)));
    draftKept = true;
  } else if (!(box == answerPrompt)) {
    // The student emptied the box, or typed it back to its start. The reminder is no reason:
    // the draft holds what it took the place of.
    removeDraft();
  }
  reportDraftProblem();
}

Draft cmd_pend_exp::draftOf(const SharedText& box) {
  return {studentName, assignmentNumber, platform.currentDate(), platform.currentTime(),
          currentLine, box.str()};
}

void cmd_pend_exp::removeDraft() {
  if (draftName.empty() || !draftKept) return;
  platform.draftFiles().remove(draftName);
  draftKept = false;
}

void cmd_pend_exp::setTypedTextAside() {
  if (draftName.empty()) return;
  const SharedText box = platform.boxText(TextBox::answer);
  if (!isTypedText(box, answerPrompt)) return;
  // Set aside for good, and the draft until the student types anew: if the run ends now, the
  // text is offered back.
  const Draft draft = draftOf(box);
  const std::string bytes = draftBytes(draft);
  platform.draftFiles().add(setAsideFileName(draftName, draft), bytes);
  if (draftLeftAlone) return;
  platform.draftFiles().replace(draftName, bytes);
  draftKept = true;
}

void cmd_pend_exp::keepDraftAtEnd() {
  if (draftName.empty()) return;
  keepDraft();
  platform.draftFiles().finish();
  reportDraftProblem();
}

void cmd_pend_exp::reportDraftProblem() {
  const DraftFiles::Problem problem = platform.draftFiles().takeProblem();
  if (!problem.reason.empty()) showDraftProblem(problem);
}

void cmd_pend_exp::showDraftProblem(const DraftFiles::Problem& problem) {
  // Once a run: the student knows, and typing goes on.
  if (draftProblemShown) return;
  draftProblemShown = true;
  platform.messageBox(draftProblemMessage(problem.path, problem.reason));
}

}  // namespace labdesk
