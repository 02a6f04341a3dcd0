// The rows the boxes show after edits: every row ends where a plain text box of the same width and
// font ends it, whatever paragraphs the box keeps its text in.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <functional>
#include <string>
#include <vector>

#include "boxes/box_edit.h"
#include "gui_fixture.h"

namespace labdesk::testing {
namespace {

// The rows a box shows, each as the text it holds (a row that continues the line of a paragraph
// before it is still a row of its own), laid out as the editor lays them out.
std::vector<std::string> rowsOf(const QPlainTextEdit& edit) {
  std::vector<std::string> rows;
  const QTextDocument& document = *edit.document();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    document.documentLayout()->blockBoundingRect(block);  // laid out if it was not
    const QTextLayout& layout = *block.layout();
    for (int i = 0; i < layout.lineCount(); ++i) {
      rows.push_back(block.text()
                         .mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength())
                         .toStdString());
    }
  }
  return rows;
}

// Scrolls the box through all it holds a page at a time, painting each page, and back to where
// it was: every row has then been on view.
void viewEveryRow(QPlainTextEdit& edit) {
  QScrollBar& bar = *edit.verticalScrollBar();
  const int kept = bar.value();
  for (int value = 0;; value += std::max(bar.pageStep(), 1)) {
    bar.setValue(std::min(value, bar.maximum()));
    QApplication::processEvents();
    if (value >= bar.maximum()) break;
  }
  bar.setValue(kept);
  QApplication::processEvents();
}

// The box's text as a copy takes it.
QString copiedText(QPlainTextEdit& edit) {
  const QTextCursor kept = edit.textCursor();
  edit.selectAll();
  edit.copy();
  edit.setTextCursor(kept);
  return QGuiApplication::clipboard()->text();
}

class BoxRowsTest : public QtPlatformTest {
 protected:
  BoxRowsTest() {
    window.show();
    QApplication::processEvents();
  }

 public:
  void key(QWidget& edit, int code, const QString& text = {},
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QApplication::sendEvent(&edit, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
    QApplication::sendEvent(&edit, &release);
  }

  void typeText(QWidget& edit, const QString& text) {
    for (const QChar character : text) key(edit, character.unicode(), character);
  }

 protected:
  // A plain text box dressed as `box`: the same font, wrap and width of its rows.
  static void dressAs(QPlainTextEdit& plain, const QPlainTextEdit& box) {
    plain.setFont(box.font());
    plain.setFrameStyle(box.frameStyle());
    plain.setVerticalScrollBarPolicy(box.verticalScrollBarPolicy());
    plain.setHorizontalScrollBarPolicy(box.horizontalScrollBarPolicy());
    plain.setLineWrapMode(box.lineWrapMode());
    plain.setWordWrapMode(box.wordWrapMode());
    plain.resize(box.size());
    plain.show();
    QApplication::processEvents();
  }
};

// A three-row answer and a long report, edited at the start, in the middle and across the soft
// breaks, by keys, a paste, deletions, an undo and a redo: the rows on view are those of a plain
// box, wherever the box is scrolled to.
TEST_F(BoxRowsTest, RowsAfterEditsAreThoseOfAPlainBox) {
  const QString answer = QStringLiteral(
      "The spring stretches 0.6 cm for every 4 cm of water, so length and volume are in "
      "proportion and the graph is a straight line through the origin, as expected.");
  QString report;
  for (int sentence = 0; report.size() < 3000; ++sentence) {
    report += QStringLiteral("Reading %1 gave a stretch of %2 mm for a load of %3 g. ")
                  .arg(sentence)
                  .arg(sentence * 7 % 23)
                  .arg(sentence * 13 % 97);
  }
  struct Case {
    const char* name;
    QString text;
    // Edits the box, the caret after the text.
    std::function<void(BoxRowsTest&, BoxEdit&)> edit;
  };
  const auto at = [](BoxEdit& edit, int position) {
    QTextCursor cursor(edit.document());
    cursor.setPosition(position);
    edit.setTextCursor(cursor);
  };
  const auto middle = [](BoxEdit& edit) { return edit.document()->characterCount() / 2; };
  const Case cases[] = {
      {"typed at the start", answer,
       [&](BoxRowsTest& test, BoxEdit& edit) {
         at(edit, 0);
         test.typeText(edit, QStringLiteral("Answer: "));
       }},
      {"typed in the middle", answer,
       [&](BoxRowsTest& test, BoxEdit& edit) {
         at(edit, 40);
         test.typeText(edit, QStringLiteral("roughly and quite evenly "));
       }},
      {"typed at the start of a report", report,
       [&](BoxRowsTest& test, BoxEdit& edit) {
         at(edit, 0);
         test.typeText(edit, QStringLiteral("Report: "));
       }},
      {"a word typed wider than a row at the start of a report", report,
       [&](BoxRowsTest& test, BoxEdit& edit) {
         at(edit, 0);
         test.typeText(edit, QString(90, u'x'));
       }},
      {"typed in the middle of a report", report,
       [&](BoxRowsTest& test, BoxEdit& edit) {
         at(edit, middle(edit));
         test.typeText(edit, QStringLiteral("a longer remark "));
       }},
      {"pasted in the middle", report,
       [&](BoxRowsTest&, BoxEdit& edit) {
         at(edit, middle(edit));
         QGuiApplication::clipboard()->setText(answer);
         edit.paste();
       }},
      {"deleted by Backspace", answer,
       [&](BoxRowsTest& test, BoxEdit& edit) {
         at(edit, 70);
         for (int i = 0; i < 12; ++i) test.key(edit, Qt::Key_Backspace);
       }},
      {"deleted across soft breaks", report,
       [&](BoxRowsTest& test, BoxEdit& edit) {
         QTextCursor cursor(edit.document());
         cursor.setPosition(middle(edit) - 300);
         cursor.setPosition(middle(edit) + 5, QTextCursor::KeepAnchor);
         edit.setTextCursor(cursor);
         test.key(edit, Qt::Key_Delete);
       }},
      {"typed, then undone", answer,
       [&](BoxRowsTest& test, BoxEdit& edit) {
         at(edit, 0);
         test.typeText(edit, QStringLiteral("Answer: "));
         test.key(edit, Qt::Key_Z, {}, Qt::ControlModifier);
       }},
      {"typed, undone and redone", report,
       [&](BoxRowsTest& test, BoxEdit& edit) {
         at(edit, 10);
         test.typeText(edit, QStringLiteral("Answer: "));
         test.key(edit, Qt::Key_Z, {}, Qt::ControlModifier);
         test.key(edit, Qt::Key_Z, {}, Qt::ControlModifier | Qt::ShiftModifier);
       }},
  };
  for (const TextBox box : {TextBox::question, TextBox::answer}) {
    BoxEdit& edit = window.textEdit(box);
    QPlainTextEdit plain;
    dressAs(plain, edit);
    ASSERT_EQ(plain.viewport()->width(), edit.viewport()->width());
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(box == TextBox::question ? "question box, " : "answer box, ") +
                   test.name);
      platform.setBoxText(box, u"");
      edit.setFocus();
      typeText(edit, test.text);
      test.edit(*this, edit);
      QApplication::processEvents();
      viewEveryRow(edit);
      const QString text = copiedText(edit);
      plain.setPlainText(text);
      EXPECT_EQ(rowsOf(edit), rowsOf(plain));
      EXPECT_EQ(QString::fromStdU16String(platform.boxText(box).str()),
                QString(text).replace(u'\n', QStringLiteral("\r\n")));
    }
  }
}

// A long line the program shows, put in as it is appended (in pieces broken without laying it
// out), shows the rows of a plain box wherever the box is scrolled to, and no undo step comes of
// aligning them.
TEST_F(BoxRowsTest, RowsOfALongLineShownAreThoseOfAPlainBox) {
  QString line;
  for (int sentence = 0; line.size() < 20000; ++sentence) {
    line += QStringLiteral("Question %1 asks for the stretch at a load of %2 g. ")
                .arg(sentence)
                .arg(sentence * 17 % 89);
  }
  for (const TextBox box : {TextBox::question, TextBox::answer}) {
    SCOPED_TRACE(box == TextBox::question ? "question box" : "answer box");
    BoxEdit& edit = window.textEdit(box);
    QPlainTextEdit plain;
    dressAs(plain, edit);
    platform.setBoxText(box, line.toStdU16String());
    viewEveryRow(edit);
    plain.setPlainText(line);
    EXPECT_EQ(rowsOf(edit), rowsOf(plain));
    EXPECT_EQ(edit.document()->availableUndoSteps(), 0);
    EXPECT_TRUE(platform.boxText(box) == line.toStdU16String());
  }
}

// What the screen shows of a box's rows, as painted so far.
QImage shownRows(const QPlainTextEdit& edit) {
  const QWidget& view = *edit.viewport();
  const QPoint at = view.mapTo(view.window(), QPoint(0, 0));
  return QGuiApplication::primaryScreen()
      ->grabWindow(view.window()->winId(), at.x(), at.y(), view.width(), view.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Keys that push words to the next row move every row after them, and only the rows a key
// changed are painted again: after every key, what the screen shows is what the box paints afresh,
// in a long line and in a short one that grows a row above it.
TEST_F(BoxRowsTest, KeysLeaveNoStaleRowOnScreen) {
  QString line;
  for (int word = 0; line.size() < 6000; word += 7) {
    static const char* const words[] = {"the", "band",  "stretched", "about", "1.2",   "cm",
                                        "for", "every", "4",         "of",    "water", "depth"};
    line += QString::fromLatin1(words[word % 12]) + u' ';
  }
  const QString shortAbove = line.left(250) + QStringLiteral("\r\n") + line;
  for (const TextBox box : {TextBox::question, TextBox::answer}) {
    BoxEdit& edit = window.textEdit(box);
    for (const auto& [text, start] :
         {std::pair{line, 0}, std::pair{line, 3000}, std::pair{shortAbove, 100}}) {
      SCOPED_TRACE(std::string(box == TextBox::question ? "question box" : "answer box") +
                   ", typed at " + std::to_string(start) + " of " + std::to_string(text.size()));
      platform.setBoxText(box, text.toStdU16String());
      QTextCursor cursor(edit.document());
      cursor.setPosition(start);
      edit.setTextCursor(cursor);
      edit.ensureCursorVisible();
      for (int key = 0; key < 40; ++key) {
        edit.setFocus();
        this->key(edit, Qt::Key_X, QStringLiteral("x"));
        // Without the caret, which blinks.
        edit.clearFocus();
        QApplication::processEvents();
        const QImage shown = shownRows(edit);
        const QImage afresh =
            edit.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shown.isNull());
        ASSERT_TRUE(shown == afresh) << "after key " << key;
      }
    }
  }
}

}  // namespace
}  // namespace labdesk::testing
