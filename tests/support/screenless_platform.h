// A platform with no screen, for the benchmarks, the fuzz targets and, beneath the tests' fake
// platform, the tests: input boxes and questions answer from queues, messages are counted, the
// boxes hold what was set, pictures, timer and sound do nothing, and nothing typed is kept as a
// draft. A dialog with no answer queued is answered Cancel or No. The clock, the random source
// and the files are the subclass's. Header only and without a test framework, so that the
// benchmarks and the fuzz targets need none.
#pragma once

#include <cerrno>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace labdesk {

class NoDrafts : public DraftFiles {
 public:
  void replace(std::string, std::string) override {}
  void add(std::string, std::string) override {}
  void remove(std::string) override {}
  void finish() override {}
  int read(const std::string&, std::string&) override { return ENOENT; }
  Problem takeProblem() override { return {}; }
  std::string folder() const override { return {}; }
};

class ScreenlessPlatform : public Platform {
 public:
  std::deque<std::u16string> answers;  // input box answers in order ("" is Cancel)
  std::deque<bool> yesNoAnswers;       // question box answers in order (true: Yes)
  int messageCount = 0;
  // The boxes' texts as the window class set them, shared with it as the desktop's are: a
  // benchmark's clicks cost what they would cost on the desktop, not a copy of the text.
  std::map<TextBox, SharedText> boxes;

  std::u16string inputBox(const std::u16string& prompt) override {
    if (answers.empty()) {
      noAnswerQueued("input box", prompt);
      return {};
    }
    std::u16string answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
  void messageBox(const std::u16string&) override { ++messageCount; }
  bool askYesNo(const std::u16string& text) override {
    if (yesNoAnswers.empty()) {
      noAnswerQueued("question box", text);
      return false;
    }
    const bool yes = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return yes;
  }
  SharedText boxText(TextBox box) override { return boxes[box]; }
  void setBoxText(TextBox box, const SharedText& text) override { boxes[box] = text; }
  void appendBoxText(TextBox box, const SharedText& more) override { boxes[box] += more; }
  void setPictureScaleHeight(PictureBox, double) override {}
  void setPictureScaleWidth(PictureBox, double) override {}
  void drawCircle(PictureBox, double, double, double) override {}
  void putPictureOnClipboard(PictureBox) override {}
  void takePictureFromClipboard(PictureBox) override {}
  void enableTimer() override {}
  void beep() override {}
  DraftFiles& draftFiles() override { return drafts_; }
  void endProgram() override {}

 protected:
  // A dialog found no answer queued for it (`dialog` names its kind) and is answered Cancel or
  // No. The benchmarks and the fuzz targets take that answer; a test may call it a fault.
  virtual void noAnswerQueued(std::string_view /*dialog*/, const std::u16string& /*text*/) {}

 private:
  NoDrafts drafts_;
};

}  // namespace labdesk
