// What a screen reader and a keyboard user get: the boxes' text read through the toolkit's
// accessibility interface equal to the box's own text after every command (packed short lines,
// the reminder, a long line broken softly), with lines, caret, selection and words counted in
// it; a description for every control and distinct names; the window a frame with the labdesk
// icon; Enter and Space press a focused button; the shortcuts press theirs and change no caption.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <set>
#include <string>

#include "gui/box_accessible.h"
#include "gui/box_edit.h"
#include "gui/box_paragraphs.h"
#include "gui_fixture.h"
#include "modal_driver.h"
#include "window/cmd_pend_exp.h"
#include "window/control_table.h"
#include "window/events.h"
#include "window/messages.h"

namespace labdesk::testing {
namespace {

QString qs(std::u16string_view text) {
  return QString::fromStdU16String(std::u16string(text));
}

QAccessibleTextInterface& textInterfaceOf(QWidget& widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
  EXPECT_NE(accessible, nullptr);
  QAccessibleTextInterface* text = accessible->textInterface();
  EXPECT_NE(text, nullptr);
  return *text;
}

bool hasSoftBreak(const QTextDocument& document) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (beginsAtSoftBreak(block)) return true;
  }
  return false;
}

bool hasSharedParagraph(const QTextDocument& document) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block.text().contains(QChar::LineSeparator)) return true;
  }
  return false;
}

// A run of Ann Lee on assignment 1 in the real window, started through the real input boxes.
class AccessibilityTest : public QtPlatformTest {
 protected:
  AccessibilityTest() {
    platform.connectHandlers(form);
    ModalDriver driver(answerStartUp());
    platform.runHandler(form, kLoadHandler);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }

  QAbstractButton& button(std::string_view name) { return *window.button(name); }

  // The box's text as a reader should get it: its own text with "\n" line breaks.
  QString expectedText(TextBox box) {
    return qs(platform.boxText(box).str()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  }

  // Everything a reader asks of the box agrees with the box's own text.
  void expectReaderGetsTheBoxText(TextBox box, const std::string& after) {
    SCOPED_TRACE("the " + std::string(box == TextBox::question ? "question" : "answer") +
                 " box after " + after);
    BoxEdit& edit = window.textEdit(box);
    QAccessibleTextInterface& reader = textInterfaceOf(edit);
    const QString expected = expectedText(box);
    const int length = static_cast<int>(expected.size());
    ASSERT_EQ(reader.characterCount(), length);
    ASSERT_EQ(reader.text(0, length).toStdString(), expected.toStdString());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&edit)->text(QAccessible::Value).toStdString(),
              expected.toStdString());

    // The lines, one after another, make up the text; a line ends at its line break (which it
    // holds) or at a wrap or soft break, and holds no other.
    QString joined;
    for (int offset = 0; offset < length;) {
      int start = -1;
      int end = -1;
      const QString line = reader.textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
      ASSERT_EQ(start, offset) << "line at " << offset;
      ASSERT_GT(end, start) << "line at " << offset;
      ASSERT_EQ(line, expected.mid(start, end - start));
      ASSERT_FALSE(line.chopped(1).contains(u'\n')) << "line at " << offset;
      // The same line is found from its last character, and after the one before it.
      int again = -1;
      int againEnd = -1;
      reader.textAtOffset(end - 1, QAccessible::LineBoundary, &again, &againEnd);
      ASSERT_EQ(again, start);
      if (start > 0) {
        reader.textAfterOffset(start - 1, QAccessible::LineBoundary, &again, &againEnd);
        ASSERT_EQ(again, start);
      }
      joined += line;
      offset = end;
    }
    EXPECT_EQ(joined, expected);

    // The caret and the selection, set through the reader, land on the same characters in the
    // editor, and read back as set.
    const QTextDocument& document = *edit.document();
    for (int offset = 0; offset <= length; offset += std::max(1, length / 97)) {
      reader.setCursorPosition(offset);
      ASSERT_EQ(reader.cursorPosition(), offset);
      const int position = edit.textCursor().position();
      if (offset < length && expected[offset] != u'\n') {
        ASSERT_EQ(document.characterAt(position), expected[offset]) << "caret at " << offset;
      }
      int start = -1;
      int end = -1;
      const QString word = reader.textAtOffset(offset, QAccessible::WordBoundary, &start, &end);
      if (start >= 0) {
        ASSERT_EQ(word, expected.mid(start, end - start)) << "word at " << offset;
      }
    }
    reader.setSelection(0, length / 3, length - length / 3);
    int start = -1;
    int end = -1;
    reader.selection(0, &start, &end);
    EXPECT_EQ(start, length / 3);
    EXPECT_EQ(end, length - length / 3);
    reader.setCursorPosition(0);
  }

  void expectReaderGetsBothBoxes(const std::string& after) {
    expectReaderGetsTheBoxText(TextBox::question, after);
    expectReaderGetsTheBoxText(TextBox::answer, after);
  }

  cmd_pend_exp form{platform};
};

TEST_F(AccessibilityTest, ReaderGetsEachBoxsOwnTextAfterEveryCommand) {
  expectReaderGetsBothBoxes("start-up");

  button("cmdNextQuestion").click();
  expectReaderGetsBothBoxes("the first question");
  button("cmdNextQuestion").click();
  // The answer box's reminder has short lines that share a paragraph.
  ASSERT_TRUE(hasSharedParagraph(*window.textEdit(TextBox::answer).document()));
  expectReaderGetsBothBoxes("a second question without a response");

  platform.setBoxText(TextBox::answer, std::u16string(u"My answer\r\nover two lines"));
  button("cmd_enter_response").click();
  expectReaderGetsBothBoxes("Enter Response");

  // A note of one long line, far longer than a paragraph of the editor.
  std::u16string note;
  for (int i = 0; note.size() < 9000; ++i)
    note += u"word" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u' ';
  platform.setBoxText(TextBox::answer, note);
  expectReaderGetsBothBoxes("a long note typed");
  button("cmd_save_as_notes").click();
  expectReaderGetsBothBoxes("Save as Notes");

  button("cmd_display_note_file").click();
  ASSERT_TRUE(hasSoftBreak(*window.textEdit(TextBox::question).document()));
  expectReaderGetsBothBoxes("display notes of a long line");

  button("cmd_displayCumulativeText").click();
  expectReaderGetsBothBoxes("display everything");
  button("cmdNextQuestion").click();
  expectReaderGetsBothBoxes("a question after everything");

  button("cmd_clear_answer_box").click();
  expectReaderGetsBothBoxes("clear box");
}

TEST_F(AccessibilityTest, TextEditedThroughTheReaderIsTheBoxsText) {
  std::u16string line(5000, u'x');
  platform.setBoxText(TextBox::question, u"first\r\n" + line + u"\r\nlast");
  ASSERT_TRUE(hasSoftBreak(*window.textEdit(TextBox::question).document()));
  QAccessibleInterface* accessible =
      QAccessible::queryAccessibleInterface(&window.textEdit(TextBox::question));
  QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
  ASSERT_NE(editable, nullptr);
  // Past the soft breaks of the long line: "x" 3000 is in its second paragraph.
  editable->replaceText(6 + 3000, 6 + 3001, QStringLiteral("Y"));
  editable->insertText(6 + 5000, QStringLiteral("!"));
  line[3000] = u'Y';
  EXPECT_EQ(platform.boxText(TextBox::question).str(), u"first\r\n" + line + u"!\r\nlast");
  expectReaderGetsTheBoxText(TextBox::question, "edits through the reader");
}

// Follows what the toolkit tells a screen reader of the box's edits, as the toolkit tells it (on
// every change of the document, in editor positions, with soft breaks as paragraph separators),
// through readerTextEvent, into a copy of the text such as a screen reader keeps.
class ReaderFollowing {
 public:
  explicit ReaderFollowing(BoxEdit& edit) : edit_(edit) {
    reader_ = QAccessible::queryAccessibleInterface(&edit)->text(QAccessible::Value);
    QObject::connect(edit.document(), &QTextDocument::contentsChange, &guard_,
                     [this](int from, int removed, int added) { follow(from, removed, added); });
  }
  const QString& text() const { return reader_; }
  int soleInsertions() const { return soleInsertions_; }
  int told() const { return told_; }

 private:
  void follow(int from, int removed, int added) {
    QTextCursor range(edit_.document());
    range.setPosition(from);
    range.setPosition(std::min(edit_.document()->characterCount() - 1, from + added),
                      QTextCursor::KeepAnchor);
    const QString inserted = range.selectedText();
    const QString gone(removed, u' ');
    std::unique_ptr<QAccessibleEvent> event;
    if (removed == 0) {
      event = std::make_unique<QAccessibleTextInsertEvent>(&edit_, from, inserted);
    } else if (added == 0) {
      event = std::make_unique<QAccessibleTextRemoveEvent>(&edit_, from, gone);
    } else {
      event = std::make_unique<QAccessibleTextUpdateEvent>(&edit_, from, gone, inserted);
    }
    const ReaderTextEvent told = readerTextEvent(*event);
    ASSERT_TRUE(told.ofBoxText);
    if (!told.event) return;
    ++told_;
    if (told.event->type() == QAccessible::TextInserted) {
      const auto& insert = static_cast<const QAccessibleTextInsertEvent&>(*told.event);
      reader_.insert(insert.changePosition(), insert.textInserted());
      if (insert.textInserted().size() == 1) ++soleInsertions_;
    } else if (told.event->type() == QAccessible::TextRemoved) {
      const auto& remove = static_cast<const QAccessibleTextRemoveEvent&>(*told.event);
      reader_.remove(remove.changePosition(), remove.textRemoved().size());
    } else {
      const auto& update = static_cast<const QAccessibleTextUpdateEvent&>(*told.event);
      reader_.remove(update.changePosition(), update.textRemoved().size());
      reader_.insert(update.changePosition(), update.textInserted());
    }
  }

  BoxEdit& edit_;
  QObject guard_;
  QString reader_;
  int soleInsertions_ = 0;
  int told_ = 0;
};

TEST_F(AccessibilityTest, WhatTheReaderIsToldOfEditsIsTheBoxsText) {
  BoxEdit& edit = window.textEdit(TextBox::answer);
  platform.setBoxText(TextBox::answer,
                      u"first line\r\n" + std::u16string(3000, u'x') + u"\r\nlast");
  ASSERT_TRUE(hasSoftBreak(*edit.document()));
  ReaderFollowing reader(edit);
  edit.setFocus();

  // Typed at the end of the long line: a key at a time, soft breaks put in where the box wraps.
  QTextCursor cursor(edit.document());
  cursor.setPosition(edit.document()->findBlock(12 + 3000).position());
  cursor.movePosition(QTextCursor::EndOfBlock);
  edit.setTextCursor(cursor);
  const int keysBefore = reader.soleInsertions();
  const int toldBefore = reader.told();
  QTest::keyClicks(&edit, QStringLiteral("the quick brown fox jumps over the lazy dog again "
                                         "and again until the line wraps more than twice"));
  EXPECT_EQ(reader.text(), expectedText(TextBox::answer));
  // Each key is told as the one character it is, and nothing of the soft breaks that came with it.
  EXPECT_EQ(reader.soleInsertions() - keysBefore, 96);
  EXPECT_EQ(reader.told() - toldBefore, 96);

  // Taken out across soft breaks, and a line break typed where a soft break stands.
  cursor = edit.textCursor();
  cursor.setPosition(100);
  cursor.setPosition(2500, QTextCursor::KeepAnchor);
  edit.setTextCursor(cursor);
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ(reader.text(), expectedText(TextBox::answer));
  for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
    if (beginsAtSoftBreak(block)) {
      cursor.setPosition(block.position());
      edit.setTextCursor(cursor);
      QTest::keyClick(&edit, Qt::Key_Return);
      break;
    }
  }
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(reader.text(), expectedText(TextBox::answer));

  // Pasted, and then set by the program.
  QApplication::clipboard()->setText(QString(4000, u'p'));
  edit.paste();
  EXPECT_EQ(reader.text(), expectedText(TextBox::answer));
  platform.setBoxText(TextBox::answer, std::u16string(5000, u'n'));
  EXPECT_EQ(reader.text(), expectedText(TextBox::answer));
}

TEST_F(AccessibilityTest, CaretAndSelectionAreToldInTheBoxsText) {
  BoxEdit& edit = window.textEdit(TextBox::question);
  platform.setBoxText(TextBox::question, u"first\r\n" + std::u16string(5000, u'x') + u"\r\nlast");
  ASSERT_TRUE(hasSoftBreak(*edit.document()));
  QAccessibleTextInterface& reader = textInterfaceOf(edit);
  const QTextDocument& document = *edit.document();
  // In "last", past every soft break.
  const int position = document.find(QStringLiteral("last")).selectionStart() + 2;
  const QAccessibleTextCursorEvent moved(&edit, position);
  const ReaderTextEvent caret = readerTextEvent(moved);
  ASSERT_TRUE(caret.ofBoxText && caret.event);
  const int offset = static_cast<const QAccessibleTextCursorEvent&>(*caret.event).cursorPosition();
  EXPECT_EQ(reader.text(offset, offset + 2), QStringLiteral("st"));

  const QAccessibleTextSelectionEvent selected(&edit, 3, position);
  const ReaderTextEvent selection = readerTextEvent(selected);
  ASSERT_TRUE(selection.ofBoxText && selection.event);
  const auto& told = static_cast<const QAccessibleTextSelectionEvent&>(*selection.event);
  EXPECT_EQ(told.selectionStart(), 3);
  EXPECT_EQ(told.selectionEnd(), offset);

  // Not a box: left as it is.
  const QAccessibleTextCursorEvent elsewhere(&window, 7);
  EXPECT_FALSE(readerTextEvent(elsewhere).ofBoxText);
}

TEST_F(AccessibilityTest, EveryControlIsDescribedAndNamedApart) {
  std::set<QString> names;
  for (const ControlSpec& entry : controlTable()) {
    QWidget* widget = window.control(entry.name, entry.index);
    if (widget == nullptr) continue;  // the timer
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    const QString name = accessible->text(QAccessible::Name);
    EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty()) << name.toStdString();
    // A label bears the name of the box it stands for; the controls themselves differ.
    if (entry.kind == ControlKind::label) continue;
    EXPECT_TRUE(names.insert(name).second) << "two controls are called " << name.toStdString();
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);
}

TEST_F(AccessibilityTest, WindowAndDialogsCarryTheIcon) {
  EXPECT_FALSE(window.windowIcon().pixmap(64).isNull());
  EXPECT_EQ(QApplication::windowIcon().cacheKey(), window.windowIcon().cacheKey());
}

TEST_F(AccessibilityTest, EnterAndSpacePressTheFocusedButton) {
  for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    QAbstractButton& clear = button("cmd_clear_answer_box");
    platform.setBoxText(TextBox::answer, std::u16string(u"typed"));
    clear.setFocus();
    QTest::keyClick(&clear, static_cast<Qt::Key>(key));
    EXPECT_EQ(platform.boxText(TextBox::answer).str(), u"") << "key " << key;
  }
}

TEST_F(AccessibilityTest, ShortcutsPressTheirButtonsWhereverTheFocusIs) {
  struct Case {
    std::string_view button;
    QKeySequence keys;
  };
  const Case cases[] = {
      {"cmdNextQuestion", QKeySequence(Qt::CTRL | Qt::Key_N)},
      {"cmd_enter_response", QKeySequence(Qt::CTRL | Qt::Key_Return)},
      {"cmd_save_as_notes", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return)},
      {"cmd_displayCumulativeText", QKeySequence(Qt::CTRL | Qt::Key_E)},
      {"cmd_display_note_file", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
      {"cmd_quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
  };
  // A note saved, so that "display notes" shows it instead of a message.
  platform.setBoxText(TextBox::answer, std::u16string(u"a note"));
  button("cmd_save_as_notes").click();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button));
    QAbstractButton& pressed = button(c.button);
    const QString caption = pressed.text();
    int clicks = 0;
    const auto connection =
        QObject::connect(&pressed, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    for (const TextBox box : {TextBox::answer, TextBox::question}) {
      BoxEdit& edit = window.textEdit(box);
      edit.setFocus();
      const QString before = edit.toPlainText();
      QTest::keySequence(&edit, c.keys);
      QApplication::processEvents();
      // The keys reach the button, not the box, and the focus stays where the student types;
      // from the next question's keys, the student types its answer.
      EXPECT_EQ(c.button == "cmdNextQuestion" ? &window.textEdit(TextBox::answer) : &edit,
                QApplication::focusWidget());
      if (c.button == "cmd_quit") break;
    }
    EXPECT_EQ(clicks, c.button == "cmd_quit" ? 1 : 2);
    QObject::disconnect(connection);
    EXPECT_EQ(pressed.text(), caption);
    EXPECT_TRUE(pressed.toolTip().contains(c.keys.toString(QKeySequence::NativeText)));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&pressed)
                    ->text(QAccessible::Description)
                    .contains(c.keys.toString(QKeySequence::NativeText)));
  }
  EXPECT_EQ(endCalls, 1);  // quit program ran
}

// Ctrl+N leaves the student in the answer box, ready to type: over the single blank or the
// reminder that the program put there, after anything else. A click on the button is a click.
TEST_F(AccessibilityTest, AfterCtrlNTheAnswerIsTypedInTheAnswerBox) {
  BoxEdit& question = window.textEdit(TextBox::question);
  BoxEdit& answer = window.textEdit(TextBox::answer);
  const auto nextByKeys = [&] {
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_N));
    QApplication::processEvents();
  };
  // Keys go where the focus is, as the student's do.
  const auto typeKeys = [](const QString& keys) {
    QTest::keyClicks(QApplication::focusWidget(), keys);
  };
  const auto caretAtEndAlone = [&] {
    const QTextCursor cursor = answer.textCursor();
    return !cursor.hasSelection() && cursor.atEnd();
  };
  ASSERT_EQ(QApplication::focusWidget(), &question);

  // The single blank the box starts with.
  nextByKeys();
  const std::u16string shown = platform.boxText(TextBox::question).str();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(QApplication::focusWidget(), &answer);
  typeKeys(QStringLiteral("first"));
  EXPECT_EQ(platform.boxText(TextBox::answer).str(), u"first");
  EXPECT_EQ(platform.boxText(TextBox::question).str(), shown);

  // A click gives the button the focus, as a click does, and leaves the answer box alone.
  question.setFocus();
  QAbstractButton& next = button("cmdNextQuestion");
  QTest::mouseClick(&next, Qt::LeftButton);
  EXPECT_EQ(QApplication::focusWidget(), &next);
  ASSERT_EQ(platform.boxText(TextBox::answer).str(), kAnswerPrompt);
  EXPECT_FALSE(answer.textCursor().hasSelection());

  // Moved on without recording: the reminder.
  nextByKeys();
  EXPECT_EQ(QApplication::focusWidget(), &answer);
  ASSERT_EQ(platform.boxText(TextBox::answer).str(), kAnswerPrompt);
  typeKeys(QStringLiteral("second"));
  EXPECT_EQ(platform.boxText(TextBox::answer).str(), u"second");

  // Recorded: the box is empty.
  QTest::keySequence(&answer, QKeySequence(Qt::CTRL | Qt::Key_Return));
  question.setFocus();
  nextByKeys();
  EXPECT_EQ(QApplication::focusWidget(), &answer);
  EXPECT_TRUE(caretAtEndAlone());

  // A blank the student typed is the student's, typed on from its end.
  typeKeys(QStringLiteral("x"));
  QTest::keySequence(&answer, QKeySequence(Qt::CTRL | Qt::Key_Return));
  typeKeys(QStringLiteral(" "));
  answer.moveCursor(QTextCursor::Start);
  question.setFocus();
  nextByKeys();
  EXPECT_EQ(platform.boxText(TextBox::answer).str(), u" ");
  EXPECT_TRUE(caretAtEndAlone());
  typeKeys(QStringLiteral("on"));
  EXPECT_EQ(platform.boxText(TextBox::answer).str(), u" on");
}

}  // namespace
}  // namespace labdesk::testing
