// The test platform: the screenless platform's dialog answers and boxes, with the prompts,
// messages, questions and box changes captured, a settable clock, a scripted random sequence,
// pictures and a clipboard in memory, and real files in a temporary folder with optional fault
// injection. A dialog with no scripted answer fails the test at once instead of blocking.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_host_files.h"
#include "support/screenless_platform.h"

namespace labdesk::testing {

// Real files under a temporary data root, with faults that stay armed until cleared. A fault
// applies to paths whose host path contains `pathPart` (empty: every path).
class FaultyHostFiles : public PosixHostFiles {
 public:
  explicit FaultyHostFiles(std::string dataRoot,
                           std::chrono::milliseconds lockTimeout = kLockTimeout)
      : PosixHostFiles(std::move(dataRoot), lockTimeout) {}

  void failOpen(int error, std::string pathPart = {});
  void failWrite(int error, std::string pathPart = {});
  // The write stores only the first half of the bytes and reports that count.
  void shortWrite(std::string pathPart = {});
  void failFsync(int error, std::string pathPart = {});
  // Every second fsync fails (the first goes through).
  void failEverySecondFsync(int error, std::string pathPart = {});
  // Cutting the file back fails.
  void failTruncate(int error, std::string pathPart = {});
  // The process ends at the write, as if killed, after writing the first half of the bytes.
  void endProcessAtWrite(std::string pathPart = {});
  void clearFaults();

 protected:
  int sysOpen(const char* path, int flags, unsigned mode) override;
  long sysWrite(int fd, const char* data, std::size_t size) override;
  int sysFsync(int fd) override;
  int sysTruncate(int fd, std::uint64_t size) override;

 private:
  struct Fault {
    enum class Kind { open, write, shortWrite, fsync, everySecondFsync, truncate, endProcess } kind;
    int error;
    std::string pathPart;
  };
  const Fault* faultFor(Fault::Kind kind, const std::string& path) const;
  std::vector<Fault> faults_;
  int fsyncCalls_ = 0;
  std::map<int, std::string> pathOfFd_;
};

// The drafts folder in memory, written at once, with problems that stay armed until cleared.
class FakeDraftFiles : public DraftFiles {
 public:
  std::map<std::string, std::string> files;  // by name, "set-aside/" included
  int replacements = 0;                      // replace() calls
  int finishes = 0;                          // finish() calls

  // Every write (replace and add) fails with `error` and leaves the files as they were.
  void failWrites(int error) { writeError_ = error; }
  void failReads(int error) { readError_ = error; }

  void replace(std::string name, std::string bytes) override;
  void add(std::string name, std::string bytes) override;
  void remove(std::string name) override;
  void finish() override { ++finishes; }
  int read(const std::string& name, std::string& bytes) override;
  Problem takeProblem() override;
  std::string folder() const override { return "/state/labdesk/drafts"; }

  // The names under set-aside/.
  std::vector<std::string> setAside() const;

 private:
  int writeError_ = 0;
  int readError_ = 0;
  Problem problem_;
};

struct DrawnCircle {
  PictureBox box;
  double x, y, radius;
};

class FakePlatform : public ScreenlessPlatform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  // ---- Scripts ------------------------------------------------------------------------------
  // The input box and question box answers are ScreenlessPlatform's `answers` and `yesNoAnswers`.
  std::vector<float> randomScript;  // drawn in order, from its start again when used up
  std::u16string date = u"12-07-2026";
  std::u16string time = u"14:03:27";
  float seconds = 50607.25f;
  // Clipboard contents: a picture (any non-empty token) or none.
  std::optional<std::string> clipboardPicture;
  bool clipboardBroken = false;  // using the clipboard raises a failure

  // ---- What happened ------------------------------------------------------------------------
  std::vector<std::u16string> prompts;    // input box prompts, in order
  std::vector<std::u16string> messages;   // message box texts, in order
  std::vector<std::u16string> questions;  // question box texts, in order
  // The boxes' texts are ScreenlessPlatform's `boxes`, started as the desktop starts them.
  // How each box's text was last changed: replaced whole, or appended to.
  enum class BoxChange { none, replaced, appended };
  std::map<TextBox, BoxChange> lastBoxChange;
  std::map<PictureBox, std::pair<double, double>> scales;  // width, height
  std::map<PictureBox, std::optional<std::string>> pictures;
  std::vector<DrawnCircle> circles;
  std::vector<float> seeds;
  bool timerEnabled = false;
  int beeps = 0;
  int endCalls = 0;
  std::size_t randomDraws = 0;

  // ---- Files ----------------------------------------------------------------------------------
  FaultyHostFiles& files() { return *files_; }
  // The host's files as a new process finds them: what this one held open and locked is let go.
  // The new process waits `lockTimeout` for a file another writer holds.
  void restartFiles(std::chrono::milliseconds lockTimeout = PosixHostFiles::kLockTimeout);
  // The host path of a program path such as u"z:\\izerevad\\notes_Ann.txt".
  std::string hostPath(std::u16string_view programPath) const;
  // The whole file's bytes; nullopt when it does not exist.
  std::optional<std::string> fileBytes(std::u16string_view programPath) const;
  void writeFile(std::u16string_view programPath, std::string_view bytes) const;
  const std::string& dataRoot() const { return root_; }

  // ---- Platform -------------------------------------------------------------------------------
  std::u16string inputBox(const std::u16string& prompt) override;
  void messageBox(const std::u16string& text) override;
  bool askYesNo(const std::u16string& text) override;
  void setBoxText(TextBox box, const SharedText& text) override;
  void appendBoxText(TextBox box, const SharedText& more) override;
  void setPictureScaleHeight(PictureBox box, double height) override;
  void setPictureScaleWidth(PictureBox box, double width) override;
  void drawCircle(PictureBox box, double x, double y, double radius) override;
  void putPictureOnClipboard(PictureBox box) override;
  void takePictureFromClipboard(PictureBox box) override;
  void enableTimer() override;
  void beep() override;
  std::u16string currentDate() override;
  std::u16string currentTime() override;
  float secondsSinceMidnight() override;
  void seedRandom(float seed) override;
  float nextRandom() override;
  HostFiles& hostFiles() override;
  FakeDraftFiles& draftFiles() override { return drafts_; }
  void endProgram() override;

 protected:
  void noAnswerQueued(std::string_view dialog, const std::u16string& text) override;

 private:
  std::string root_;
  std::unique_ptr<FaultyHostFiles> files_;
  FakeDraftFiles drafts_;
};

// Readable output of UTF-16 text in assertion messages.
std::string show(std::u16string_view text);

}  // namespace labdesk::testing

namespace labdesk {
// Lets assertions print a SharedText as its text.
void PrintTo(const SharedText& text, std::ostream* out);
}  // namespace labdesk
