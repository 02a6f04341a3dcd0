// A platform with no screen, for the benchmarks and the fuzz targets: input boxes answer from a
// queue, messages are counted, questions are answered No, the boxes hold what was set, pictures,
// timer and sound do nothing, and nothing typed is kept as a draft. The clock, the random source
// and the files are the subclass's.
#pragma once

#include <cerrno>
#include <deque>
#include <map>
#include <string>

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
  std::deque<std::u16string> answers;
  int messages = 0;

  std::u16string inputBox(const std::u16string&) override {
    if (answers.empty()) return {};
    std::u16string answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
  void messageBox(const std::u16string&) override { ++messages; }
  bool askYesNo(const std::u16string&) override { return false; }
  SharedText boxText(TextBox box) override { return boxes_[box]; }
  void setBoxText(TextBox box, const SharedText& text) override { boxes_[box] = text; }
  void appendBoxText(TextBox box, const SharedText& more) override { boxes_[box] += more; }
  void setPictureScaleHeight(PictureBox, double) override {}
  void setPictureScaleWidth(PictureBox, double) override {}
  void drawCircle(PictureBox, double, double, double) override {}
  void putPictureOnClipboard(PictureBox) override {}
  void takePictureFromClipboard(PictureBox) override {}
  void enableTimer() override {}
  void beep() override {}
  DraftFiles& draftFiles() override { return drafts_; }
  void endProgram() override {}

 private:
  NoDrafts drafts_;
  std::map<TextBox, SharedText> boxes_;
};

}  // namespace labdesk
