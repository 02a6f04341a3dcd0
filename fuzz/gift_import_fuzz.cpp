// libFuzzer target: the GIFT importer on any bytes, for the assignment the first byte picks. It
// must not crash or hang; every line it names must be in the input; and an import that succeeds
// must write a bank the checker passes whose assignment a student's run reads as exactly the
// questions converted, in order. The same bytes as HTML give lines that are neither empty nor
// hold a control character, and as Markdown lose nothing but emphasis marks and escapes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "course/gift_import.h"
#include "course/rich_text.h"
#include "formats/bank_files.h"
#include "formats/bank_lines.h"
#include "runtime/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int assignment = 1 + data[0] % 100;
  const std::string_view gift(reinterpret_cast<const char*>(data) + 1, size - 1);

  if (labdesk::firstInvalidUtf8Byte(gift) == std::string_view::npos) {
    const std::u16string text = labdesk::fromUtf8(gift);
    for (const std::u16string& line : labdesk::course::htmlLines(text).lines) {
      if (line.empty() || line.back() == u' ') __builtin_trap();
      for (const char16_t c : line) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) __builtin_trap();
      }
    }
    bool removed = false;
    const std::u16string plain = labdesk::course::withoutEmphasis(text, removed);
    if (plain.size() > text.size() || (plain.size() == text.size() && removed)) __builtin_trap();
  }
  const labdesk::course::GiftImport imported =
      labdesk::course::importGift(gift, assignment, u"Fuzz");
  const labdesk::course::GiftConversion& conversion = imported.conversion;
  if (!conversion.encodingError.empty()) {
    if (!conversion.questions.empty() || !imported.bank.empty()) __builtin_trap();
    return 0;
  }

  const std::size_t lines = labdesk::splitBankLines(gift).size();
  const auto inInput = [&](std::size_t line) { return line >= 1 && line <= lines; };
  std::vector<std::u16string> questions;
  for (const labdesk::course::GiftQuestion& question : conversion.questions) {
    if (!inInput(question.line) || question.text.empty()) __builtin_trap();
    if (question.text.find_first_of(u"\r\n") != std::u16string::npos) __builtin_trap();
    questions.push_back(question.text);
  }
  for (const labdesk::course::GiftLeftOut& item : conversion.leftOut) {
    if (!inInput(item.line)) __builtin_trap();
  }
  for (const labdesk::course::GiftBankIssue& found : imported.bankIssues) {
    if (found.giftLine != 0 && !inInput(found.giftLine)) __builtin_trap();
  }

  if (imported.succeeded()) {
    for (const labdesk::BankIssue& issue : labdesk::checkBank(imported.bank)) {
      if (issue.error) __builtin_trap();
    }
    const labdesk::BankFileReading reading = labdesk::parseBankFile(imported.bank);
    const std::u16string number = labdesk::fromUtf8(std::to_string(assignment));
    if (reading.problem || labdesk::questionLinesOf(reading.lines, labdesk::paddedAssignmentNumber(
                                                                       number)) != questions) {
      __builtin_trap();
    }
  }
  return 0;
}
