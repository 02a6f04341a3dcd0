// The main window against the control table: places, captions, fonts, first texts, focus order,
// the timer, and a resize that moves nothing.
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "gui/picture_box_widget.h"
#include "gui_fixture.h"
#include "window/control_table.h"

namespace labdesk::testing {
namespace {

QString qs(std::u16string_view text) {
  return QString::fromStdU16String(std::u16string(text));
}

// An array control gets its index in parentheses, for example index 3 gives "name(3)". A negative
// index marks a control that is not in an array.
std::string nameOf(const ControlSpec& entry) {
  std::string name(entry.name);
  if (entry.index >= 0) name += "(" + std::to_string(entry.index) + ")";
  return name;
}

class MainWindowTest : public QtPlatformTest {
 protected:
  // Twips to pixels at the offscreen screen's logical DPI, worked out here on its own.
  int px(int twips) const {
    // There are 1440 twips to the inch. At 96 dpi, 10875 twips gives lround(10875 * 96 / 1440) =
    // lround(725.0) = 725 px.
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
  }

  QRect tableRect(const ControlSpec& entry) const {
    return {px(entry.left), px(entry.top), px(entry.width), px(entry.height)};
  }

  void pressTab() {
    // The Tab press is sent to whichever widget has focus, as a real key press would be.
    QWidget* focus = window.focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
  }

  std::string focusName() const {
    // Returns the first table entry whose widget has focus, or "(none)" when focus is on no table
    // control.
    for (const ControlSpec& entry : controlTable()) {
      if (window.control(entry.name, entry.index) == window.focusWidget()) return nameOf(entry);
    }
    return "(none)";
  }
};

TEST_F(MainWindowTest, WindowHasItsTitleAndClientArea) {
  EXPECT_EQ(window.windowTitle().toStdString(), "Form1");
  // At 96 dpi this expects 725 by 573 px.
  EXPECT_EQ(window.size(), QSize(px(10875), px(8595)));
  EXPECT_FALSE(window.isVisible()) << "the window waits for start-up before it is shown";
}

TEST_F(MainWindowTest, EveryControlIsBuiltFromTheTable) {
  window.show();
  for (const ControlSpec& entry : controlTable()) {
    SCOPED_TRACE(nameOf(entry));
    QWidget* widget = window.control(entry.name, entry.index);
    // Timer entries build no widget, so control() must give nullptr for them.
    if (entry.kind == ControlKind::timer) {
      EXPECT_EQ(widget, nullptr);
      continue;
    }
    ASSERT_NE(widget, nullptr);
    // The geometry is relative to the window and must equal the table's twips converted by px().
    EXPECT_EQ(widget->geometry(), tableRect(entry));
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(widget->isEnabled());
    const QString caption = qs(entry.caption);
    // When the table gives no accessible name, the caption is expected in its place.
    EXPECT_EQ(widget->accessibleName(),
              entry.accessibleName.empty() ? caption : qs(entry.accessibleName));
    switch (entry.kind) {
      case ControlKind::commandButton: {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), caption);
        break;
      }
      case ControlKind::textBox:
        if (entry.multiLine) {
          auto* edit = qobject_cast<QPlainTextEdit*>(widget);
          ASSERT_NE(edit, nullptr);
          EXPECT_FALSE(edit->isReadOnly());
          EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
          EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
          EXPECT_TRUE(edit->tabChangesFocus());
          // A maximumBlockCount of 0 is Qt's setting for no limit on lines.
          EXPECT_EQ(edit->maximumBlockCount(), 0) << "no length limit";
          const QFont font = edit->font();
          EXPECT_EQ(font.family(), "Arial");
          EXPECT_DOUBLE_EQ(font.pointSizeF(), 9.75);
          EXPECT_EQ(font.weight(), QFont::Normal);
          EXPECT_FALSE(font.italic() || font.underline() || font.strikeOut());
        } else {
          auto* line = qobject_cast<QLineEdit*>(widget);
          ASSERT_NE(line, nullptr);
          EXPECT_EQ(line->text(), caption);
          EXPECT_FALSE(line->isReadOnly());
          EXPECT_EQ(line->echoMode(), QLineEdit::Normal);
          // QLineEdit's default maxLength is 32767, so a value above a million shows the limit was
          // raised.
          EXPECT_GT(line->maxLength(), 1'000'000) << "no length limit";
        }
        break;
      case ControlKind::label: {
        auto* label = qobject_cast<QLabel*>(widget);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), caption);
        EXPECT_TRUE(label->wordWrap());
        EXPECT_TRUE(label->alignment() & Qt::AlignLeft);
        EXPECT_EQ(label->frameShape(), QFrame::NoFrame);
        break;
      }
      case ControlKind::listBox: {
        auto* list = qobject_cast<QListWidget*>(widget);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 0);
        break;
      }
      case ControlKind::pictureBox: {
        auto* box = qobject_cast<PictureBoxWidget*>(widget);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->picture().isNull());
        // A picture box must have a visible frame.
        EXPECT_NE(box->frameShape(), QFrame::NoFrame);
        break;
      }
      case ControlKind::timer:
        break;
    }
  }
}

TEST_F(MainWindowTest, EveryLabelCaptionFitsItsLabel) {
  for (const ControlSpec& entry : controlTable()) {
    if (entry.kind != ControlKind::label) continue;
    SCOPED_TRACE(nameOf(entry));
    auto* label = qobject_cast<QLabel*>(window.control(entry.name, entry.index));
    const QRect room = label->contentsRect();
    // The height allowed for measuring is ten times the room, so wrapped text is measured at its
    // full height; the checks below then catch any clipping.
    const QRect needed = label->fontMetrics().boundingRect(
        QRect(0, 0, room.width(), 10 * room.height()), Qt::TextWordWrap, label->text());
    EXPECT_LE(needed.width(), room.width());
    EXPECT_LE(needed.height(), room.height()) << "a wrapped line would be cut off";
  }
}

TEST_F(MainWindowTest, BigBoxesStartWithTheirFirstTexts) {
  EXPECT_EQ(platform.boxText(TextBox::question), u"");
  EXPECT_EQ(platform.boxText(TextBox::answer), u" ");
  EXPECT_EQ(window.textEdit(TextBox::answer).toPlainText(), " ");
}

TEST_F(MainWindowTest, CaptionOfTheGobackBoxLiesBeneathIt) {
  // children() lists the window's children bottom first, so a lower index means the caption is
  // drawn beneath the box.
  const QObjectList stacking = window.children();  // bottom first
  EXPECT_LT(stacking.indexOf(window.control("lbl_paragraph_goback")),
            stacking.indexOf(window.control("txt_paragraph_goback")));
}

TEST_F(MainWindowTest, FocusStartsOnTheQuestionBoxAndTabFollowsTheTabPositions) {
  window.show();
  window.activateWindow();
  QApplication::processEvents();
  EXPECT_EQ(focusName(), "txt_question");

  std::vector<const ControlSpec*> focusable;
  for (const ControlSpec& entry : controlTable()) {
    // Labels and the timer take no focus, so they are left out of the Tab order.
    if (entry.kind != ControlKind::label && entry.kind != ControlKind::timer) {
      focusable.push_back(&entry);
    }
  }
  std::sort(focusable.begin(), focusable.end(),
            [](const ControlSpec* a, const ControlSpec* b) { return a->tabIndex < b->tabIndex; });
  std::vector<std::string> expected;
  // Focus starts on the first entry in tab order, so the expected visits begin at the second entry
  // and end back on the question box.
  for (std::size_t i = 1; i < focusable.size(); ++i) expected.push_back(nameOf(*focusable[i]));
  expected.push_back("txt_question");  // and round again

  std::vector<std::string> visited;
  // One Tab is pressed per expected name, making exactly one full cycle.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    pressTab();
    visited.push_back(focusName());
  }
  EXPECT_EQ(visited, expected);
}

TEST_F(MainWindowTest, TimerStartsDisabledAndEnablingItTwiceKeepsItRunning) {
  QTimer& timer = window.timer();
  EXPECT_FALSE(timer.isActive());
  EXPECT_EQ(timer.interval(), 15);
  EXPECT_FALSE(timer.isSingleShot());
  platform.enableTimer();
  EXPECT_TRUE(timer.isActive());
  // Enabling a timer that is already running must leave it active.
  platform.enableTimer();
  EXPECT_TRUE(timer.isActive());
}

TEST_F(MainWindowTest, ResizingMovesNoControl) {
  window.show();
  std::map<QWidget*, QRect> before;
  for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    before[child] = child->geometry();
  }
  // The window is made larger, then smaller, then back to its own size, and no child may move in
  // any of them.
  for (const QSize size : {QSize(1200, 900), QSize(300, 200), window.size()}) {
    window.resize(size);
    QApplication::processEvents();
    for (const auto& [child, geometry] : before) {
      EXPECT_EQ(child->geometry(), geometry) << child->objectName().toStdString();
    }
  }
}

}  // namespace
}  // namespace labdesk::testing
