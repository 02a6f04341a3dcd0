// loadQuestionBank: the bank a run uses, put into bankLines.
#include <utility>

#include "formats/bank_files.h"
#include "formats/bank_lines.h"
#include "runtime/failure.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::loadQuestionBank() {
  if (bankFolders) {
    BankChoice choice = chooseBank(bankFilesIn(*bankFolders), assignmentNumber);
    // A file the student cannot use is named, so that the instructor hears of it.
    for (const auto& [file, problem] : choice.refused) {
      platform.messageBox(bankFileMessage(file, problem));
    }
    if (choice.file) bankSource = std::move(choice.lines);
  }
  // Loaded once, at the start of the run: the lines move rather than being held twice.
  for (std::u16string& line : bankSource) {
    ++lineIndex;
    checkSubscript(lineIndex, 0, kBankLastEntry);
    bankLines[static_cast<std::size_t>(lineIndex)] = std::move(line);
  }
  bankSource = {};
}

}  // namespace labdesk
