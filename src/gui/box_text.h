// The text of a multi-line box as the window class sees it: line breaks as CR LF, and exactly the
// text last set for as long as the user has not edited the box since.
//
// The editor's cost lies in its paragraphs: it lays out a whole paragraph at once, and every
// paragraph it holds costs it far more than a character does. So the box gives it few paragraphs
// of bounded length: short lines share a paragraph, ending in line separators, and a line longer
// than a screenful (the history or the notes run together) is shown as several paragraphs, each
// after the first beginning at a soft break: a paragraph separator with a property of its own
// that stands for no character of the text. Soft breaks fall after a blank where there is one, as
// a wrap would; the text read back, copied or edited never contains them.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QString>
#include <QStyleOptionSlider>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/shared_text.h"

class QTextBlock;

namespace labdesk {

// Whether `block` continues the line of the one before it.
bool beginsAtSoftBreak(const QTextBlock& block);

// The boxes' vertical scroll bar, repainted only when it changes to the eye. The editor resets
// its range and step whenever the text grows, though with all the text fitting, or with a text of
// thousands of lines, the bar mostly looks the same afterwards.
//
// The style draws a bar as tall as a box slowly, as the toolkit hands the bar's many rows out to
// other threads and waits for them; so the bar keeps its last few renderings and copies the one
// that matches. While the mouse is over it or pressing it, the style paints it directly.
class BoxScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit BoxScrollBar(QWidget* parent = nullptr) : QScrollBar(Qt::Vertical, parent) {}

  // Renders the bar as it will look once its window is shown and active, so that the window's
  // first paint finds it ready.
  void prepareForActiveWindow();

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Rendering {
    QStyleOptionSlider option;
    QPixmap pixmap;
  };
  // The options the style is given to paint the bar when no part of it is hovered or pressed.
  QStyleOptionSlider restingOption() const;
  const QPixmap& rendering(const QStyleOptionSlider& option);

  std::vector<Rendering> renderings_;  // the most recently used last
  bool mousePressed_ = false;

  // What the bar's look depends on besides its size, style and state.
  struct Look {
    QRect handle;
    bool scrolls = false;
    bool atStart = false;
    bool atEnd = false;
    friend bool operator==(const Look&, const Look&) = default;
  };
  Look look() const;

  std::optional<Look> painted_;
};

// A multi-line box that keeps soft breaks out of the student's way: copying and dragging leave
// them out, and Backspace, Delete and Enter next to one act as they would at a wrap.
class BoxEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit BoxEdit(QWidget* parent = nullptr);

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  bool editAtSoftBreak(QKeyEvent& event);
  void typeWithoutSoftBreakFormat();
};

class BoxText : public QObject {
  Q_OBJECT

 public:
  explicit BoxText(QPlainTextEdit& edit);

  SharedText text() const;
  void setText(const SharedText& text);

  // Whether the user has changed the box since its text was last set or read.
  bool editedByUser() const { return editedByUser_; }

 private:
  void show(const SharedText& text);
  // Puts `more` after the text shown, which is `lastSet_`.
  void appendToShown(const SharedText& more);
  void showFromStart();
  bool lastParagraphBelowView() const;

  QPlainTextEdit& edit_;
  // What the box shows, as the window class sees it. Once the user has edited the box it is read
  // back from the editor, and kept, when next asked for.
  mutable SharedText lastSet_;
  mutable bool editedByUser_ = false;
  bool settingText_ = false;
};

}  // namespace labdesk
