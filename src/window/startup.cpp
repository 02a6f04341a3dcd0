// The start-up dialogue: prepareRun asks the student's details and names the record files.
#include <cmath>

#include "formats/bank_lines.h"
#include "runtime/failure.h"
#include "runtime/text.h"
#include "window/cmd_pend_exp.h"
#include "window/file_names.h"
#include "window/folders.h"
#include "window/messages.h"

namespace labdesk {

void cmd_pend_exp::prepareRun() {
  // Blocks a run before left unfinished are settled before anything else is written.
  if (const std::vector<RepairedFile> repairs =
          platform.hostFiles().recoverUnfinishedBlocks(isRecordFilePath);
      !repairs.empty()) {
    platform.messageBox(repairMessage(repairs));
  }
  platform.seedRandom(platform.secondsSinceMidnight());
  platform.hostFiles().createFolder(kDefaultFolder);
  try {
    // Worked out in double precision so that no draw can round up to 29.
    const double draw = platform.nextRandom();
    codeNumber = static_cast<float>(std::floor(draw * 10 + 19));

    platform.setPictureScaleHeight(PictureBox::picture1, 1000);
    platform.setPictureScaleWidth(PictureBox::picture1, 1000);
    platform.setPictureScaleHeight(PictureBox::picture2, 1000);
    platform.setPictureScaleWidth(PictureBox::picture2, 1000);

    const std::u16string placeOfWork =
        platform.inputBox(u"Enter 1 for home user, 2 for TOLMAR LAN user");
    workFolder = textEqualsNumber(placeOfWork, 2) ? kNetworkFolder : kDefaultFolder;

    studentName = platform.inputBox(u"Your full name:  ");
    studentInitials = platform.inputBox(
        u"Your initials (use all 3 initials and always use the same three initials when "
        u"submitting work):  ");

    RecordFileNames names = recordFileNames(workFolder, studentName, platform.currentDate());
    masterFileName = std::move(names.master);
    sendFileName = std::move(names.send);
    notesFileName = std::move(names.notes);

    assignmentNumber = platform.inputBox(u"Assignment Number:  ");
    answerPrompt = kAnswerPrompt;
    questionTag = u" <-<-<-<-  Q/A:   ";
    answerTag = u" YOUR ANSWER  ->->->->  ";

    assignmentNumber = paddedAssignmentNumber(assignmentNumber);
    stopNumber = stopNumberOf(assignmentNumber);

    lineIndex = 0;
    loadQuestionBank();
  } catch (const Failure& failure) {
    reportFailure(failure);
  }
}

}  // namespace labdesk
