// A run of "Ann Lee", at home, as the tests drive it: start-up, then clicks. On the bank the
// program carries (assignment 1) or on a bank of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/fake_platform.h"
#include "support/run_state_probe.h"
#include "window/cmd_pend_exp.h"

namespace labdesk::testing {

inline constexpr std::u16string_view kMasterPath = u"z:\\izerevad\\masterFile_Ann_Lee.txt";
inline constexpr std::u16string_view kSendPath = u"z:\\izerevad\\send_1207Ann_Lee.txt";
inline constexpr std::u16string_view kNotesPath = u"z:\\izerevad\\notes_Ann_Lee.txt";

// The next question and a response, recorded with no further message, open both record files:
// nothing of a header that failed stayed in them.
inline void expectTheNextResponseOpensBothFiles(cmd_pend_exp& window, FakePlatform& fake) {
  const std::size_t messages = fake.messages.size();
  window.dispatch(&cmd_pend_exp::cmdNextQuestion_Click);
  fake.boxes[TextBox::answer] = u"ok";
  window.dispatch(&cmd_pend_exp::cmd_enter_response_Click);
  EXPECT_EQ(fake.messages.size(), messages);
  const std::string separator = "......!!!!!!!!...................................\r\n";
  EXPECT_EQ(fake.fileBytes(kMasterPath).value_or("").substr(0, separator.size()), separator);
  EXPECT_EQ(fake.fileBytes(kSendPath).value_or("").substr(0, separator.size()), separator);
}

struct StoredBank {};

inline constexpr float kDefaultRandom[] = {0.25f, 0.5f, 0.75f};

// Started on the fake's date (12-07-2026); the header is written on start.
struct RecordingRun {
  // Assignment 1 of the stored bank, with the given random sequence.
  RecordingRun() : RecordingRun(std::span<const float>(kDefaultRandom)) {}
  explicit RecordingRun(std::span<const float> randomScript) : window(fake) {
    fake.randomScript.assign(randomScript.begin(), randomScript.end());
    start(u"1");
  }
  // The stored bank, with the given answer to the assignment question.
  RecordingRun(StoredBank, std::u16string assignment) : window(fake) {
    start(std::move(assignment));
  }
  // `bank` in entries 1 on, with the given answer to the assignment question.
  explicit RecordingRun(std::vector<std::u16string> bank, std::u16string assignment = u"1")
      : window(fake, std::move(bank)) {
    start(std::move(assignment));
  }

  void nextQuestion() { window.dispatch(&cmd_pend_exp::cmdNextQuestion_Click); }
  void nextPicture() { window.dispatch(&cmd_pend_exp::cmd_next_picture_Click); }
  void enterResponse(std::u16string answer) {
    answerBox() = std::move(answer);
    window.dispatch(&cmd_pend_exp::cmd_enter_response_Click);
  }
  void saveNote(std::u16string note) {
    answerBox() = std::move(note);
    window.dispatch(&cmd_pend_exp::cmd_save_as_notes_Click);
  }
  void displayNotes() { window.dispatch(&cmd_pend_exp::cmd_display_note_file_Click); }

  SharedText& questionBox() { return fake.boxes[TextBox::question]; }
  SharedText& answerBox() { return fake.boxes[TextBox::answer]; }
  // The file's bytes; a missing file reads as empty.
  std::string file(std::u16string_view path) const { return fake.fileBytes(path).value_or(""); }

  FakePlatform fake;
  cmd_pend_exp window;
  RunStateProbe probe{window};

 private:
  void start(std::u16string assignment) {
    startRun(window, fake, {u"1", u"Ann Lee", u"AL", std::move(assignment)});
  }
};

}  // namespace labdesk::testing
