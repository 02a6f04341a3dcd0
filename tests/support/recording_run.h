// A run of "Ann Lee" on the stored bank, as the record tests drive it: start-up, then clicks.
#pragma once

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

// Assignment 1, at home, on the fake's date (12-07-2026); the header is written on start.
struct RecordingRun {
  explicit RecordingRun(std::vector<float> randomScript = {0.25f, 0.5f, 0.75f}) : window(fake) {
    fake.randomScript = std::move(randomScript);
    startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"1"});
  }

  void nextQuestion() { window.dispatch(&cmd_pend_exp::cmdNextQuestion_Click); }
  void enterResponse(std::u16string answer) {
    answerBox() = std::move(answer);
    window.dispatch(&cmd_pend_exp::cmd_enter_response_Click);
  }
  void saveNote(std::u16string note) {
    answerBox() = std::move(note);
    window.dispatch(&cmd_pend_exp::cmd_save_as_notes_Click);
  }
  void displayNotes() { window.dispatch(&cmd_pend_exp::cmd_display_note_file_Click); }

  std::u16string& questionBox() { return fake.boxes[TextBox::question]; }
  std::u16string& answerBox() { return fake.boxes[TextBox::answer]; }
  // The file's bytes; a missing file reads as empty.
  std::string file(std::u16string_view path) const { return fake.fileBytes(path).value_or(""); }

  FakePlatform fake;
  cmd_pend_exp window;
  RunStateProbe probe{window};
};

}  // namespace labdesk::testing
