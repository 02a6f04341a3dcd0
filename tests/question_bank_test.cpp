// The question bank the program carries, as loadQuestionBank leaves it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/run_state_probe.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {
namespace {

using testing::FakePlatform;
using testing::show;

TEST(QuestionBank, LoadsTheTwelveStoredLinesIntoEntries1To12) {
  FakePlatform fake;
  fake.randomScript = {0.5f};
  fake.answers = {u"1", u"Ann Lee", u"AL", u"1"};
  cmd_pend_exp window(fake);
  RunStateProbe probe(window);
  // Loads the program's built-in bank, since no bank is passed to the window.
  probe.prepareRun();

  // Twelve stored lines, each text line followed by an empty one.
  const std::vector<std::u16string> expected{
      u"001.  Part D",
      u"",
      u"Plug the tube in your bottle and suspend the bottle from a rubber band using paper "
      u"clips.  Measure the length of the rubber band when water depth is 0 cm, 4 cm, 8 cm,  12 "
      u"cm and 16 cm.",
      u"",
      u"Report your results, and sketch a graph of water depth vs. rubber band length.",
      u"",
      u"Each cm^3 of water weighs .0098 Newtons.  Modify your graph to show the weight of the "
      u"water vs. rubber band length.",
      u"",
      u"Using trapezoids, with one trapezoid for every 4 cm of water depth, find the area under "
      u"your graph of water depth vs. rubber band length.  Find and label the total graph area "
      u"through each trapezoid.",
      u"",
      u"Sketch a graph of total graph area through each trapezoid vs. water depth.  Compare "
      u"with your graph of the sliding distance of the meter stick vs. pullback distance of "
      u"your rubber band.",
      u"",
  };
  for (std::size_t entry = 1; entry <= expected.size(); ++entry) {
    EXPECT_EQ(probe.bankLine(entry), expected[entry - 1]) << "entry " << entry;
  }
  // Entry 0 is empty: the entries are counted from 1.
  EXPECT_EQ(probe.bankLine(0), u"");
  // Every entry from 13 up to 5000 is empty, so the bank holds 5000 entries.
  for (std::size_t entry = 13; entry <= 5000; ++entry) {
    ASSERT_EQ(probe.bankLine(entry), u"") << "entry " << entry;
  }
  // The line index ends at the number of lines loaded: 12 here, 5000 in the next test.
  EXPECT_EQ(probe.lineIndex(), 12);
  EXPECT_TRUE(fake.messages.empty());
}

TEST(QuestionBank, AFullBankReachesEntry5000) {
  std::vector<std::u16string> bank(5000);
  bank.front() = u"first";
  bank.back() = u"last";
  FakePlatform fake;
  fake.randomScript = {0.5f};
  fake.answers = {u"1", u"Ann Lee", u"AL", u"1"};
  // A given bank of 5000 lines replaces the built-in one.
  cmd_pend_exp window(fake, bank);
  RunStateProbe probe(window);
  probe.prepareRun();

  EXPECT_EQ(probe.bankLine(1), u"first");
  EXPECT_EQ(probe.bankLine(5000), u"last");
  EXPECT_EQ(probe.lineIndex(), 5000);
  // The message after << is built only when the check fails, so front() is called only on a
  // non-empty list.
  EXPECT_TRUE(fake.messages.empty()) << show(fake.messages.front());
}

}  // namespace
}  // namespace labdesk
