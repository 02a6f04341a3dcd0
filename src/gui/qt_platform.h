// The desktop platform: the Qt main window, the dialogs, the clipboard, the alert, the clock, the
// random source, the user's files and the end of the process.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/platform.h"
#include "platform/posix_host_files.h"
#include "runtime/random_source.h"
#include "window/events.h"

namespace labdesk {

class MainWindow;
class QtDraftFiles;

struct QtPlatformOptions {
  // Where the program's drives lie on this host; empty: the user's data folder (and the state
  // folder for the intents of blocks being written; with a data root given, it holds them too).
  std::string dataRoot;
  // What ending the program does; empty: the process ends. Tests keep the process alive.
  std::function<void()> endProgram;
  // Where the answer box's drafts are kept; empty: the user's state folder.
  std::string draftsFolder;
};

class QtPlatform : public Platform {
 public:
  // Needs a QApplication. Builds the main window hidden.
  explicit QtPlatform(QtPlatformOptions options = {});
  ~QtPlatform() override;

  MainWindow& mainWindow() { return *window_; }

  // Runs one handler of the window class as the event loop does. A handler that is still
  // running (a tick arriving while one of its dialogs is open) lets nothing else run inside it.
  // Returns whether the handler ran.
  bool runHandler(cmd_pend_exp& form, void (cmd_pend_exp::*handler)());
  // The buttons' clicks, the timer's ticks, the window's close control, the pauses in typing and
  // the drafts folder's problems run their handlers. std::logic_error when a binding names no
  // button of the window.
  void connectHandlers(cmd_pend_exp& form,
                       std::span<const ClickBinding> bindings = clickBindings());

  std::u16string inputBox(const std::u16string& prompt) override;
  void messageBox(const std::u16string& text) override;
  bool askYesNo(const std::u16string& text) override;
  SharedText boxText(TextBox box) override;
  void setBoxText(TextBox box, const SharedText& text) override;
  void appendBoxText(TextBox box, const SharedText& more) override;
  void moveCaretToEnd(TextBox box) override;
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
  DraftFiles& draftFiles() override;
  void endProgram() override;

 private:
  std::unique_ptr<MainWindow> window_;
  PosixHostFiles files_;
  std::unique_ptr<QtDraftFiles> drafts_;
  RandomSource random_;
  std::function<void()> end_;
  bool handlerRunning_ = false;
  bool windowPrepared_ = false;
};

// The title of every dialog.
inline constexpr char16_t kDialogTitle[] = u"labdesk";

// The longest the student's typing waits to be kept as a draft, however fast it goes on.
inline constexpr int kDraftDelayMs = 1000;

}  // namespace labdesk
