// The question and answer boxes' texts through the platform: CR LF line breaks both ways, the
// text set read back unchanged, and what the user types read with CR LF.
#include "platform/qt/box_text.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <string>

#include "gui_fixture.h"
#include "support/fake_platform.h"

namespace labdesk::testing {
namespace {

class BoxTextTest : public QtPlatformTest {
 protected:
  void type(TextBox box, int key, const QString& text = {},
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&window.textEdit(box), &press);
  }
};

struct RoundTrip {
  const char* name;
  std::u16string text;
  int lines;  // paragraphs the box shows
};

TEST_F(BoxTextTest, TextSetIsReadBackExactly) {
  const RoundTrip cases[] = {
      {"empty", u"", 1},
      {"one blank", u" ", 1},
      {"two lines", u"a\r\nb", 2},
      {"ends with a line break", u"line\r\n", 2},
      {"blank lines between", u"a\r\n\r\n\r\nb", 4},
      {"lone line feed", u"a\nb", 2},
      {"lone carriage return", u"a\rb", 2},
      {"non-breaking space and tab", u"a\u00a0b\tc", 1},
      {"long appended history", u"first\r\nsecond\r\nthird", 3},
  };
  for (const TextBox box : {TextBox::question, TextBox::answer}) {
    for (const RoundTrip& trip : cases) {
      SCOPED_TRACE(trip.name);
      platform.setBoxText(box, trip.text);
      EXPECT_EQ(platform.boxText(box), trip.text) << show(platform.boxText(box));
      EXPECT_EQ(window.textEdit(box).document()->blockCount(), trip.lines);
    }
  }
}

TEST_F(BoxTextTest, LongerTextReplacesTheOneShown) {
  platform.setBoxText(TextBox::question, u"entry 3");
  platform.setBoxText(TextBox::question, u"entry 3entry 5\r\nmore");
  EXPECT_EQ(window.textEdit(TextBox::question).toPlainText(), "entry 3entry 5\nmore");
  platform.setBoxText(TextBox::question, u"");
  EXPECT_EQ(window.textEdit(TextBox::question).toPlainText(), "");
}

TEST_F(BoxTextTest, WhatTheUserTypesIsReadWithCrLf) {
  platform.setBoxText(TextBox::answer, u"a\r\nb");
  window.textEdit(TextBox::answer).moveCursor(QTextCursor::End);
  type(TextBox::answer, Qt::Key_Return, "\r");
  type(TextBox::answer, Qt::Key_C, "c");
  type(TextBox::answer, Qt::Key_Return, "\r", Qt::ShiftModifier);  // a line break in the paragraph
  type(TextBox::answer, Qt::Key_D, "d");
  EXPECT_EQ(platform.boxText(TextBox::answer), u"a\r\nb\r\nc\r\nd")
      << show(platform.boxText(TextBox::answer));

  // Set again, the box reads back the new text exactly, lone line feed and all.
  platform.setBoxText(TextBox::answer, u"x\ny");
  EXPECT_EQ(platform.boxText(TextBox::answer), u"x\ny");
}

TEST_F(BoxTextTest, ClearingTheBoxByHandReadsEmpty) {
  platform.setBoxText(TextBox::question, u"some text");
  window.textEdit(TextBox::question).selectAll();
  type(TextBox::question, Qt::Key_Delete);
  EXPECT_EQ(platform.boxText(TextBox::question), u"");
}

}  // namespace
}  // namespace labdesk::testing
