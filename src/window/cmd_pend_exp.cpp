// The window class's life: construction, the load handler, the event dispatcher and the shared
// failure reporting.
#include "window/cmd_pend_exp.h"

#include <new>
#include <utility>

#include "formats/bank_files.h"
#include "runtime/failure.h"
#include "runtime/text.h"
#include "window/messages.h"

namespace labdesk {

std::u16string generalErrorMessage(int failureNumber) {
  return std::u16string(kGeneralErrorMessage) + numberText(failureNumber);
}

std::u16string failureMessage(const Failure& failure) {
  std::u16string message = generalErrorMessage(failure.number());
  if (failure.blockMayRemain()) message += kBlockMayRemainNote;
  return message;
}

std::u16string repairMessage(const std::vector<RepairedFile>& repairs) {
  std::u16string message(kRepairedIntro);
  for (const RepairedFile& repair : repairs) {
    message += u"\r\n\r\n" + repair.path;
    switch (repair.outcome) {
      case RepairedFile::Outcome::completed:
        message += kRepairCompleted;
        break;
      case RepairedFile::Outcome::cutBack:
        message += kRepairCutBack;
        break;
      case RepairedFile::Outcome::leftAlone:
        message += kRepairLeftAlone;
        break;
      case RepairedFile::Outcome::notARecordFile:
        message += kRepairNotARecordFile;
        break;
    }
  }
  return message;
}

double numberOf(const CodeNumber& value) {
  if (const auto* single = std::get_if<float>(&value)) return *single;
  if (const auto* whole = std::get_if<std::int32_t>(&value)) return *whole;
  return 0;
}

cmd_pend_exp::cmd_pend_exp(Platform& platformToUse)
    : cmd_pend_exp(platformToUse, storedQuestionBank()) {}

cmd_pend_exp::cmd_pend_exp(Platform& platformToUse, std::vector<std::u16string> bank)
    : platform(platformToUse), files(platformToUse.hostFiles()), bankSource(std::move(bank)) {}

cmd_pend_exp::cmd_pend_exp(Platform& platformToUse, BankFolders folders)
    : cmd_pend_exp(platformToUse) {
  bankFolders = std::move(folders.folders);
}

void cmd_pend_exp::Form_Load() {
  prepareRun();
  beginAssignment();
  offerDraftBack();
}

// Closing the window ends the program like "quit program", its draft kept first.
void cmd_pend_exp::Form_Unload() {
  endProgram();
}

void cmd_pend_exp::dispatch(void (cmd_pend_exp::*handler)()) {
  if (ended_) return;
  try {
    (this->*handler)();
  } catch (const ProgramEnd&) {
    // Nothing the student typed goes with the program.
    try {
      keepDraftAtEnd();
    } catch (const std::exception&) {
    }
    // Everything printed so far stays written: closing commits it.
    try {
      files.closeAll();
    } catch (const Failure&) {
    }
    ended_ = true;
    platform.endProgram();
  } catch (const Failure& failure) {
    // No click ends the program by accident: a failure no handler caught is reported, and
    // nothing printed for it lands in a file.
    files.discardAll();
    platform.messageBox(failureMessage(failure));
  } catch (const std::bad_alloc&) {
    files.discardAll();
    platform.messageBox(generalErrorMessage(failure::kOutOfMemory));
  }
}

void cmd_pend_exp::reportFailure(const Failure& failure) {
  if (failure.number() == failure::kSubscriptOutOfRange) {
    platform.messageBox(std::u16string(kInvalidAssignmentMessage));
    endProgram();
  }
  platform.messageBox(failureMessage(failure));
}

void cmd_pend_exp::endProgram() {
  throw ProgramEnd{};
}

}  // namespace labdesk
