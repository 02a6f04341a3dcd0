// A window started on a question bank of the test's own, as the question-flow tests use it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/fake_platform.h"
#include "support/run_state_probe.h"
#include "window/cmd_pend_exp.h"

namespace labdesk::testing {

struct StoredBank {};

// Starts a run of "Ann Lee", at home, with the given assignment answer, on `bank` (entries 1 on)
// or on the bank the program carries.
struct StartedRun {
  explicit StartedRun(std::vector<std::u16string> bank, std::u16string assignment = u"1")
      : window(fake, std::move(bank)) {
    startRun(window, fake, {u"1", u"Ann Lee", u"AL", std::move(assignment)});
  }
  explicit StartedRun(StoredBank, std::u16string assignment = u"1") : window(fake) {
    startRun(window, fake, {u"1", u"Ann Lee", u"AL", std::move(assignment)});
  }

  void clickNextQuestion() { window.dispatch(&cmd_pend_exp::cmdNextQuestion_Click); }
  void clickNextPicture() { window.dispatch(&cmd_pend_exp::cmd_next_picture_Click); }
  std::u16string& questionBox() { return fake.boxes[TextBox::question]; }
  std::u16string& answerBox() { return fake.boxes[TextBox::answer]; }

  FakePlatform fake;
  cmd_pend_exp window;
  RunStateProbe probe{window};
};

}  // namespace labdesk::testing
