// What the window class reaches of the desktop and the host goes through this one interface:
// dialogs, the controls' texts, picture boxes, the timer, the clipboard, the alert, the clock, the
// random source, host files, the drafts folder and ending the program. The Qt desktop implements
// it; tests use a fake. Bank files are the exception: they are read once at start, before the
// window is shown, with the reading labdesk-course shares (formats/bank_files.h).
#pragma once

#include <string>

#include "platform/draft_files.h"
#include "runtime/host_files.h"
#include "text/shared_text.h"

namespace labdesk {

// The two text boxes whose text the system reads and replaces.
enum class TextBox { question, answer };  // txt_question, txt_answer

enum class PictureBox { picture1, picture2 };  // Picture1, Picture2

class Platform {
 public:
  virtual ~Platform() = default;

  // Modal input box with the prompt only; returns the typed text, "" on Cancel.
  virtual std::u16string inputBox(const std::u16string& prompt) = 0;
  // Modal message box: the text, one OK button, no icon, the application's title.
  virtual void messageBox(const std::u16string& text) = 0;
  // Modal question box: the text, Yes and No, the application's title. Yes is the default
  // (Return), Escape answers No. Returns true for Yes.
  virtual bool askYesNo(const std::u16string& text) = 0;

  // The box's whole text, line breaks as CR LF. Shares its buffer with the text last set, so
  // taking it costs nothing however large the box is.
  virtual SharedText boxText(TextBox box) = 0;
  // Replaces the box's whole text; line breaks as CR LF.
  virtual void setBoxText(TextBox box, const SharedText& text) = 0;
  // Puts `more` after the box's text, as setting the text followed by `more` would. Costs what
  // is appended, however much the box already holds.
  virtual void appendBoxText(TextBox box, const SharedText& more) = 0;
  // Puts the box's caret after its last character, where the student types on; the focus stays
  // where it is. A platform without a caret has nothing to do.
  virtual void moveCaretToEnd(TextBox /*box*/) {}

  // User scale of a picture box: its inner area measures width x height units from (0, 0).
  virtual void setPictureScaleHeight(PictureBox box, double height) = 0;
  virtual void setPictureScaleWidth(PictureBox box, double width) = 0;
  // A circle outline centred at (x, y) in scale units; the radius is measured along the
  // horizontal axis and the circle is round on screen. Kept until the box is next repainted.
  virtual void drawCircle(PictureBox box, double x, double y, double radius) = 0;
  // Puts the box's picture on the clipboard; a box with no picture leaves the clipboard as it
  // was. Raises Failure when the clipboard cannot be used.
  virtual void putPictureOnClipboard(PictureBox box) = 0;
  // Makes the clipboard's picture the box's picture; no picture on the clipboard leaves the box
  // with none. Raises Failure when the clipboard cannot be used.
  virtual void takePictureFromClipboard(PictureBox box) = 0;

  virtual void enableTimer() = 0;  // tmr_pend_exp; enabling a running timer changes nothing
  virtual void beep() = 0;         // the system alert, once

  virtual std::u16string currentDate() = 0;  // mm-dd-yyyy
  virtual std::u16string currentTime() = 0;  // hh:mm:ss, 24-hour clock
  virtual float secondsSinceMidnight() = 0;

  virtual void seedRandom(float seed) = 0;
  virtual float nextRandom() = 0;  // 0 <= v < 1, single precision

  virtual HostFiles& hostFiles() = 0;
  virtual DraftFiles& draftFiles() = 0;

  // Called once every file is closed: the real desktop ends the process here.
  virtual void endProgram() = 0;
};

}  // namespace labdesk
