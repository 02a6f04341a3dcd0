// The built-in question bank and loadQuestionBank.
#include "questions/question_bank.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "questions/bank_files.h"
#include "runtime/failure.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {

// The bytes of data/assignments/001.txt, carried in the program (made at build time).
extern const std::string_view kBuiltInBankFile;

bool isGraphRoutine(std::u16string_view name) {
  return std::find(std::begin(kGraphRoutines), std::end(kGraphRoutines), name) !=
         std::end(kGraphRoutines);
}

std::u16string withoutSpacesAndHyphens(std::u16string_view text) {
  std::u16string kept;
  kept.reserve(text.size());
  for (const char16_t c : text) {
    if (c != u' ' && c != u'-') kept += c;
  }
  return kept;
}

std::vector<std::u16string> storedQuestionBank() {
  // A test runs labdesk-course check on the file, so it always reads cleanly.
  return parseBankFile(kBuiltInBankFile).lines;
}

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
    checkSubscript(lineIndex, 0, 5000);
    bankLines[static_cast<std::size_t>(lineIndex)] = std::move(line);
  }
  bankSource = {};
}

}  // namespace labdesk
