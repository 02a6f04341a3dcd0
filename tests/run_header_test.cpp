// The run header: the noise line, the line coder, and a header that cannot be written.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/codec.h"
#include "support/fake_platform.h"
#include "support/recording_run.h"
#include "support/run_state_probe.h"
#include "window/cmd_pend_exp.h"
#include "window/messages.h"

namespace labdesk::testing {
namespace {

struct NoiseCase {
  const char* name;
  // The code number handed to makeCodeLine.
  CodeNumber passes;
  // Scripted random values. As the counts below show, the script starts over when it runs out.
  std::vector<float> draws;
  // The expected character codes, in order.
  std::vector<int> codes;
  // How many draws the line must consume; one more or one fewer fails.
  std::size_t drawsUsed;
};
void PrintTo(const NoiseCase& c, std::ostream* out) {
  *out << c.name;
}

// For example, ({66, 118}, 2) gives {66, 118, 66, 118}.
std::vector<int> repeated(std::vector<int> unit, int times) {
  std::vector<int> codes;
  for (int i = 0; i < times; ++i) codes.insert(codes.end(), unit.begin(), unit.end());
  return codes;
}

class NoiseLine : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(NoiseLine, HasTheCodesOfItsDraws) {
  const NoiseCase& c = GetParam();
  FakePlatform fake;
  cmd_pend_exp window(fake);
  fake.randomScript = c.draws;

  const std::u16string line = window.makeCodeLine(c.passes);

  std::vector<int> codes;
  // Each character is mapped back to its code so the line can be compared as numbers.
  for (const char16_t ch : line) codes.push_back(codeOfChar(ch));
  EXPECT_EQ(codes, c.codes);
  EXPECT_EQ(fake.randomDraws, c.drawsUsed);
}

INSTANTIATE_TEST_SUITE_P(
    Draws, NoiseLine,
    ::testing::Values(
        // r * 50 + 66 and r * 137 + 118 in single precision, halves to the even code.
        NoiseCase{"HalvesGoToTheEvenCode",
                  2.0f,
                  {0.05f, 0.25f, 0.0f, 0.05f, 0.75f, 0.99999994f},
                  {78, 118, 104, 255},
                  6},
        // Worked out in double precision these would give 67 and 119.
        NoiseCase{"SinglePrecisionDecidesTheHalf",
                  1.0f,
                  {0.05f, 167773.0f / 16777216.0f, 183692.0f / 16777216.0f},
                  {66, 120},
                  3},
        NoiseCase{"ExactlyOneTenthDrawsNoExtraCharacter", 1.0f, {0.1f, 0.5f}, {186}, 2},
        NoiseCase{"FewestCharactersForNineteen", 19.0f, {0.5f}, repeated({186}, 19), 38},
        NoiseCase{"MostCharactersForTwentyEight", 28.0f, {0.0f}, repeated({66, 118}, 28), 84},
        NoiseCase{"NoPassBelowOne", 0.99f, {0.5f}, {}, 0},
        NoiseCase{"NegativeCountMakesNothing", -3.0f, {0.5f}, {}, 0},
        NoiseCase{"PartPassIsNotMade", 2.5f, {0.5f, 0.0f}, {118, 118}, 4},
        NoiseCase{"EmptyCodeNumberMakesNothing", CodeNumber{}, {0.5f}, {}, 0},
        NoiseCase{"WholeNumberAfterCodeFile", std::int32_t{3}, {0.5f, 0.25f}, {152, 152, 152}, 6}),
    [](const ::testing::TestParamInfo<NoiseCase>& caseInfo) { return caseInfo.param.name; });

TEST(LineCoder, ReturnsItsLineUnchanged) {
  FakePlatform fake;
  cmd_pend_exp window(fake);
  for (const std::u16string line : {u"", u"a\r\nb\n", u"\u00ff\u4e2d`q001"}) {
    // The result is the same line whatever it holds, including empty text, CRLF and characters
    // beyond one byte.
    EXPECT_EQ(window.code(line, 23.0f), line);
  }
}

// A header that cannot be written is reported and leaves no part of itself and no open file
// behind: the student's first response is then recorded as usual.
struct HeaderFault {
  const char* name;
  void (*arm)(FaultyHostFiles&);
  int failureNumber;
};
void PrintTo(const HeaderFault& fault, std::ostream* out) {
  *out << fault.name;
}

class UnwritableHeader : public ::testing::TestWithParam<HeaderFault> {};

TEST_P(UnwritableHeader, IsReportedAndLeavesNothingBehind) {
  FakePlatform fake;
  // The draws are scripted so the header's noise is deterministic.
  fake.randomScript = {0.25f, 0.5f, 0.75f};
  // The master file exists, so its creation by the locator does not meet the fault.
  fake.writeFile(kMasterPath, "");
  // The fault is armed before the window is built and the run started, so the header write meets
  // it.
  GetParam().arm(fake.files());
  cmd_pend_exp window(fake);
  // These four answers reply, in order, to the four start-up prompts.
  startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"1"});

  EXPECT_EQ(fake.messages,
            std::vector<std::u16string>{generalErrorMessage(GetParam().failureNumber)});
  EXPECT_FALSE(window.ended());
  RunStateProbe probe(window);
  EXPECT_FALSE(probe.files().isOpen(1));
  EXPECT_FALSE(probe.files().isOpen(2));
  // value_or("") counts an absent file as empty: no part of the header remains in either file.
  EXPECT_EQ(fake.fileBytes(kMasterPath).value_or(""), "");
  EXPECT_EQ(fake.fileBytes(kSendPath).value_or(""), "");

  fake.files().clearFaults();
  // Once the faults are cleared, the shared helper checks the first response after the failed
  // header.
  expectTheNextResponseOpensBothFiles(window, fake);
}

// These are the same faults, with the same numbers, as the response entry's write faults.
INSTANTIATE_TEST_SUITE_P(
    Faults, UnwritableHeader,
    ::testing::Values(
        HeaderFault{"SendFileReadOnly", [](FaultyHostFiles& f) { f.failOpen(EACCES, "send_"); },
                    70},
        HeaderFault{"DiskFullOnMaster",
                    [](FaultyHostFiles& f) { f.failWrite(ENOSPC, "masterFile"); }, 61},
        HeaderFault{"SendFailsAfterMasterTookItsHeader",
                    [](FaultyHostFiles& f) { f.failWrite(EIO, "send_"); }, 57},
        HeaderFault{"ShortWriteOnSend", [](FaultyHostFiles& f) { f.shortWrite("send_"); }, 61},
        HeaderFault{"MasterFsyncFails", [](FaultyHostFiles& f) { f.failFsync(EIO, "masterFile"); },
                    57}),
    [](const ::testing::TestParamInfo<HeaderFault>& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace labdesk::testing
