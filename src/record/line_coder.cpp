// The line decoder and the file coder.
#include <cstdint>

#include "runtime/codec.h"
#include "runtime/failure.h"
#include "runtime/text.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {

namespace {

// The codes here are as codeOfChar gives them: a space stays a space, codes from
// kLowestDroppedCode to kHighestDroppedCode inclusive give no character at all, and the rest are
// shifted by codeNbr.
constexpr int kSpaceCode = 32;
constexpr int kLowestDroppedCode = 66;
constexpr int kHighestDroppedCode = 118;

constexpr int kInputNumber = 1;
constexpr int kOutputNumber = 2;

}  // namespace

std::u16string cmd_pend_exp::decode(const std::u16string& aLine, double codeNbr) {
  std::u16string result;
  const std::size_t length = aLine.size();
  for (std::size_t i = 0; i < length; ++i) {
    const int a = codeOfChar(aLine[i]);
    if (a == kSpaceCode) {
      result += u' ';
    } else if (a < kLowestDroppedCode) {
      // With codeNbr 20, code 40 gives 40 + 209 - 20 = 229; any sum that rounds outside 0 to 255
      // makes charFromCode throw Failure.
      result += charFromCode(roundHalfEven((a + 209) - codeNbr));
    } else if (a > kHighestDroppedCode) {
      result += charFromCode(roundHalfEven((a - codeNbr) - 100));
    }
  }
  return result;
}

void cmd_pend_exp::codeFile() {
  const std::u16string inputName = workFolder + u"\\query" + queryFileSuffix + u".txt";
  const std::u16string outputName = workFolder + u"\\queri" + queryFileSuffix + u".txt";
  try {
    files.open(kInputNumber, inputName, FileMode::input);
    // The code number is the length of the file's first line; the file is then closed and opened
    // again so that the copy starts from that first line.
    codeNumber = static_cast<std::int32_t>(files.lineInput(kInputNumber).size());
    files.closeAll();

    files.open(kInputNumber, inputName, FileMode::input);
    files.open(kOutputNumber, outputName, FileMode::output);
    while (!files.atEnd(kInputNumber)) {
      const std::u16string s = files.lineInput(kInputNumber);
      // Case is ignored: an "assign" line is copied as it is, and a "query " line keeps the word
      // while only the part from midChars position 8 on is coded.
      const std::u16string h = lowerCase(leftChars(s, 6));
      if (h == u"assign") {
        files.print(kOutputNumber, {s});
      } else if (h == u"query ") {
        files.print(kOutputNumber, {u"query" + code(std::u16string(midChars(s, 8)), codeNumber)});
      } else {
        files.print(kOutputNumber, {code(s, codeNumber)});
      }
    }
    files.close(kInputNumber);
    files.close(kOutputNumber);
  } catch (const Failure&) {
    // Nothing stays open and no half-written output is committed.
    files.discardAll();
    throw;
  }
}

}  // namespace labdesk
