// The question and answer boxes' texts through the platform: CR LF line breaks both ways, the
// text set read back unchanged, appends, long lines shown in soft-broken paragraphs, what the user
// types read with CR LF, and the boxes' scroll bars painted as the style draws them.
#include "boxes/box_text.h"

#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boxes/box_edit.h"
#include "boxes/box_paragraphs.h"
#include "boxes/box_scroll_bar.h"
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

  // Puts the cursor at `position` of the box's editor.
  void placeCursor(TextBox box, int position) {
    BoxEdit& edit = window.textEdit(box);
    QTextCursor cursor(edit.document());
    cursor.setPosition(position);
    edit.setTextCursor(cursor);
  }

  // The box's paragraphs as shown, each marked with whether it continues the line before it.
  std::vector<std::pair<QString, bool>> paragraphs(TextBox box) const {
    std::vector<std::pair<QString, bool>> result;
    const QTextDocument& document = *window.textEdit(box).document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
      result.emplace_back(block.text(), beginsAtSoftBreak(block));
    }
    return result;
  }

  // What the box shows, its lines ended by '\n' and its soft breaks left out.
  QString shownText(TextBox box) const {
    QString shown;
    const auto shownParagraphs = paragraphs(box);
    for (std::size_t i = 0; i < shownParagraphs.size(); ++i) {
      if (i > 0 && !shownParagraphs[i].second) shown += u'\n';
      shown += shownParagraphs[i].first;
    }
    return shown.replace(QChar::LineSeparator, u'\n');
  }
};

// A text as the box shows it: CR LF, a lone CR and a lone LF each end a line.
QString asShown(std::u16string_view text) {
  return QString::fromStdU16String(std::u16string(text))
      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
      .replace(u'\r', u'\n');
}

// A line of `length` characters: words of one to nine letters and a blank, or with `blanks`
// false one unbroken word.
std::u16string longLine(std::size_t length, bool blanks = true) {
  std::u16string line;
  for (std::size_t i = 0; line.size() < length; ++i) {
    line += static_cast<char16_t>(u'a' + i % 26);
    if (blanks && i % 9 == i % 7) line += u' ';
  }
  line.resize(length);
  return line;
}

struct RoundTrip {
  const char* name;
  std::u16string text;
};

// Many short lines with a CR LF that straddles `position`.
std::u16string crLfAt(std::size_t position) {
  std::u16string text;
  while (text.size() + 12 < position) text += u"short line\r\n";
  text.resize(position, u'x');
  return text + u"\r\nlast";
}

TEST_F(BoxTextTest, TextSetIsReadBackExactly) {
  const RoundTrip cases[] = {
      {"empty", u""},
      {"one blank", u" "},
      {"two lines", u"a\r\nb"},
      {"ends with a line break", u"line\r\n"},
      {"blank lines between", u"a\r\n\r\n\r\nb"},
      {"lone line feed", u"a\nb"},
      {"lone carriage return", u"a\rb"},
      {"non-breaking space and tab", u"a\u00a0b\tc"},
      {"long appended history", u"first\r\nsecond\r\nthird"},
      {"a long text's CR LF at the end of a piece", crLfAt(65'535)},
  };
  for (const TextBox box : {TextBox::question, TextBox::answer}) {
    for (const RoundTrip& trip : cases) {
      SCOPED_TRACE(trip.name);
      platform.setBoxText(box, trip.text);
      EXPECT_TRUE(platform.boxText(box) == trip.text) << show(platform.boxText(box).str());
      EXPECT_TRUE(shownText(box) == asShown(trip.text));
    }
  }

  // A text kept in several blocks, one of them beyond one byte a character, with CR LF split
  // between blocks and a block holding nothing but a line feed.
  SharedText pieces(u"a\r");
  pieces += u"\n\u03a9\r";
  for (const std::u16string_view more : {u"\n", u"\nb"}) {
    SharedText other = pieces;
    other += u"x";  // takes the block's end: what `pieces` appends next starts a block
    pieces += more;
  }
  platform.setBoxText(TextBox::question, pieces);
  EXPECT_EQ(platform.boxText(TextBox::question), u"a\r\n\u03a9\r\n\nb");
  EXPECT_EQ(shownText(TextBox::question), u"a\n\u03a9\n\nb");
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
      << show(platform.boxText(TextBox::answer).str());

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

namespace labdesk::testing {
namespace {

struct Append {
  const char* name;
  std::u16string first;
  std::vector<std::u16string> more;
};

// Each text is shown by appending to the one before, as the question flow does; the box reads
// back the whole text and shows it as it shows the same text set in one piece.
TEST_F(BoxTextTest, AppendsShowAndReadBackTheWholeText) {
  const Append cases[] = {
      {"to an empty box", u"", {u"first line"}},
      {"to the same line", u"entry 3", {u"entry 5", u"entry 7"}},
      {"new lines", u"a", {u"\r\nb\r\n", u"c"}},
      {"CR LF split between two appends", u"a\r", {u"\nb"}},
      {"lone CR, then a letter", u"a\r", {u"b"}},
      {"lone LF at the start", u"a", {u"\nb"}},
      {"nothing more", u"same", {u""}},
      {"a line growing past a paragraph", longLine(900), {longLine(300), longLine(2500)}},
      {"unbroken word growing",
       longLine(1000, false),
       {longLine(30, false), longLine(3000, false)}},
  };
  for (const Append& append : cases) {
    SCOPED_TRACE(append.name);
    SharedText text(append.first);
    platform.setBoxText(TextBox::question, text);
    for (const std::u16string& more : append.more) {
      text = platform.boxText(TextBox::question);
      text += more;
      platform.setBoxText(TextBox::question, text);
    }
    ASSERT_EQ(platform.boxText(TextBox::question), text.str());
    EXPECT_TRUE(shownText(TextBox::question) == asShown(text.str()));
    platform.setBoxText(TextBox::answer, text.str());
    EXPECT_EQ(paragraphs(TextBox::question), paragraphs(TextBox::answer));
  }
}

TEST_F(BoxTextTest, AnAppendShowsTheBoxFromItsStart) {
  BoxEdit& edit = window.textEdit(TextBox::question);
  window.show();
  SharedText text(u"");
  for (int line = 0; line < 100; ++line) text += u"line\r\n";
  platform.setBoxText(TextBox::question, text);
  edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
  placeCursor(TextBox::question, 50);
  text += u"one more";
  platform.setBoxText(TextBox::question, text);
  EXPECT_EQ(edit.verticalScrollBar()->value(), 0);
  EXPECT_EQ(edit.textCursor().position(), 0);
}

// Lines appended below what the box shows lengthen its scroll bar's range, and scrolled to, they
// are there.
TEST_F(BoxTextTest, TextAppendedBelowTheViewIsThereWhenScrolledTo) {
  BoxEdit& edit = window.textEdit(TextBox::question);
  QScrollBar& bar = *edit.verticalScrollBar();
  window.show();
  SharedText text(u"");
  for (int line = 0; line < 2000; ++line) text += u"a line above\r\n";
  platform.setBoxText(TextBox::question, text);
  QApplication::processEvents();
  const int range = bar.maximum();
  for (int line = 0; line < 2000; ++line) text += u"a line below\r\n";
  text += u"the last line";
  platform.setBoxText(TextBox::question, text);
  QApplication::processEvents();
  EXPECT_GT(bar.maximum(), range);
  while (bar.value() < bar.maximum()) {
    bar.setValue(bar.maximum());
    QApplication::processEvents();
  }
  const QPoint bottomLeft(0, edit.viewport()->height() - 1);
  const QTextCursor lowest = edit.cursorForPosition(bottomLeft);
  EXPECT_TRUE(lowest.block().text().endsWith(u"the last line"));
}

// The box's scroll bar, painted from the renderings it keeps, looks as the style draws a plain bar
// of the same size, range and position: prepared before the window is shown, as the text grows,
// as it scrolls, with its arrow pressed or hovered, and after its palette or style changes.
TEST_F(BoxTextTest, TheScrollBarLooksAsTheStyleDrawsIt) {
  BoxEdit& edit = window.textEdit(TextBox::answer);
  BoxScrollBar& bar = edit.scrollBar();
  QScrollBar reference(Qt::Vertical, bar.parentWidget());
  const auto expectLooksAsDrawn = [&](const char* when) {
    reference.setGeometry(bar.geometry());
    reference.setPalette(bar.palette());
    reference.setRange(bar.minimum(), bar.maximum());
    reference.setPageStep(bar.pageStep());
    reference.setSingleStep(bar.singleStep());
    reference.setValue(bar.value());
    EXPECT_EQ(bar.grab().toImage(), reference.grab().toImage()) << when;
  };
  // As the window is prepared while the first input box waits.
  window.grab();
  bar.prepareForActiveWindow();
  window.show();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
  expectLooksAsDrawn("when first shown");

  SharedText text(u"");
  for (int line = 0; line < 200; ++line) text += u"a line\r\n";
  platform.setBoxText(TextBox::answer, text);
  QApplication::processEvents();
  ASSERT_GT(bar.maximum(), 0);
  expectLooksAsDrawn("with more text than fits");
  bar.setValue(bar.maximum() / 2);
  QApplication::processEvents();
  expectLooksAsDrawn("scrolled halfway");
  bar.setValue(bar.maximum());
  QApplication::processEvents();
  expectLooksAsDrawn("scrolled to the end");

  // Pressed, the arrow looks pressed.
  const auto pressDownArrow = [](QScrollBar& pressed, QEvent::Type type) {
    const QPointF arrow(pressed.width() / 2.0, pressed.height() - 3.0);
    QMouseEvent event(type, arrow, pressed.mapToGlobal(arrow), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&pressed, &event);
  };
  bar.setValue(0);
  QApplication::processEvents();
  expectLooksAsDrawn("scrolled back to the start");
  pressDownArrow(bar, QEvent::MouseButtonPress);
  pressDownArrow(reference, QEvent::MouseButtonPress);
  EXPECT_EQ(bar.grab().toImage(), reference.grab().toImage()) << "with its arrow pressed";
  pressDownArrow(bar, QEvent::MouseButtonRelease);
  pressDownArrow(reference, QEvent::MouseButtonRelease);
  expectLooksAsDrawn("with its arrow let go");

  // Under the mouse, the part hovered looks hovered.
  const auto hoverDownArrow = [](QScrollBar& hovered, QEvent::Type type) {
    const bool entering = type != QEvent::HoverLeave;
    hovered.setAttribute(Qt::WA_UnderMouse, entering);
    // As the toolkit sends a leave: from nowhere within the bar.
    const QPointF arrow =
        entering ? QPointF(hovered.width() / 2.0, hovered.height() - 3.0) : QPointF(-1, -1);
    QHoverEvent event(type, arrow, hovered.mapToGlobal(arrow), arrow);
    QApplication::sendEvent(&hovered, &event);
  };
  hoverDownArrow(bar, QEvent::HoverMove);
  hoverDownArrow(reference, QEvent::HoverMove);
  EXPECT_EQ(bar.grab().toImage(), reference.grab().toImage()) << "under the mouse";
  hoverDownArrow(bar, QEvent::HoverLeave);
  hoverDownArrow(reference, QEvent::HoverLeave);
  expectLooksAsDrawn("once the mouse has left");

  QPalette palette = bar.palette();
  palette.setColor(QPalette::Button, Qt::darkRed);
  palette.setColor(QPalette::Window, Qt::yellow);
  bar.setPalette(palette);
  QApplication::processEvents();
  expectLooksAsDrawn("in another palette");

  const std::unique_ptr<QStyle> otherStyle(QStyleFactory::create(QStringLiteral("Windows")));
  ASSERT_NE(otherStyle, nullptr);
  bar.setStyle(otherStyle.get());
  reference.setStyle(otherStyle.get());
  QApplication::processEvents();
  expectLooksAsDrawn("in another style");
  bar.setStyle(nullptr);
  reference.setStyle(nullptr);
}

// A line far longer than a screenful is shown in short paragraphs that break after a blank when
// there is one and never inside a surrogate pair; the box shows and reads back the text as set.
TEST_F(BoxTextTest, LongLinesAreShownInShortParagraphs) {
  const std::u16string withBlanks = longLine(100'000);
  const std::u16string unbroken = longLine(100'000, false);
  std::u16string faces;  // surrogate pairs only
  while (faces.size() < 20'001) faces += u"\U0001F600";
  std::u16string shortLines;
  for (int line = 0; line < 50; ++line) shortLines += u"a short line\r\n";
  const std::u16string* const lines[] = {&withBlanks, &unbroken, &faces};
  for (const std::u16string* const longOne : lines) {
    const std::u16string text = shortLines + *longOne + u"\r\nafter\r\n";
    platform.setBoxText(TextBox::question, text);
    EXPECT_TRUE(platform.boxText(TextBox::question) == text);

    const auto shown = paragraphs(TextBox::question);
    ASSERT_GT(shown.size(), 4u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const auto& [paragraph, continues] = shown[i];
      EXPECT_LE(paragraph.size(), 5000);
      if (continues) {
        EXPECT_FALSE(paragraph.front().isLowSurrogate());
        if (longOne == &withBlanks) {
          EXPECT_EQ(shown[i - 1].first.back(), u' ');
        }
      }
    }
    EXPECT_TRUE(shownText(TextBox::question) == asShown(text));
  }
}

// What the user types in a soft-broken line is read back in its place, and the soft breaks are
// not; keys next to a soft break act on the text as they would at a wrap.
TEST_F(BoxTextTest, EditingALongLineReadsBackTheLineAsEdited) {
  const std::u16string line = longLine(5'000);
  platform.setBoxText(TextBox::question, line);
  const int softBreak = window.textEdit(TextBox::question).document()->begin().next().position();
  const std::size_t before = static_cast<std::size_t>(softBreak - 1);  // characters in front

  placeCursor(TextBox::question, 3000);
  // Each paragraph before the cursor's stands one soft break ahead of the line.
  const int softBreaksBefore = window.textEdit(TextBox::question).textCursor().blockNumber();
  ASSERT_GT(softBreaksBefore, 0);
  type(TextBox::question, Qt::Key_X, "X");
  std::u16string expected = line;
  expected.insert(static_cast<std::size_t>(3000 - softBreaksBefore), u"X");
  EXPECT_TRUE(platform.boxText(TextBox::question) == expected);

  platform.setBoxText(TextBox::question, line);
  placeCursor(TextBox::question, softBreak);
  type(TextBox::question, Qt::Key_Backspace);
  EXPECT_EQ(platform.boxText(TextBox::question), line.substr(0, before - 1) + line.substr(before));

  platform.setBoxText(TextBox::question, line);
  placeCursor(TextBox::question, softBreak - 1);
  type(TextBox::question, Qt::Key_Delete);
  EXPECT_EQ(platform.boxText(TextBox::question), line.substr(0, before) + line.substr(before + 1));

  platform.setBoxText(TextBox::question, line);
  placeCursor(TextBox::question, softBreak);
  type(TextBox::question, Qt::Key_Return, "\r");
  EXPECT_EQ(platform.boxText(TextBox::question),
            line.substr(0, before) + u"\r\n" + line.substr(before));

  // A line break typed inside a soft-broken paragraph is a line break.
  platform.setBoxText(TextBox::question, line);
  placeCursor(TextBox::question, softBreak + 10);
  type(TextBox::question, Qt::Key_Return, "\r");
  EXPECT_EQ(platform.boxText(TextBox::question),
            line.substr(0, before + 10) + u"\r\n" + line.substr(before + 10));

  // Undone, the edits leave the line as it was.
  platform.setBoxText(TextBox::question, line);
  placeCursor(TextBox::question, softBreak + 10);
  type(TextBox::question, Qt::Key_Return, "\r");
  placeCursor(TextBox::question, softBreak - 5);
  window.textEdit(TextBox::question).moveCursor(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  type(TextBox::question, Qt::Key_Delete);
  type(TextBox::question, Qt::Key_Z, {}, Qt::ControlModifier);
  type(TextBox::question, Qt::Key_Z, {}, Qt::ControlModifier);
  EXPECT_TRUE(platform.boxText(TextBox::question) == line);

  // Read back after an edit, the text grows by appends as before.
  SharedText text = platform.boxText(TextBox::question);
  text += longLine(3'000);
  platform.setBoxText(TextBox::question, text);
  EXPECT_EQ(platform.boxText(TextBox::question), text.str());
}

TEST_F(BoxTextTest, CopyingALongLineLeavesOutTheSoftBreaks) {
  const std::u16string line = longLine(5'000);
  platform.setBoxText(TextBox::question, u"first\r\n" + line + u"\r\nlast");
  BoxEdit& edit = window.textEdit(TextBox::question);
  edit.selectAll();
  edit.copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdU16String(), u"first\n" + line + u"\nlast");
}

}  // namespace
}  // namespace labdesk::testing

namespace labdesk::testing {
namespace {

// Where a text read back first differs from the one expected, with a little of each around it;
// empty when they are the same.
std::string differenceOf(const SharedText& read, const std::u16string& expected) {
  const std::u16string actual = read.str();
  if (actual == expected) return {};
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const std::size_t from = at >= 20 ? at - 20 : 0;
  return "at " + std::to_string(at) + " of " + std::to_string(expected.size()) + ": read " +
         show(actual.substr(from, 40)) + ", expected " + show(expected.substr(from, 40));
}

class EditedBoxTest : public BoxTextTest {
 protected:
  void paste(TextBox box, std::u16string_view text) {
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(std::u16string(text)));
    window.textEdit(box).paste();
  }

  // Where `marker`, found once in the box, begins in the editor's document.
  int positionOf(TextBox box, const QString& marker) {
    const QTextCursor found = window.textEdit(box).document()->find(marker);
    EXPECT_FALSE(found.isNull()) << marker.toStdString();
    return found.selectionStart();
  }

  // Where in the box's text the editor's `position` stands: what a copy from the start up to it
  // holds, each line break CR LF.
  std::size_t textOffsetOf(TextBox box, int position) {
    BoxEdit& edit = window.textEdit(box);
    QTextCursor upTo(edit.document());
    upTo.setPosition(position, QTextCursor::KeepAnchor);
    edit.setTextCursor(upTo);
    edit.copy();
    const QString before = QGuiApplication::clipboard()->text();
    return static_cast<std::size_t>(before.size() + before.count(u'\n'));
  }

  // No paragraph is longer than the box lays one out, and the box shows and copies its text.
  void expectShortParagraphsShowing(TextBox box, const std::u16string& text) {
    for (const auto& [paragraph, continues] : paragraphs(box)) {
      EXPECT_LE(paragraph.size(), 2048)
          << (continues ? "after a soft break" : "after a line break");
    }
    EXPECT_EQ(differenceOf(platform.boxText(box), text), "");
    EXPECT_TRUE(shownText(box) == asShown(text));
    BoxEdit& edit = window.textEdit(box);
    const QTextCursor kept = edit.textCursor();
    edit.selectAll();
    edit.copy();
    edit.setTextCursor(kept);
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == asShown(text));
  }
};

// A long report pasted or typed without a line break is laid out in short paragraphs like a text
// set in the box, wherever it goes in, and reads back, shows and copies exactly as it was.
TEST_F(EditedBoxTest, PastedAndTypedParagraphsStayShort) {
  const std::u16string report = longLine(60'000);
  const std::u16string unbroken = longLine(9'000, false);
  for (const TextBox box : {TextBox::answer, TextBox::question}) {
    platform.setBoxText(box, u"first\r\nsecond @here line");
    placeCursor(box, positionOf(box, "@here"));
    paste(box, report + u"\r\nmiddle\r" + unbroken + u"\nend ");
    std::u16string expected =
        u"first\r\nsecond " + report + u"\r\nmiddle\r" + unbroken + u"\nend @here line";
    // What is pasted keeps its own line breaks; a CR LF and a lone CR or LF each end a line.
    std::u16string read = expected;
    for (const std::u16string_view lone : {u"middle\r", u"\nend"}) {
      const std::size_t at = read.find(lone);
      read.replace(at, lone.size(), lone.front() == u'\n' ? u"\r\nend" : u"middle\r\n");
    }
    expectShortParagraphsShowing(box, read);
    // The cursor stands after what was pasted.
    const QTextCursor cursor = window.textEdit(box).textCursor();
    EXPECT_TRUE(cursor.block().text().mid(cursor.positionInBlock()).startsWith("@here"));

    // One undo takes the paste back.
    type(box, Qt::Key_Z, {}, Qt::ControlModifier);
    EXPECT_EQ(platform.boxText(box), u"first\r\nsecond @here line");

    // Typed a little at a time, as an input method commits it, into the middle of a line.
    placeCursor(box, positionOf(box, "@here"));
    for (std::size_t at = 0; at < report.size(); at += 700) {
      QInputMethodEvent commit;
      commit.setCommitString(QString::fromStdU16String(report.substr(at, 700)));
      QApplication::sendEvent(&window.textEdit(box), &commit);
    }
    for (const QChar key : QStringLiteral("typed")) {
      type(box, key.unicode(), key);
    }
    expectShortParagraphsShowing(box, u"first\r\nsecond " + report + u"typed@here line");
  }
}

// The lines the editor shows for `paragraph` as one paragraph of `document`, wrapped at `width`.
QStringList wrappedLines(const QString& paragraph, const QTextDocument& document, qreal width) {
  QTextLayout layout(paragraph, document.defaultFont());
  layout.setTextOption(document.defaultTextOption());
  layout.beginLayout();
  QStringList lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lines += paragraph.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

// The lines the box shows for its paragraphs from `first` on, `count` of them.
QStringList shownLines(const BoxEdit& edit, QTextBlock first, int count) {
  QStringList lines;
  for (QTextBlock block = first; block.isValid() && count-- > 0; block = block.next()) {
    edit.document()->documentLayout()->blockBoundingRect(block);  // laid out if it was not
    const QTextLayout& layout = *block.layout();
    for (int i = 0; i < layout.lineCount(); ++i) {
      lines += block.text().mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength());
    }
  }
  return lines;
}

// What the screen shows of a widget, as painted so far: the window's backing store, not a fresh
// rendering.
QImage shownOnScreen(QWidget& widget) {
  QApplication::processEvents();
  const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
  return widget.screen()
      ->grabWindow(widget.window()->winId(), at.x(), at.y(), widget.width(), widget.height())
      .toImage();
}

// A key typed into a long paragraph breaks it softly where the box wraps it, so that nothing shown
// moves and the next key lays out and paints a line or two, not the paragraph; the text reads,
// shows and copies as typed, one undo takes the key and its breaks back, and keys that only move
// the cursor change nothing.

TEST_F(EditedBoxTest, TypingBreaksALongParagraphWhereTheBoxWrapsIt) {
  window.show();
  QApplication::processEvents();
  // The caret shown throughout, so that the screen differs only by what was painted.
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  const auto restoreFlashTime = std::unique_ptr<void, std::function<void(void*)>>(
      this, [flashTime](void*) { QApplication::setCursorFlashTime(flashTime); });
  const std::u16string report = longLine(3'000);
  for (const TextBox box : {TextBox::answer, TextBox::question}) {
    SCOPED_TRACE(box == TextBox::question ? "question box" : "answer box");
    BoxEdit& edit = window.textEdit(box);
    platform.setBoxText(box, u"");
    paste(box, report);
    const int blocks = edit.document()->blockCount();
    const int undoSteps = edit.document()->availableUndoSteps();

    // Moving through the paragraphs leaves them as they are.
    const QTextBlock pasted = edit.document()->findBlockByNumber(2);
    ASSERT_GT(pasted.length(), 400);
    placeCursor(box, pasted.position() + 200);
    for (const int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_End, Qt::Key_Home, Qt::Key_Up}) {
      type(box, key);
    }
    EXPECT_EQ(edit.document()->blockCount(), blocks);
    EXPECT_EQ(edit.document()->availableUndoSteps(), undoSteps);

    const std::size_t offset = textOffsetOf(box, pasted.position() + 200);
    const QString typedInto = pasted.text().insert(200, u'x');
    const qreal width = pasted.layout()->lineAt(0).width();
    placeCursor(box, pasted.position() + 200);
    type(box, Qt::Key_X, "x");
    const int softBreaks = edit.document()->blockCount() - blocks;
    EXPECT_GT(softBreaks, 0);
    EXPECT_EQ(shownLines(edit, edit.document()->findBlockByNumber(2), softBreaks + 1),
              wrappedLines(typedInto, *edit.document(), width));
    std::u16string expected = report;
    expected.insert(offset, u"x");
    expectShortParagraphsShowing(box, expected);
    type(box, Qt::Key_Z, {}, Qt::ControlModifier);
    EXPECT_EQ(edit.document()->blockCount(), blocks);
    EXPECT_EQ(differenceOf(platform.boxText(box), report), "");

    // Typed on, words and a long word, the paragraph typed in stays a few lines, not the dozen of
    // the paragraph pasted; what the box shows after each word is what it shows painted afresh,
    // though a break only repaints the paragraphs it makes.
    placeCursor(box, edit.document()->findBlockByNumber(2).position() + 200);
    for (int word = 0; word < 40; ++word) {
      for (const QChar key : word % 10 == 9 ? QString(60, u'w') : QStringLiteral("typed ")) {
        type(box, key.unicode(), key);
      }
      const QTextBlock typedIn = edit.textCursor().block();
      edit.document()->documentLayout()->blockBoundingRect(typedIn);
      EXPECT_LE(typedIn.layout()->lineCount(), 4) << "after word " << word;
      const QImage shown = shownOnScreen(*edit.viewport());
      edit.viewport()->repaint();
      EXPECT_EQ(shown, shownOnScreen(*edit.viewport())) << "after word " << word;
    }
    for (const auto& [paragraph, continues] : paragraphs(box)) EXPECT_LE(paragraph.size(), 512);
    // Undone step by step, the typing leaves the report as it was pasted.
    for (int step = 0; step < 100 && !(platform.boxText(box) == report); ++step) {
      type(box, Qt::Key_Z, {}, Qt::ControlModifier);
    }
    EXPECT_EQ(differenceOf(platform.boxText(box), report), "");
  }
}

// A paragraph of short lines run together, as the history is shown, may be broken only where a
// line of it wraps: typed in, it is broken there all the same, and the lines shown stay as they
// were.
TEST_F(EditedBoxTest, TypingInLinesRunTogetherBreaksThemWhereTheBoxWraps) {
  window.show();
  QApplication::processEvents();
  // Lines of two rows each: a paragraph of them may be broken only every other row.
  std::u16string shown;
  for (std::size_t line = 0; line < 30; ++line) {
    if (line > 0) shown += u"\r\n";
    for (std::size_t word = 0; word < 14; ++word) shown += u"word ";
  }
  BoxEdit& edit = window.textEdit(TextBox::question);
  // Typed a little into each of the lines in turn, the box shown afresh each time.
  for (qsizetype separator = 0;; ++separator) {
    platform.setBoxText(TextBox::question, shown);
    const QTextBlock paragraph = edit.document()->firstBlock();
    ASSERT_GT(paragraph.length(), 1000);
    const qsizetype lineStart = paragraph.text().indexOf(QChar::LineSeparator, separator);
    if (lineStart < 0) break;
    separator = lineStart;
    edit.document()->documentLayout()->blockBoundingRect(paragraph);
    const qreal width = paragraph.layout()->lineAt(0).width();
    const int blocks = edit.document()->blockCount();
    const int at = static_cast<int>(lineStart) + 5;
    SCOPED_TRACE(at);
    const std::size_t offset = textOffsetOf(TextBox::question, at);
    const QString typedInto = paragraph.text().insert(at, u'x');
    placeCursor(TextBox::question, at);
    type(TextBox::question, Qt::Key_X, "x");
    const int softBreaks = edit.document()->blockCount() - blocks;
    EXPECT_GT(softBreaks, 0);
    EXPECT_EQ(shownLines(edit, edit.document()->firstBlock(), softBreaks + 1),
              wrappedLines(typedInto, *edit.document(), width));
    EXPECT_LE(edit.textCursor().block().length(), 200);
    std::u16string expected = shown;
    expected.insert(offset, u"x");
    EXPECT_EQ(differenceOf(platform.boxText(TextBox::question), expected), "");
  }
}

// Painting keeps the glyphs of the paragraphs on view alone: scrolled through a long text, the box
// lets the paragraphs it left go, and shows what a fresh painting shows.
TEST_F(EditedBoxTest, OnlyTheParagraphsOnViewKeepTheirGlyphs) {
  BoxEdit& edit = window.textEdit(TextBox::question);
  QScrollBar& bar = *edit.verticalScrollBar();
  window.show();
  std::u16string text;
  for (int line = 0; line < 300; ++line) text += longLine(1500) + u"\r\n";
  platform.setBoxText(TextBox::question, text);
  QApplication::processEvents();
  const auto numberAt = [&](int y) { return edit.cursorForPosition(QPoint(0, y)).blockNumber(); };
  std::vector<int> onViewBefore;
  for (const int value : {0, bar.maximum() / 3, bar.maximum(), bar.maximum() / 2, 0}) {
    SCOPED_TRACE(value);
    bar.setValue(value);
    const QImage shown = shownOnScreen(*edit.viewport());
    const int top = numberAt(0);
    const int bottom = numberAt(edit.viewport()->height() - 1);
    int keeping = 0;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
      if (block.layout() == nullptr || !block.layout()->cacheEnabled()) continue;
      ++keeping;
      EXPECT_GE(block.blockNumber(), top);
      EXPECT_LE(block.blockNumber(), bottom);
    }
    EXPECT_GT(keeping, 0);
    // Those on view before are laid out afresh when needed, their glyphs let go.
    for (const int number : onViewBefore) {
      const QTextBlock block = edit.document()->findBlockByNumber(number);
      if (number < top || number > bottom) {
        EXPECT_EQ(block.layout()->lineCount(), 0) << number;
      }
    }
    onViewBefore.clear();
    for (int number = top; number <= bottom; ++number) onViewBefore.push_back(number);
    edit.viewport()->repaint();
    EXPECT_EQ(shown, shownOnScreen(*edit.viewport()));
  }
}

// Backspace and Delete at the soft breaks an edit made act as at a wrap, and Enter there breaks
// the line where it was shown broken.
TEST_F(EditedBoxTest, KeysAtSoftBreaksMadeByAnEdit) {
  const std::u16string line = longLine(6'000);
  for (const TextBox box : {TextBox::answer, TextBox::question}) {
    platform.setBoxText(box, u"");
    paste(box, line);
    // Where the first soft break lies, and how many characters of the line stand before it.
    const auto firstSoftBreak = [&] {
      const QTextBlock second = window.textEdit(box).document()->begin().next();
      EXPECT_TRUE(beginsAtSoftBreak(second));
      return second.position();
    };
    std::u16string expected = line;
    int softBreak = firstSoftBreak();
    placeCursor(box, softBreak);
    type(box, Qt::Key_Backspace);
    expected.erase(static_cast<std::size_t>(softBreak - 2), 1);
    expectShortParagraphsShowing(box, expected);

    softBreak = firstSoftBreak();
    placeCursor(box, softBreak - 1);
    type(box, Qt::Key_Delete);
    expected.erase(static_cast<std::size_t>(softBreak - 1), 1);
    expectShortParagraphsShowing(box, expected);

    softBreak = firstSoftBreak();
    placeCursor(box, softBreak);
    type(box, Qt::Key_Return, "\r");
    expected.insert(static_cast<std::size_t>(softBreak - 1), u"\r\n");
    expectShortParagraphsShowing(box, expected);
  }
}

// An edit is read back in its place amid the text set and appended, and what lies before the
// first edit and after the last reads back exactly as it was set, lone CR and LF included.
TEST_F(EditedBoxTest, EditsReadBackAmidTheTextSet) {
  std::u16string text = u"lone\rcarriage return and lone\nline feed\r\n";
  for (int line = 0; line < 400; ++line)
    text += u"a short line " + std::u16string(line % 7, u'x') + u"\r\n";
  text += u"@start" + longLine(20'000) + u"@middle" + longLine(20'000) + u"\r\n";
  for (int line = 0; line < 400; ++line) text += u"another line\r\n";
  text += u"@end";
  for (const TextBox box : {TextBox::question, TextBox::answer}) {
    SCOPED_TRACE(box == TextBox::question ? "question box" : "answer box");
    platform.setBoxText(box, text);
    std::u16string expected = text;
    const auto typeBefore = [&](const char16_t* marker, const QString& typed) {
      placeCursor(box, positionOf(box, QString::fromStdU16String(marker)));
      for (const QChar key : typed) type(box, key.unicode(), key);
      expected.insert(expected.find(marker), typed.toStdU16String());
    };
    typeBefore(u"@middle", "M");
    EXPECT_EQ(differenceOf(platform.boxText(box), expected), "");
    // Backspace at the start of a paragraph joins it to the one before, here one well after the
    // paragraph with the lone line breaks.
    QTextBlock joined = window.textEdit(box).document()->findBlockByNumber(4);
    while (beginsAtSoftBreak(joined)) joined = joined.next();
    // The copy holds the lone CR and LF as line breaks, each one character in the text.
    const std::size_t joinedAt = textOffsetOf(box, joined.position()) - 2;
    placeCursor(box, joined.position());
    type(box, Qt::Key_Backspace);
    expected.erase(joinedAt - 2, 2);
    EXPECT_EQ(differenceOf(platform.boxText(box), expected), "");
    typeBefore(u"@start", "S");
    typeBefore(u"@end", "E");
    EXPECT_EQ(differenceOf(platform.boxText(box), expected), "");

    // Appends go after the edited text, and the edits stay read back.
    std::u16string tail = u"\r\n";
    for (int line = 0; line < 400; ++line) tail += u"a line appended\r\n";
    tail += u"lone\rtail";
    for (const std::u16string_view more :
         {u"\r\nappended", u" line\r", u"\nnext", u"", tail.c_str()}) {
      platform.appendBoxText(box, more);
      expected += more;
      EXPECT_EQ(differenceOf(platform.boxText(box), expected), "");
    }
    typeBefore(u"appended", "A");
    typeBefore(u"@middle", "m");
    EXPECT_EQ(differenceOf(platform.boxText(box), expected), "");
    EXPECT_TRUE(shownText(box) == asShown(expected));

    // A line break typed and removed again leaves the text as it was.
    placeCursor(box, positionOf(box, "@start"));
    type(box, Qt::Key_Return, "\r");
    type(box, Qt::Key_Backspace);
    EXPECT_EQ(differenceOf(platform.boxText(box), expected), "");
  }
}

// An answer read back while the student goes on typing and pasting, as the drafts read it, reads
// back whole each time, whatever was read before.
TEST_F(EditedBoxTest, AnAnswerTypedOnReadsBackAfterEveryRead) {
  const std::u16string report = longLine(30'000);
  platform.setBoxText(TextBox::answer, u"Answer:\r\n");
  window.textEdit(TextBox::answer).moveCursor(QTextCursor::End);
  paste(TextBox::answer, report);
  std::u16string expected = u"Answer:\r\n" + report;
  EXPECT_EQ(differenceOf(platform.boxText(TextBox::answer), expected), "");
  type(TextBox::answer, Qt::Key_Return, "\r");
  type(TextBox::answer, Qt::Key_A, "a");
  expected += u"\r\na";
  EXPECT_EQ(differenceOf(platform.boxText(TextBox::answer), expected), "");
  platform.appendBoxText(TextBox::answer, u" appended\r\n");
  expected += u" appended\r\n";
  EXPECT_EQ(differenceOf(platform.boxText(TextBox::answer), expected), "");
  const std::size_t middle = textOffsetOf(TextBox::answer, 3000);
  placeCursor(TextBox::answer, 3000);
  paste(TextBox::answer, u"in\r\nthe middle");
  expected.insert(middle, u"in\r\nthe middle");
  EXPECT_EQ(differenceOf(platform.boxText(TextBox::answer), expected), "");
  window.textEdit(TextBox::answer).moveCursor(QTextCursor::End);
  type(TextBox::answer, Qt::Key_Z, "z");
  expected += u"z";
  EXPECT_EQ(differenceOf(platform.boxText(TextBox::answer), expected), "");
}

}  // namespace
}  // namespace labdesk::testing

namespace labdesk::testing {
namespace {

// Marks a paragraph, so that a test sees whether the box kept it or laid its text out anew.
class KeptParagraph : public QTextBlockUserData {};

// "display everything" after a question: the history, the new entry in front of what the box
// showed, is shown by changing only the start and the end of the box.
class ShownAgainTest : public EditedBoxTest {
 protected:
  // A history of tagged questions and answers, newest first, one of them marked "@middle".
  static NewestFirstText historyOf(const std::u16string& oldest, const std::u16string& newest) {
    NewestFirstText history;
    history.prepend(oldest, u"");
    for (int entry = 0; entry < 300; ++entry) {
      history.prepend(u" <-<-<-<-  Q/A:   ", longLine(100 + static_cast<std::size_t>(entry) % 300));
      std::u16string answer = entry == 150 ? u"@middle " : u"";
      for (int line = 0; line < entry % 5; ++line) answer += longLine(60) + u"\r\n";
      history.prepend(u" YOUR ANSWER  ->->->->  ", answer);
    }
    history.prepend(newest, u"");
    return history;
  }

  // Marks the paragraph holding `marker`.
  void markParagraphOf(const QString& marker) {
    QTextBlock block = window.textEdit(TextBox::question)
                           .document()
                           ->findBlock(positionOf(TextBox::question, marker));
    block.setUserData(new KeptParagraph);
  }

  bool keptParagraphOf(const QString& marker) {
    const QTextBlock block = window.textEdit(TextBox::question)
                                 .document()
                                 ->findBlock(positionOf(TextBox::question, marker));
    return dynamic_cast<KeptParagraph*>(block.userData()) != nullptr;
  }
};

struct ShownAgain {
  const char* name;
  std::u16string oldest;    // the history's oldest text
  std::u16string newest;    // its newest, in front of the entries
  std::u16string question;  // what the next-question click appends to the box
  std::u16string entry;     // what the click puts in front of the history
};

// The box then shows, reads back and copies exactly the new history, edits read back in their
// place after it, and the text grows by appends as before.
TEST_F(ShownAgainTest, TheHistoryShownAgainReadsBackExactly) {
  const ShownAgain cases[] = {
      {"a question on the history's first line", u"", u"", u"next question", u"@new entry"},
      {"CR LF split between the history and the question", u"\r", u"", u"\nnext", u"@new\r\n"},
      {"CR LF split between the new entry and the history", u"", u"\nnewest", u"q", u"@new\r"},
      {"a question of many paragraphs", u"old\r\n", u"", longLine(9'000) + u"\r\nend",
       u"@new " + longLine(3'000)},
      {"a long line at the history's start", u"", longLine(7'000) + u"\r\n", u"q\r\n",
       u"@new\r\n\r\n"},
      {"a long new entry", u"", u"", u"q", u"@new\r\n" + longLine(150'000) + u"\r\nend\r\n"},
      {"nothing new", u"", u"", u"", u"@new"},
  };
  for (const ShownAgain& again : cases) {
    SCOPED_TRACE(again.name);
    NewestFirstText history = historyOf(again.oldest, again.newest);
    platform.setBoxText(TextBox::question, history.text());
    platform.appendBoxText(TextBox::question, again.question);
    markParagraphOf("@middle");
    history.prepend(again.entry, u"");
    platform.setBoxText(TextBox::question, history.text());
    std::u16string expected = history.text().str();
    expectShortParagraphsShowing(TextBox::question, expected);
    EXPECT_TRUE(keptParagraphOf("@middle"));
    EXPECT_EQ(window.textEdit(TextBox::question).textCursor().position(), 0);

    for (const char16_t* marker : {u"@new", u"@middle"}) {
      placeCursor(TextBox::question,
                  positionOf(TextBox::question, QString::fromStdU16String(marker)));
      type(TextBox::question, Qt::Key_X, "X");
      expected.insert(expected.find(marker), u"X");
      EXPECT_EQ(differenceOf(platform.boxText(TextBox::question), expected), "");
    }
    for (const std::u16string_view more : {u"\nappended", u"\r", u"\nlast"}) {
      platform.appendBoxText(TextBox::question, more);
      expected += more;
    }
    expectShortParagraphsShowing(TextBox::question, expected);
  }
}

// Shown again with nothing new, the history loses the question after it and nothing else.
TEST_F(ShownAgainTest, TheSameHistoryShownAgainLosesOnlyTheQuestion) {
  const NewestFirstText history = historyOf(u"", u"\r\n");
  platform.setBoxText(TextBox::question, history.text());
  platform.appendBoxText(TextBox::question, u"\nthe next question " + longLine(5'000));
  markParagraphOf("@middle");
  platform.setBoxText(TextBox::question, history.text());
  std::u16string expected = history.text().str();
  expectShortParagraphsShowing(TextBox::question, expected);
  EXPECT_TRUE(keptParagraphOf("@middle"));
  placeCursor(TextBox::question, positionOf(TextBox::question, "@middle"));
  type(TextBox::question, Qt::Key_X, "X");
  expected.insert(expected.find(u"@middle"), u"X");
  EXPECT_EQ(differenceOf(platform.boxText(TextBox::question), expected), "");
}

// What the student has edited and not yet had read back is never laid out from the history's
// paragraphs: the box is shown anew, exactly.
TEST_F(ShownAgainTest, AnEditedBoxIsShownAnew) {
  NewestFirstText history = historyOf(u"", u"");
  platform.setBoxText(TextBox::question, history.text());
  platform.appendBoxText(TextBox::question, u"the next question");
  markParagraphOf("@middle");
  placeCursor(TextBox::question, positionOf(TextBox::question, "@middle"));
  type(TextBox::question, Qt::Key_X, "X");
  history.prepend(u"the new entry ", u"");
  platform.setBoxText(TextBox::question, history.text());
  expectShortParagraphsShowing(TextBox::question, history.text().str());
  EXPECT_FALSE(keptParagraphOf("@middle"));
}

}  // namespace
}  // namespace labdesk::testing

namespace labdesk::testing {
namespace {

// A text is shown in pieces; a CR LF split between two of them, ending a long paragraph, breaks
// the line once, and an edit in the paragraphs after it reads back with both characters.
TEST_F(EditedBoxTest, AnEditAfterACrLfSplitBetweenPiecesReadsBack) {
  const std::u16string text =
      longLine(65'535, false) + u"\r\n" + longLine(3'000, false) + u"@here" + longLine(10);
  platform.setBoxText(TextBox::question, text);
  placeCursor(TextBox::question, positionOf(TextBox::question, "@here"));
  type(TextBox::question, Qt::Key_X, "X");
  std::u16string expected = text;
  expected.insert(expected.find(u"@here"), u"X");
  expectShortParagraphsShowing(TextBox::question, expected);
}

}  // namespace
}  // namespace labdesk::testing
