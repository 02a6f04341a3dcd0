// The line decoder and the file coder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/failure.h"
#include "support/fake_platform.h"
#include "support/run_state_probe.h"

namespace labdesk {
namespace {

using testing::FakePlatform;
using testing::show;

// The failure number raised by `action`, or nullopt when it raises none.
std::optional<int> failureOf(const std::function<void()>& action) {
  // Only a Failure is caught and turned into its number. Any other exception escapes and fails the
  // test.
  try {
    action();
  } catch (const Failure& failure) {
    return failure.number();
  }
  return std::nullopt;
}

// ---- decode -----------------------------------------------------------------------------------

struct DecodeCase {
  const char* name;
  std::u16string line;
  double codeNbr;
  std::optional<std::u16string> expected;  // nullopt: failure 5
};
// gtest uses this overload to print a case in failure output, so a failing case shows its name
// instead of its raw strings.
void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << c.name;
}

// The static vector is built once, on the first call, and the returned reference stays valid for
// ValuesIn.
const std::vector<DecodeCase>& decodeCases() {
  static const std::vector<DecodeCase> cases = {
      {"EmptyLine", u"", 20, u""},
      {"SpacesStaySpaces", u"   ", 20, u"   "},
      {"MiddleBandDropped", u"Bv", 20, u""},
      {"Code33To222", u"!", 20, u"\u00DE"},
      {"Code65To254", u"A", 20, u"\u00FE"},
      {"Code255To135", u"\u00FF", 20, u"\u2021"},
      {"Code119With19IsNul", u"w", 19, std::u16string(1, u'\0')},
      {"Code119With20Fails", u"w", 20, std::nullopt},
      {"FailureLeavesNoPartialResult", u"!A w", 20, std::nullopt},
      {"AboveCode255Fails", u"A", -1, std::nullopt},
      {"OrderKeptAndBandDropped", u"!Bv A", 20, u"\u00DE \u00FE"},
      // A character outside the code page counts as "?" (63).
      {"UnencodableCountsAsQuestionMark", u"\u4E2D", 20, u"\u00FC"},
      // 221.5, 222.5 and 223.5 go to the even neighbour.
      {"HalvesToEvenLowBand", u"!\"#", 20.5, u"\u00DE\u00DE\u00E0"},
      // 134.5 and 133.5 both become 134.
      {"HalvesToEvenHighBand", u"\u00FF\u00FE", 20.5, u"\u2020\u2020"},
      {"NotANumberFails", u"A", std::nan(""), std::nullopt},
  };
  return cases;
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, MapsEachCharacter) {
  FakePlatform fake;
  cmd_pend_exp window(fake, {});
  const DecodeCase& c = GetParam();
  if (c.expected) {
    const std::u16string result = window.decode(c.line, c.codeNbr);
    // show makes the decoded characters readable when the comparison fails.
    EXPECT_EQ(result, *c.expected) << show(result);
  } else {
    // Every case without an expected text must raise the invalid-argument failure. The failing
    // cases are a code that lands on the dropped middle band, a negative code, a NaN code and a
    // line whose last character fails after others succeeded.
    EXPECT_EQ(failureOf([&] { window.decode(c.line, c.codeNbr); }), failure::kInvalidArgument);
  }
}

// Each instance is named after its case, for example Cases/DecodeTest.MapsEachCharacter/EmptyLine.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeTest, ::testing::ValuesIn(decodeCases()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- codeFile ---------------------------------------------------------------------------------

constexpr std::u16string_view kInput = u"z:\\izerevad\\query.txt";
// The two paths differ in one letter: codeFile reads the query file from the work folder and
// writes the queri file beside it.
constexpr std::u16string_view kOutput = u"z:\\izerevad\\queri.txt";

class CodeFileTest : public ::testing::Test {
 protected:
  // The work folder is set so that codeFile resolves both paths inside z:\izerevad.
  CodeFileTest() { probe.workFolder() = u"z:\\izerevad"; }

  // File numbers 1 and 2 are the ones codeFile uses, and both must be closed after it succeeds or
  // fails.
  void expectNothingOpen() {
    EXPECT_FALSE(probe.files().isOpen(1));
    EXPECT_FALSE(probe.files().isOpen(2));
  }

  FakePlatform fake;
  cmd_pend_exp window{fake, {}};
  RunStateProbe probe{window};
};

struct CodeFileCase {
  const char* name;
  std::string input;
  std::string output;
  std::int32_t codeNumber;
};
void PrintTo(const CodeFileCase& c, std::ostream* out) {
  *out << c.name;
}

class CodeFileCopyTest : public CodeFileTest, public ::testing::WithParamInterface<CodeFileCase> {};

TEST_P(CodeFileCopyTest, WritesEachLineWithItsEnd) {
  const CodeFileCase& c = GetParam();
  // The code number starts as the float 23 and must come back as an int32 equal to the length of
  // the first line. For example, "Hello world!" gives 12, "a\nb" gives 3 because the lone line
  // feed counts, and an empty first line gives 0.
  probe.codeNumber() = 23.0f;
  fake.writeFile(kInput, c.input);

  window.codeFile();

  EXPECT_EQ(fake.fileBytes(kOutput), c.output);
  ASSERT_TRUE(std::holds_alternative<std::int32_t>(probe.codeNumber()));
  EXPECT_EQ(std::get<std::int32_t>(probe.codeNumber()), c.codeNumber);
  // The input file is only read, never changed.
  EXPECT_EQ(fake.fileBytes(kInput), c.input);
  expectNothingOpen();
}

// A line that starts with "query" in any case is written as lowercase "query" followed by the rest
// from its eighth character on. So "QUERY 1What is x?" becomes "queryWhat is x?", and "query x"
// becomes bare "query".
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeFileCopyTest,
    ::testing::Values(
        CodeFileCase{"FirstLineSetsCodeNumberAndIsCopied", "Hello world!\r\nnext\r\n",
                     "Hello world!\r\nnext\r\n", 12},
        CodeFileCase{"AssignmentLinesUnchanged", "x\r\nAssignment 3\r\nASSIGNMENT\r\nassign\r\n",
                     "x\r\nAssignment 3\r\nASSIGNMENT\r\nassign\r\n", 1},
        CodeFileCase{"QueryLineLosesSeventhCharacter", "QUERY 1What is x?\r\n",
                     "queryWhat is x?\r\n", 17},
        CodeFileCase{"ShortQueryLinesBecomeBareQuery", "ab\r\nquery \r\nquery x\r\n",
                     "ab\r\nquery\r\nquery\r\n", 2},
        CodeFileCase{"BareQueryCopied", "query\r\nQuery\r\n", "query\r\nQuery\r\n", 5},
        CodeFileCase{"LastLineGetsItsEnd", "one\r\ntwo", "one\r\ntwo\r\n", 3},
        CodeFileCase{"LoneLineFeedIsPartOfTheLine", "a\nb\r\nc\r\n", "a\nb\r\nc\r\n", 3},
        CodeFileCase{"EmptyFirstLine", "\r\nx", "\r\nx\r\n", 0},
        CodeFileCase{"BytesAboveAsciiKept", "caf\xe9 \x80\r\n", "caf\xe9 \x80\r\n", 6}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The older, longer output is replaced whole, so none of its tail survives after the new line.
TEST_F(CodeFileTest, ReplacesAnExistingOutput) {
  fake.writeFile(kOutput, "an older and much longer output file\r\nsecond line\r\n");
  fake.writeFile(kInput, "new\r\n");

  window.codeFile();

  EXPECT_EQ(fake.fileBytes(kOutput), "new\r\n");
}

// Both failures stop codeFile before any output is created. A missing input raises file-not-found,
// an empty input raises input-past-end, and the code number keeps its value of 23.
TEST(CodeFileFailureTest, FailsBeforeTheOutputExists) {
  struct Case {
    const char* name;
    std::optional<std::string> input;
    int failure;
  };
  for (const Case& c : {Case{"missing input", std::nullopt, failure::kFileNotFound},
                        Case{"empty input", std::string(), failure::kInputPastEnd}}) {
    SCOPED_TRACE(c.name);
    // Each case builds its own fake, window and probe, because a fixture cannot be reset between
    // passes of a loop.
    FakePlatform local;
    cmd_pend_exp localWindow(local, {});
    RunStateProbe localProbe(localWindow);
    localProbe.workFolder() = u"z:\\izerevad";
    localProbe.codeNumber() = 23.0f;
    if (c.input) local.writeFile(kInput, *c.input);

    EXPECT_EQ(failureOf([&] { localWindow.codeFile(); }), c.failure);

    EXPECT_EQ(local.fileBytes(kOutput), std::nullopt);
    EXPECT_FALSE(localProbe.files().isOpen(1));
    EXPECT_FALSE(localProbe.files().isOpen(2));
    EXPECT_EQ(numberOf(localProbe.codeNumber()), 23);
  }
}

TEST_F(CodeFileTest, OutputThatCannotBeWrittenLeavesOldOutputAndNothingOpen) {
  fake.writeFile(kOutput, "kept\r\n");
  fake.writeFile(kInput, "line\r\n");
  // The fake refuses, with EACCES, any open whose path contains "queri". Only the fact that a
  // failure was raised is checked, not its number.
  fake.files().failOpen(EACCES, "queri");

  EXPECT_TRUE(failureOf([&] { window.codeFile(); }).has_value());

  // The old output survives, so the failed open came before the output was emptied.
  EXPECT_EQ(fake.fileBytes(kOutput), "kept\r\n");
  expectNothingOpen();
}

}  // namespace
}  // namespace labdesk
