// Copy picture through the clipboard, and the timer that beeps and draws circles.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fake_platform.h"
#include "support/run_state_probe.h"
#include "window/messages.h"

namespace labdesk {
namespace {

using testing::FakePlatform;

class PictureToolsTest : public ::testing::Test {
 protected:
  // Starts a run with the given answers, then clears its messages and scripts three random values,
  // so each timer tick's radius is known. The draw count is reset, so it covers only this test.
  PictureToolsTest() {
    testing::startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"1"});
    fake.messages.clear();
    fake.randomScript = {0.99999994f, 0.0f, 0.5f};
    fake.randomDraws = 0;
  }

  FakePlatform fake;
  cmd_pend_exp window{fake};
};

TEST_F(PictureToolsTest, PendExpStartsTheTimerThatBeepsAndDrawsCircles) {
  EXPECT_FALSE(fake.timerEnabled);
  EXPECT_EQ(fake.beeps, 0);
  EXPECT_TRUE(fake.circles.empty());

  // A click only enables the timer: no beep or circle until a tick.
  window.dispatch(&cmd_pend_exp::cmd_pend_exp_Click);
  EXPECT_TRUE(fake.timerEnabled);
  EXPECT_EQ(fake.beeps, 0);
  EXPECT_TRUE(fake.circles.empty());

  // Each radius is the drawn value times 500, so it stays below 500 for values in [0, 1).
  const float expectedRadii[] = {0.99999994f * 500.0f, 0.0f, 250.0f};
  for (int tick = 0; tick < 3; ++tick) {
    window.dispatch(&cmd_pend_exp::tmr_pend_exp_Timer);
    EXPECT_EQ(fake.beeps, tick + 1);
    ASSERT_EQ(fake.circles.size(), static_cast<std::size_t>(tick + 1));
    const testing::DrawnCircle& circle = fake.circles.back();
    EXPECT_EQ(circle.box, PictureBox::picture1);
    EXPECT_EQ(circle.x, 500);
    EXPECT_EQ(circle.y, 500);
    EXPECT_EQ(circle.radius, expectedRadii[tick]);
    EXPECT_LT(circle.radius, 500);
  }

  // A second click with the timer running adds no beep, circle or draw.
  window.dispatch(&cmd_pend_exp::cmd_pend_exp_Click);
  EXPECT_TRUE(fake.timerEnabled);
  EXPECT_EQ(fake.beeps, 3);
  EXPECT_EQ(fake.circles.size(), 3u);
  EXPECT_EQ(fake.randomDraws, 3u);
  EXPECT_TRUE(fake.messages.empty());
}

TEST_F(PictureToolsTest, CopyPictureShowsTheClipboardPictureInPicture2) {
  struct Case {
    const char* name;
    std::optional<std::string> clipboard;
  };
  for (const Case& c : {Case{"picture on clipboard", "bitmap from another program"},
                        Case{"empty clipboard", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    // The empty case checks that an older picture in picture2 is cleared, not kept.
    fake.clipboardPicture = c.clipboard;
    fake.pictures[PictureBox::picture2] = "older picture";

    window.dispatch(&cmd_pend_exp::cmd_copy_picture_Click);

    EXPECT_EQ(fake.pictures[PictureBox::picture2], c.clipboard);
    EXPECT_EQ(fake.pictures[PictureBox::picture1], std::nullopt);
    // The clipboard is read, not emptied; picture1 is never touched.
    EXPECT_EQ(fake.clipboardPicture, c.clipboard);
  }
  EXPECT_TRUE(fake.messages.empty());
}

TEST_F(PictureToolsTest, BrokenClipboardIsReportedAndTheProgramGoesOn) {
  fake.clipboardBroken = true;

  window.dispatch(&cmd_pend_exp::cmd_copy_picture_Click);

  ASSERT_EQ(fake.messages.size(), 1u);
  // The general error text followed by 521 is shown once, and the run does not end.
  EXPECT_EQ(fake.messages[0], std::u16string(kGeneralErrorMessage) + u"521");
  EXPECT_FALSE(window.ended());
  EXPECT_EQ(fake.endCalls, 0);

  fake.clipboardBroken = false;
  fake.clipboardPicture = "picture";
  // Once the clipboard works again, the same command copies as usual without a new message.
  window.dispatch(&cmd_pend_exp::cmd_copy_picture_Click);
  EXPECT_EQ(fake.pictures[PictureBox::picture2], "picture");
  EXPECT_EQ(fake.messages.size(), 1u);
}

}  // namespace
}  // namespace labdesk
