// What a screen reader and a keyboard user get: the boxes' text read through the toolkit's
// accessibility interface equal to the box's own text after every command (packed short lines,
// the reminder, a long line broken softly), with lines, caret, selection and words counted in
// it; a description for every control and distinct names; the window a frame with the labdesk
// icon; Enter and Space press a focused button; the shortcuts press theirs and change no caption.
// What a plain text box, button or picture tells a reader, the boxes, buttons and picture boxes
// tell as well: the text's font and colours, the buttons' keys, a picture's role.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <map>
#include <set>
#include <string>

#include "boxes/box_accessible.h"
#include "boxes/box_edit.h"
#include "boxes/box_paragraphs.h"
#include "gui/main_window.h"
#include "gui/picture_box_widget.h"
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

// The attributes in a text interface's "name:value;" form.
std::map<std::string, std::string> attributesOf(const QString& text) {
  std::map<std::string, std::string> attributes;
  for (const QString& pair : text.split(u';', Qt::SkipEmptyParts)) {
    const qsizetype colon = pair.indexOf(u':');
    attributes[pair.left(colon).toStdString()] = pair.mid(colon + 1).toStdString();
  }
  return attributes;
}

std::string rgbText(const QColor& color) {
  return QStringLiteral("rgb(%1,%2,%3)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .toStdString();
}

TEST_F(AccessibilityTest, BoxesTellTheTextAttributesOfAPlainTextBox) {
  BoxEdit& edit = window.textEdit(TextBox::question);
  QFont boldItalic = edit.font();
  boldItalic.setBold(true);
  boldItalic.setItalic(true);
  boldItalic.setUnderline(true);
  // Short lines that share a paragraph, a line read right to left, one that a number begins, and
  // a long line broken softly.
  std::u16string text =
      u"Answer: first\r\n\u0645\u0631\u062D\u0628\u0627 world\r\n12 "
      u"\u05E9\u05DC\u05D5\u05DD\r\nshort\r\n\r\nlast\r\n";
  for (int i = 0; i < 700; ++i) text += u"word ";
  for (const QFont& font : {edit.font(), boldItalic}) {
    SCOPED_TRACE(font.toString().toStdString());
    edit.setFont(font);
    platform.setBoxText(TextBox::question, text);
    ASSERT_TRUE(hasSoftBreak(*edit.document()));
    ASSERT_TRUE(hasSharedParagraph(*edit.document()));
    // A plain text box of the face and size that the box draws with, holding the same text.
    const QFontInfo drawn(edit.font());
    QFont face(drawn.family());
    face.setPointSizeF(drawn.pointSizeF());
    face.setWeight(static_cast<QFont::Weight>(drawn.weight()));
    face.setStyle(drawn.style());
    face.setUnderline(drawn.underline());
    QPlainTextEdit plain;
    plain.setFont(face);
    plain.setPlainText(expectedText(TextBox::question));
    QAccessibleTextInterface& reader = textInterfaceOf(edit);
    QAccessibleTextInterface& plainReader = textInterfaceOf(plain);
    ASSERT_EQ(reader.characterCount(), plainReader.characterCount());

    const int length = reader.characterCount();
    for (int offset = -2; offset <= length; ++offset) {
      int start = -9;
      int end = -9;
      const QString told = reader.attributes(offset, &start, &end);
      int plainStart = -9;
      int plainEnd = -9;
      const auto expected = attributesOf(plainReader.attributes(offset, &plainStart, &plainEnd));
      auto got = attributesOf(told);
      ASSERT_FALSE(expected.empty()) << offset;
      // The box's own colours, which the plain box leaves to its palette.
      EXPECT_EQ(got["color"], rgbText(edit.palette().color(QPalette::Text))) << offset;
      EXPECT_EQ(got["background-color"], rgbText(edit.palette().color(QPalette::Base))) << offset;
      got.erase("color");
      got.erase("background-color");
      ASSERT_EQ(got, expected) << "at offset " << offset;
      // The run holds the offset, and its ends read the same.
      if (offset < 0) continue;
      ASSERT_LE(start, offset);
      ASSERT_TRUE(offset < end || (offset == length && end == length)) << offset;
      int runStart = 0;
      int runEnd = 0;
      EXPECT_EQ(reader.attributes(start, &runStart, &runEnd), told) << offset;
      EXPECT_EQ(reader.attributes(std::max(start, end - 1), &runStart, &runEnd), told) << offset;
    }
    int start = 0;
    int end = 0;
    EXPECT_TRUE(reader.attributes(length + 1, &start, &end).isEmpty());
    EXPECT_EQ(std::pair(start, end), std::pair(-1, -1));
  }

  // An empty box still tells the font a reader's next keys come in.
  int start = -9;
  int end = -9;
  const QString full = textInterfaceOf(edit).attributes(0, &start, &end);
  platform.setBoxText(TextBox::question, std::u16string());
  EXPECT_EQ(textInterfaceOf(edit).attributes(0, &start, &end), full);
  EXPECT_EQ(std::pair(start, end), std::pair(0, 0));
}

// Each button's keys as a plain button with that shortcut tells them.
TEST_F(AccessibilityTest, ButtonsTellTheirKeysAsAPlainButtonDoes) {
  for (const ControlSpec& entry : controlTable()) {
    if (entry.kind != ControlKind::commandButton) continue;
    SCOPED_TRACE(std::string(entry.name));
    QAbstractButton& ours = button(entry.name);
    QPushButton plain(ours.text());
    plain.setAccessibleName(ours.accessibleName());
    plain.setShortcut(shortcutOf(entry));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&ours);
    QAccessibleInterface* plainAccessible = QAccessible::queryAccessibleInterface(&plain);
    EXPECT_EQ(accessible->role(), plainAccessible->role());
    EXPECT_EQ(accessible->text(QAccessible::Name), plainAccessible->text(QAccessible::Name));
    EXPECT_EQ(accessible->text(QAccessible::Accelerator),
              plainAccessible->text(QAccessible::Accelerator));
    QAccessibleActionInterface* actions = accessible->actionInterface();
    QAccessibleActionInterface* plainActions = plainAccessible->actionInterface();
    ASSERT_TRUE(actions != nullptr && plainActions != nullptr);
    ASSERT_EQ(actions->actionNames().join(u' ').toStdString(),
              plainActions->actionNames().join(u' ').toStdString());
    for (const QString& action : actions->actionNames()) {
      EXPECT_EQ(actions->keyBindingsForAction(action).join(u' ').toStdString(),
                plainActions->keyBindingsForAction(action).join(u' ').toStdString())
          << action.toStdString();
    }
    if (!entry.shortcut.empty()) {
      EXPECT_EQ(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()).join(u' '),
                shortcutOf(entry).toString());
    }
  }
  // The reader's press is a click.
  platform.setBoxText(TextBox::answer, std::u16string(u"typed"));
  QAbstractButton& clear = button("cmd_clear_answer_box");
  QSignalSpy clicked(&clear, &QAbstractButton::clicked);
  QAccessible::queryAccessibleInterface(&clear)->actionInterface()->doAction(
      QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(clicked.wait(2000));
  EXPECT_EQ(platform.boxText(TextBox::answer).str(), u"");
}

// The picture boxes read as pictures, as a label showing one does, and keep their tab places.
TEST_F(AccessibilityTest, PictureBoxesArePictures) {
  QLabel label;
  QPixmap pixmap(8, 8);
  pixmap.fill(Qt::white);
  label.setPixmap(pixmap);
  const QAccessible::Role picture = QAccessible::queryAccessibleInterface(&label)->role();
  for (const PictureBox which : {PictureBox::picture1, PictureBox::picture2}) {
    PictureBoxWidget& box = window.pictureBox(which);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    EXPECT_EQ(accessible->role(), picture);
    QAccessibleImageInterface* image = accessible->imageInterface();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->imageSize(), box.contentsRect().size());
    EXPECT_EQ(image->imagePosition(), box.mapToGlobal(box.contentsRect().topLeft()));
    EXPECT_EQ(image->imageDescription(), box.accessibleDescription());
    EXPECT_EQ(box.focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(accessible->state().focusable);
  }
}

TEST_F(AccessibilityTest, WindowAndDialogsCarryTheIcon) {
  EXPECT_FALSE(window.windowIcon().pixmap(64).isNull());
  EXPECT_EQ(QApplication::windowIcon().cacheKey(), window.windowIcon().cacheKey());
  // Every size drawn for the desktop's small places, each a picture of its own size.
  const QList<QSize> sizes = window.windowIcon().availableSizes();
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    EXPECT_EQ(window.windowIcon().pixmap(QSize(size, size), 1.0).size(), QSize(size, size)) << size;
  }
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
