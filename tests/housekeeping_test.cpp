// Display everything, clear box and quit program.
#include <gtest/gtest.h>

#include <string>

#include "runtime/numbered_files.h"
#include "support/fake_platform.h"
#include "support/run_state_probe.h"

namespace labdesk {
namespace {

using testing::FakePlatform;

class HousekeepingTest : public ::testing::Test {
 protected:
  // Every test starts from a run begun with the same four start-up answers, so the window already
  // has an assignment loaded before any click is dispatched.
  HousekeepingTest() { testing::startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"1"}); }

  // The members are built in declaration order: the window is constructed from the fake and the
  // probe from the window, so moving these declarations around would hand one of them an unbuilt
  // object.
  FakePlatform fake;
  cmd_pend_exp window{fake};
  RunStateProbe probe{window};
};

TEST_F(HousekeepingTest, DisplayEverythingReplacesTheQuestionBox) {
  struct Case {
    const char* name;
    std::u16string history;
  };
  std::u16string longHistory;
  // Each pass puts its new line in front, so the newest line comes first. The 2000 lines give the
  // box a large history to replace.
  for (int i = 0; i < 2000; ++i) {
    longHistory = u" <-<-<-<-  Q/A:   question line " +
                  std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\r\n" + longHistory;
  }
  for (const Case& c : {Case{"empty history", u""}, Case{"long history", longHistory}}) {
    SCOPED_TRACE(c.name);
    probe.setCumulativeText(c.history);
    fake.boxes[TextBox::question] = u"what the box held";
    fake.boxes[TextBox::answer] = u"typed answer";

    // The command is pressed twice on purpose: if the box were appended to instead of replaced, it
    // would hold the history twice.
    window.dispatch(&cmd_pend_exp::cmd_displayCumulativeText_Click);
    window.dispatch(&cmd_pend_exp::cmd_displayCumulativeText_Click);

    EXPECT_EQ(fake.boxes[TextBox::question], c.history);
    EXPECT_EQ(fake.boxes[TextBox::answer], u"typed answer");
    EXPECT_EQ(probe.cumulativeText(), c.history);
  }
  // Neither the empty case nor the long case raises a message box.
  EXPECT_TRUE(fake.messages.empty());
}

TEST_F(HousekeepingTest, ClearBoxEmptiesWhateverTheAnswerBoxHolds) {
  // The values are a lone blank, the window's own answer prompt and a two-line text, and each must
  // be emptied the same way.
  for (const std::u16string& held :
       {std::u16string(u" "), probe.answerPrompt(), std::u16string(u"line one\r\nline two")}) {
    fake.boxes[TextBox::answer] = held;
    fake.boxes[TextBox::question] = u"question";
    // The due prompt is set beforehand to show that clearing the box leaves it pending.
    probe.promptDue() = true;

    window.dispatch(&cmd_pend_exp::cmd_clear_answer_box_Click);

    EXPECT_EQ(fake.boxes[TextBox::answer], u"");
    EXPECT_EQ(fake.boxes[TextBox::question], u"question");
    EXPECT_TRUE(probe.promptDue());
  }
  EXPECT_FALSE(window.ended());
}

TEST_F(HousekeepingTest, QuitEndsTheProgramKeepingWhatWasPrinted) {
  constexpr std::u16string_view path = u"z:\\izerevad\\open_at_quit.txt";
  // File number 7 is opened for append and printed to before the quit. This checks that quitting
  // closes it and that the printed line reaches the file ending in CR LF.
  probe.files().open(7, path, FileMode::append);
  probe.files().print(7, {u"written before the end"});

  window.dispatch(&cmd_pend_exp::cmd_quit_Click);

  EXPECT_TRUE(window.ended());
  EXPECT_EQ(fake.endCalls, 1);
  EXPECT_FALSE(probe.files().isOpen(7));
  EXPECT_EQ(fake.fileBytes(path), "written before the end\r\n");
  EXPECT_TRUE(fake.messages.empty());

  // Nothing runs once the program has ended.
  window.dispatch(&cmd_pend_exp::cmd_quit_Click);
  window.dispatch(&cmd_pend_exp::cmd_clear_answer_box_Click);
  // The end count stays at one, so the second quit never reached the platform.
  EXPECT_EQ(fake.endCalls, 1);
}

}  // namespace
}  // namespace labdesk
