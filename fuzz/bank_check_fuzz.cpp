// libFuzzer target: the bank checker on any bytes. It must not crash or hang; what it reports
// must point into the input, in line order, as one printable line each; a file it passes without
// an error must be one that labdesk reads and finds an assignment in; and the lines it reads, with
// what it notes of their bytes, must be the file's lines as a byte-by-byte look sees them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/bank_files.h"
#include "formats/bank_rules.h"
#include "runtime/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<labdesk::BankIssue> issues = labdesk::checkBank(bytes);

  const std::size_t lines = std::max<std::size_t>(1, labdesk::splitBankLines(bytes).size());
  bool anyError = false;
  std::size_t previous = 1;
  for (const labdesk::BankIssue& issue : issues) {
    if (issue.line < previous || issue.line > lines) __builtin_trap();
    previous = issue.line;
    anyError = anyError || issue.error;
    // The text goes to a terminal: valid UTF-8 without control characters but the tab.
    if (labdesk::firstInvalidUtf8Byte(issue.text) != std::string_view::npos) __builtin_trap();
    for (std::size_t i = 0; i < issue.text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(issue.text[i]);
      const bool c1 = byte == 0xC2 && i + 1 < issue.text.size() &&
                      static_cast<unsigned char>(issue.text[i + 1]) < 0xA0;
      if ((byte < 0x20 && byte != '\t') || byte == 0x7F || c1) __builtin_trap();
    }
  }
  // The lines found one byte at a time: the mark dropped, each ended at LF with a CR before it
  // dropped, a final LF starting no line.
  labdesk::BankLineCursor cursor(bytes);
  std::string_view rest = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '\n') ++end;
    std::string_view line = rest.substr(0, end);
    if (end < rest.size() && line.ends_with('\r')) line.remove_suffix(1);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::optional<std::string_view> noted = cursor.next();
    if (!noted || noted->data() != line.data() || noted->size() != line.size()) __builtin_trap();
    if (cursor.firstBeyondAscii() != labdesk::endOfAscii(line, 0)) __builtin_trap();
    const bool control = std::any_of(line.begin(), line.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
    if (cursor.holdsControlCharacter() != control) __builtin_trap();
  }
  if (cursor.next()) __builtin_trap();

  if (!anyError) {
    const labdesk::BankFileReading reading = labdesk::parseBankFile(bytes);
    if (reading.problem || labdesk::assignmentHeadingsOf(reading.lines).empty()) __builtin_trap();
  }
  return 0;
}
