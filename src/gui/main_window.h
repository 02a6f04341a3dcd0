// The main window's widgets, built from the control table: every control placed absolutely at its
// size in twips converted at the screen's logical DPI, in the table's tab order.
#pragma once

#include <QKeySequence>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "boxes/box_edit.h"
#include "platform/platform.h"
#include "window/control_table.h"

class QAbstractButton;
class QTimer;

namespace labdesk {

class BoxText;
class PictureBoxWidget;

// The keys that press the control; empty for none.
QKeySequence shortcutOf(const ControlSpec& entry);
// The same as the desktop writes them ("Ctrl+Return").
QString shortcutText(const ControlSpec& entry);

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

  // Pixels of a length in twips at this window's logical DPI.
  int pixelsOf(int twips) const;

  // The widget of a control of the table; nullptr for the timer and for names not in the table.
  QWidget* control(std::string_view name, int index = -1) const;
  QAbstractButton* button(std::string_view name) const;
  BoxEdit& textEdit(TextBox box) const;
  PictureBoxWidget& pictureBox(PictureBox box) const;
  QTimer& timer() const { return *timer_; }

  SharedText boxText(TextBox box) const;
  void setBoxText(TextBox box, const SharedText& text);
  void appendBoxText(TextBox box, const SharedText& more);
  void moveCaretToEnd(TextBox box);

  // Renders the hidden window once, off screen, so that its fonts, styles, sizes and the boxes'
  // scroll bars are ready for its first paint.
  void prepareFirstPaint();

  // Decides whether the window may close when the user closes it; without one, it closes.
  void setCloseHandler(std::function<bool()> handler) { closeHandler_ = std::move(handler); }

 signals:
  // The student changed the answer box's text.
  void answerEdited();

 private:
  struct Placed {
    const ControlSpec* entry;
    QWidget* widget;
  };

  void closeEvent(QCloseEvent* event) override;
  QWidget* createControl(const ControlSpec& entry);
  // The button's tooltip, and the shortcut that presses it.
  void addButtonHelp(const ControlSpec& entry, QWidget& button);
  void setTabOrder();
  // After the next question came by its shortcut: the focus goes to the answer box, where the
  // response is typed. The single blank or the reminder that the program put there is selected,
  // so that typing replaces it; any other text keeps it, with the caret at its end.
  void focusAnswerToType();

  double dotsPerInch_;
  std::vector<Placed> controls_;
  QTimer* timer_ = nullptr;
  BoxText& boxTextOf(TextBox box) const;

  BoxText* questionText_ = nullptr;
  BoxText* answerText_ = nullptr;
  // The answer box holds what the program last put there, unedited by the student.
  bool answerAsSet_ = true;
  std::function<bool()> closeHandler_;
};

}  // namespace labdesk
