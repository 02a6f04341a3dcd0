// libFuzzer target: what the scan of a bank file and the checker's one reading of it find, on any
// bytes, must be what decoding the file finds. The first byte picks the assignment whose heading
// is looked for and the buffer the scan reads through; the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/bank_files.h"
#include "formats/bank_lines.h"
#include "formats/bank_rules.h"

namespace {

// Numbers whose headings differ in length and form: the padded ones, the empty one (whose heading
// is a line of its own), one beyond ASCII and one too long to be found.
constexpr std::u16string_view kAssignments[] = {u"001", u"002", u"", u"00\u00e9", u"1234"};

bool sameProblem(const std::optional<labdesk::BankFileProblem>& a,
                 const std::optional<labdesk::BankFileProblem>& b) {
  return a.has_value() == b.has_value() && (!a || (a->line == b->line && a->what == b->what));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::u16string_view assignment = kAssignments[data[0] % std::size(kAssignments)];
  const std::size_t buffer = 4 + data[0] / std::size(kAssignments);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const labdesk::BankFileReading reading = labdesk::parseBankFile(bytes);
  const bool holdsHeading = std::any_of(
      reading.lines.begin(), reading.lines.end(),
      [&](const std::u16string& line) { return labdesk::isHeadingOf(line, assignment); });
  for (const std::size_t bufferSize : {buffer, std::size_t{1} << 16}) {
    const labdesk::BankFileScan scan = labdesk::scanBankBytes(bytes, assignment, bufferSize);
    if (!sameProblem(scan.problem, reading.problem)) __builtin_trap();
    if (!reading.problem && scan.holdsHeading != holdsHeading) __builtin_trap();
  }

  const labdesk::BankFileCheck checked = labdesk::checkBankFile(bytes);
  if (!sameProblem(checked.problem, reading.problem)) __builtin_trap();
  if (!reading.problem && checked.headings != labdesk::assignmentHeadingsOf(reading.lines)) {
    __builtin_trap();
  }
  return 0;
}
