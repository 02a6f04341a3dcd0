// The run header writer (the second half of beginAssignment), makeCodeLine and the line coder.
#include "formats/record_layout.h"
#include "record/record_block.h"
#include "runtime/codec.h"
#include "runtime/failure.h"
#include "runtime/text.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {
namespace {

// One noise character: r * span + lowest, worked out in single precision as the noise line has
// always been, then rounded with halves to the even neighbour.
char16_t noiseCharacter(float r, float span, float lowest) {
  const float code = r * span + lowest;
  return charFromCode(roundHalfEven(code));
}

}  // namespace

void cmd_pend_exp::writeRunHeader(const std::u16string& heading) {
  using namespace record;
  // Both files get the header or neither does; a failure goes to the caller, which reports it.
  RecordBlock block(platform.hostFiles(), {masterFileName, sendFileName});
  const std::u16string noiseLine = makeCodeLine(codeNumber);
  for (const std::u16string* path : {&masterFileName, &sendFileName}) {
    block.to(*path)
        .line({noiseLine})
        .line({code(std::u16string(kNameLabel.text()) + studentName, codeNumber)})
        .line({code(std::u16string(kAssignmentLabel.text()) + assignmentNumber, codeNumber)})
        .line({code(heading, codeNumber)})
        .line({kInitialsLabel.text(), studentInitials});
    const std::u16string date = platform.currentDate();
    const std::u16string time = platform.currentTime();
    // The send file has always had a blank between the date and the time; the master file none.
    block.line(
        {std::u16string(kDateLabel.text()) + date + (path == &sendFileName ? u" " : u"") + time});
  }
  block.commit();
}

std::u16string cmd_pend_exp::makeCodeLine(const CodeNumber& codeNbr) {
  std::u16string line;
  const double passes = numberOf(codeNbr);
  for (double pass = 1; pass <= passes; ++pass) {
    const float r1 = platform.nextRandom();
    if (r1 < 0.1f) line += noiseCharacter(platform.nextRandom(), 50.0f, 66.0f);
    line += noiseCharacter(platform.nextRandom(), 137.0f, 118.0f);
  }
  return line;
}

const std::u16string& cmd_pend_exp::code(const std::u16string& aLine, const CodeNumber&) {
  return aLine;
}

const SharedText& cmd_pend_exp::code(const SharedText& aLine, const CodeNumber&) {
  return aLine;
}

}  // namespace labdesk
