// The grading window offscreen, on a small class collected by labdesk-course: marking from the
// keyboard with every mark in the record at once, two graders on one record, and a record that
// cannot be opened.
#include "grade/grade_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boxes/box_paragraphs.h"
#include "course/class_files.h"
#include "course/course_program.h"
#include "course/marks.h"
#include "support/gui/dialog_driver.h"

namespace labdesk::grade {
namespace {

using course::Database;
using course::Mark;

// A message box of the window: checked by `check`, then answered by the button named `button`.
testing::DialogDriver::Step answerMessage(QString button,
                                          std::function<void(QMessageBox&)> check = {}) {
  return [button, check](QWidget& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr) << "expected a message box, got " << dialog.metaObject()->className();
    EXPECT_EQ(box->windowTitle().toStdString(), "labdesk grading");
    if (check) check(*box);
    for (QAbstractButton* candidate : box->buttons()) {
      if (candidate->text().remove(QChar('&')) == button) {
        candidate->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << button.toStdString() << " in: " << box->text().toStdString();
  };
}

// Answers the dialogs of one step of a test, in order, failing it on any other.
class Dialogs : public testing::DialogDriver {
 public:
  explicit Dialogs(std::vector<Step> steps)
      : DialogDriver(
            std::move(steps), {}, [](const std::string& what) { ADD_FAILURE() << what; },
            std::chrono::seconds(10)) {}
};

class GradeWindowTest : public ::testing::Test, public testing::CourseProgramTest {
 protected:
  GradeWindowTest() {
    writeFile(at("roster.csv"), "name\r\n\"Lee, Ann\"\r\n\"Chen, Bo\"\r\nCy Diaz\r\n");
    const testing::ProgramRun collected =
        run({"collect", "--db", "course.sqlite", "--roster", "roster.csv", classFiles.folder()});
    EXPECT_EQ(collected.status, 0) << collected.err;
    Database db(record(), Database::Mode::write);
    course::setPointsPossible(db, "001", 0, 5);
    course::addToCommentBank(db, "001", 1, "Show the units.");
  }

  std::string record() const { return at("course.sqlite"); }

  std::unique_ptr<GradeWindow> openWindow(const std::string& grader) {
    settings_.push_back(std::make_unique<QSettings>(QString::fromStdString(at(grader + ".ini")),
                                                    QSettings::IniFormat));
    auto window = std::make_unique<GradeWindow>(
        GradeWindow::Options{settings_.back().get(), grader, /*autosaveMs=*/0});
    window->show();
    EXPECT_TRUE(window->openRecord(QString::fromStdString(record())));
    activate(*window);
    return window;
  }

  static void activate(GradeWindow& window) {
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    QApplication::processEvents();
  }

  static QLineEdit& points(GradeWindow& window) {
    return *window.findChild<QLineEdit*>(QStringLiteral("Points"));
  }
  static QPlainTextEdit& text(GradeWindow& window, const char* name) {
    return *window.findChild<QPlainTextEdit*>(QString::fromLatin1(name));
  }
  // Types into the points field and presses Enter, as a grader does.
  static void givePoints(GradeWindow& window, const QString& typed) {
    QLineEdit& field = points(window);
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, typed);
    QTest::keyClick(&field, Qt::Key_Return);
  }

  std::optional<Mark> markOf(int question, const std::string& student) {
    Database db(record(), Database::Mode::readOnly);
    return course::loadMark(db, {"001", question, student});
  }

  testing::ClassFiles classFiles;
  std::vector<std::unique_ptr<QSettings>> settings_;
};

TEST_F(GradeWindowTest, AMarkGivenByKeysIsInTheRecordAtOnce) {
  const std::unique_ptr<GradeWindow> window = openWindow("ann");
  GradingSession& session = *window->session();
  ASSERT_EQ(session.students().size(), 3u);
  EXPECT_EQ(window->place(), (Place{0, 0}));
  EXPECT_EQ(window->progressText().toStdString(), "0 of 15 marked (this question: 0 of 3)");

  // Ann answered question 1 on two days: both are shown, newest first, as typed.
  const QString answer = text(*window, "Answer").toPlainText();
  const qsizetype newest = answer.indexOf(QStringLiteral("About 1.2 cm per 4 cm, measured twice."));
  const qsizetype older = answer.indexOf(QStringLiteral("Depth vs. length \u2013 almost"));
  EXPECT_TRUE(newest >= 0 && older > newest) << answer.toStdString();
  EXPECT_NE(answer.indexOf(QStringLiteral("[answer 2 of 2, 2026-12-08 09:31:10]")), -1);
  EXPECT_TRUE(text(*window, "Question text").toPlainText().startsWith(QStringLiteral("Plug the")));

  // A number and Enter: saved, and on to Bo.
  givePoints(*window, QStringLiteral("4"));
  std::optional<Mark> ann = markOf(1, "Ann Lee");
  ASSERT_TRUE(ann.has_value());
  EXPECT_EQ(ann->points, 4);
  EXPECT_EQ(ann->markedBy, "ann");
  EXPECT_EQ(window->place(), (Place{0, 1}));
  EXPECT_EQ(text(*window, "Answer").toPlainText().toStdString(), "9.5 cm");

  // Alt+1 gives the bank's first comment; a decimal comma is a decimal point.
  QTest::keyClick(&points(*window), Qt::Key_1, Qt::AltModifier);
  EXPECT_EQ(text(*window, "Comment").toPlainText().toStdString(), "Show the units.");
  givePoints(*window, QStringLiteral("3,5"));
  std::optional<Mark> bo = markOf(1, "Bo Chen");
  ASSERT_TRUE(bo.has_value());
  EXPECT_EQ(bo->points, 3.5);
  EXPECT_EQ(bo->comment, "Show the units.");

  // Cy handed in nothing, and is marked all the same; then question 2 follows.
  EXPECT_EQ(window->place(), (Place{0, 2}));
  givePoints(*window, QStringLiteral("0"));
  EXPECT_EQ(window->place(), (Place{1, 0}));

  // Back to Bo with PgUp twice; a comment typed and left with PgDown is saved on leaving.
  QTest::keyClick(&points(*window), Qt::Key_PageUp);
  QTest::keyClick(&points(*window), Qt::Key_PageUp);
  EXPECT_EQ(window->place(), (Place{0, 1}));
  EXPECT_EQ(points(*window).text().toStdString(), "3.5");
  QPlainTextEdit& comment = text(*window, "Comment");
  comment.setFocus();
  comment.moveCursor(QTextCursor::End);
  QTest::keyClicks(&comment, QStringLiteral(" Good."));
  QTest::keyClick(&comment, Qt::Key_PageDown);
  EXPECT_EQ(window->place(), (Place{0, 2}));
  EXPECT_EQ(markOf(1, "Bo Chen")->comment, "Show the units. Good.");
  EXPECT_EQ(markOf(1, "Bo Chen")->version, 2);

  // Points above what the question is out of are not saved, and the window stays.
  givePoints(*window, QStringLiteral("7"));
  EXPECT_EQ(window->place(), (Place{0, 2}));
  EXPECT_EQ(markOf(1, "Cy Diaz")->points, 0);
  QTest::keyClick(&points(*window), Qt::Key_Escape);
  EXPECT_EQ(points(*window).text().toStdString(), "0");

  // Only those not yet marked: from question 1 on to question 2's first.
  QTest::keyClick(&points(*window), Qt::Key_U, Qt::ControlModifier);
  QTest::keyClick(&points(*window), Qt::Key_PageDown);
  EXPECT_EQ(window->place(), (Place{1, 0}));
  EXPECT_EQ(window->progressText().toStdString(), "3 of 15 marked (this question: 0 of 3)");

  // A comment kept in the bank with Ctrl+K is the next key's.
  comment.setPlainText(QStringLiteral("Label your axes."));
  QTest::keyClick(&points(*window), Qt::Key_K, Qt::ControlModifier);
  Database db(record(), Database::Mode::readOnly);
  EXPECT_EQ(course::loadCommentBank(db, "001", 2), std::vector<std::string>{"Label your axes."});
  EXPECT_EQ(window->findChild<QListWidget*>()->item(0)->text().toStdString(),
            "Alt+1: Label your axes.");
}

TEST_F(GradeWindowTest, ClosingTheWindowKeepsTheMarkBeingTyped) {
  std::unique_ptr<GradeWindow> window = openWindow("ann");
  // A comment without points cannot be saved: the grader is asked, and may go back to it.
  text(*window, "Comment").setPlainText(QStringLiteral("Where are the units?"));
  {
    Dialogs dialogs({answerMessage(QStringLiteral("Go back to it"), [](QMessageBox& box) {
      EXPECT_EQ(box.text().toStdString(),
                "The mark you are giving Ann Lee (AL), question 1 is not saved.");
    })});
    EXPECT_FALSE(window->close());
  }
  EXPECT_TRUE(window->isVisible());
  // With the points typed, closing saves it.
  points(*window).clear();
  QTest::keyClicks(&points(*window), QStringLiteral("2.5"));
  EXPECT_TRUE(window->close());
  std::optional<Mark> saved = markOf(1, "Ann Lee");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->points, 2.5);
  EXPECT_EQ(saved->comment, "Where are the units?");

  // The next window opens the record remembered, at the same assignment.
  QSettings& remembered = *settings_.back();
  EXPECT_EQ(remembered.value(QStringLiteral("record")).toString().toStdString(), record());
}

TEST_F(GradeWindowTest, ASecondGraderIsShownTheFirstsMarkAndChoosesWhichStays) {
  const std::unique_ptr<GradeWindow> ann = openWindow("ann");
  const std::unique_ptr<GradeWindow> tim = openWindow("tim");

  struct Way {
    const char* button;
    double kept;
    const char* keptBy;
    std::int64_t version;
    Place annIsAt;  // where Ann's window is after the choice
  };
  // Tim saves first each time; Ann, who saw the older mark, chooses.
  const Way ways[] = {{"Keep theirs", 3, "tim", 1, {0, 0}},
                      {"Replace with mine", 4, "ann", 3, {0, 1}}};
  double timsPoints = 3;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.button);
    activate(*tim);
    givePoints(*tim, QString::number(timsPoints));
    activate(*tim);
    QTest::keyClick(&points(*tim), Qt::Key_PageUp);
    activate(*ann);
    std::string told;
    {
      Dialogs dialogs({answerMessage(QString::fromLatin1(way.button), [&](QMessageBox& box) {
        told = box.text().toStdString() + "\n" + box.informativeText().toStdString();
      })});
      givePoints(*ann, QStringLiteral("4"));
    }
    EXPECT_NE(told.find("tim changed the mark for Ann Lee (AL), question 1 since it was shown."),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("Their mark: " + course::pointsText(timsPoints) +
                        " points, \u201c\u201d, by tim at "),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("Yours: 4 points"), std::string::npos) << told;
    const std::optional<Mark> stays = markOf(1, "Ann Lee");
    ASSERT_TRUE(stays.has_value());
    EXPECT_EQ(stays->points, way.kept);
    EXPECT_EQ(stays->markedBy, way.keptBy);
    EXPECT_EQ(stays->version, way.version);
    EXPECT_EQ(ann->place(), way.annIsAt);
    if (way.annIsAt == Place{0, 0}) {
      // Kept: Ann's window shows Tim's mark as it is now.
      EXPECT_EQ(points(*ann).text().toStdString(), course::pointsText(timsPoints));
    }
    timsPoints = 5;
  }
}

TEST_F(GradeWindowTest, ARecordThatCannotBeOpenedIsToldAndNothingElseChanges) {
  writeFile(at("notes.txt"), "not a course record\n");
  std::filesystem::create_directories(at("folder"));
  struct Case {
    std::string target;
    std::string why;
  };
  const Case cases[] = {
      {at("missing.sqlite"), "no course database " + at("missing.sqlite")},
      {at("notes.txt"), "file is not a database"},
      {at("folder"), "cannot open the course database"},
  };
  const std::unique_ptr<GradeWindow> window = openWindow("ann");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string told;
    {
      Dialogs dialogs({answerMessage(QStringLiteral("OK"), [&](QMessageBox& box) {
        told = box.text().toStdString() + "\n" + box.informativeText().toStdString();
      })});
      EXPECT_FALSE(window->openRecord(QString::fromStdString(c.target)));
    }
    EXPECT_NE(told.find("The course record " + c.target + " could not be opened."),
              std::string::npos)
        << told;
    EXPECT_NE(told.find(c.why), std::string::npos) << told;
    // The record open before stays open, where it was.
    EXPECT_EQ(window->session()->recordName(), record());
    EXPECT_EQ(window->place(), (Place{0, 0}));
  }
}

TEST_F(GradeWindowTest, AStoreFailureIsToldAndTheMarkStaysInTheWindow) {
  const std::unique_ptr<GradeWindow> window = openWindow("ann");
  {
    Database other(record(), Database::Mode::write);
    other.exec("ALTER TABLE marks RENAME TO marks_elsewhere");
  }
  std::string told;
  {
    Dialogs dialogs({answerMessage(QStringLiteral("OK"), [&](QMessageBox& box) {
      told = box.text().toStdString() + "\n" + box.informativeText().toStdString();
    })});
    givePoints(*window, QStringLiteral("4"));
  }
  EXPECT_NE(told.find("The mark for Ann Lee (AL), question 1 could not be saved; it is still in "
                      "the window.\n"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("no such table: marks"), std::string::npos) << told;
  EXPECT_EQ(window->place(), (Place{0, 0}));
  EXPECT_EQ(points(*window).text().toStdString(), "4");

  // Once the record is whole again, the same Enter saves it.
  {
    Database other(record(), Database::Mode::write);
    other.exec("ALTER TABLE marks_elsewhere RENAME TO marks");
  }
  QTest::keyClick(&points(*window), Qt::Key_Return);
  EXPECT_EQ(window->place(), (Place{0, 1}));
  ASSERT_TRUE(markOf(1, "Ann Lee").has_value());
}

TEST_F(GradeWindowTest, EveryControlIsNamedForAScreenReaderAndTheAnswerIsReadAsText) {
  {
    // Ann's newest answer to question 1 looks like markup.
    Database db(record(), Database::Mode::write);
    db.exec(
        "INSERT INTO entries (identity, name, initials, assignment, question_text, kind, date, "
        "time, text, file_id, line) SELECT x'ff', name, initials, assignment, question_text, "
        "kind, '2026-12-09', '10:00:00', '<b>not bold</b> &amp;' || char(10) || '  two  spaces', "
        "file_id, 999 FROM entries WHERE name = 'Ann Lee' AND time = '14:10:05'");
  }
  const std::unique_ptr<GradeWindow> window = openWindow("ann");
  std::size_t controls = 0;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(window.get()) || !(widget->focusPolicy() & Qt::TabFocus)) continue;
    ++controls;
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(reader, nullptr) << widget->metaObject()->className();
    EXPECT_FALSE(reader->text(QAccessible::Name).isEmpty())
        << widget->metaObject()->className() << " " << widget->objectName().toStdString();
  }
  EXPECT_GE(controls, 9u);
  // The answer as typed, markup and all, is what is shown and read: never rendered.
  QPlainTextEdit& answer = text(*window, "Answer");
  EXPECT_TRUE(answer.toPlainText().startsWith(
      QStringLiteral("[answer 3 of 3, 2026-12-09 10:00:00]\n<b>not bold</b> &amp;\n  two  "
                     "spaces\n\n[answer 2 of 3")))
      << answer.toPlainText().toStdString();
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&answer);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(reader->textInterface(), nullptr);
  const QString shown = answer.toPlainText();
  EXPECT_EQ(reader->textInterface()->text(0, reader->textInterface()->characterCount()), shown);
}

TEST_F(GradeWindowTest, ByStudentTheQuestionsOfOneStudentFollowAndAStudentIsFound) {
  const std::unique_ptr<GradeWindow> window = openWindow("ann");
  QTest::keyClick(&points(*window), Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(window->order(), Order::byStudent);
  window->findStudent(QStringLiteral("bo"));
  EXPECT_EQ(window->place(), (Place{0, 1}));
  QTest::keyClick(&points(*window), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(window->place(), (Place{1, 1}));
  EXPECT_EQ(text(*window, "Answer").toPlainText().toStdString(), "14.3 cm");
  EXPECT_EQ(text(*window, "Student's notes").toPlainText().toStdString(), "Band was new.");
  EXPECT_EQ(window->progressText().toStdString(), "0 of 15 marked (this student: 0 of 5)");
  // Ctrl+PgDown: the next student's first question.
  QTest::keyClick(&points(*window), Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(window->place(), (Place{0, 2}));
}

// The rows a box shows on view, each by where it begins in the text a reader takes in (soft
// breaks are none of it) and what it holds.
std::map<int, QString> rowsOnView(const QPlainTextEdit& edit) {
  const QTextDocument& document = *edit.document();
  const int from = edit.cursorForPosition(QPoint(0, 0)).position();
  const int to = edit.cursorForPosition(QPoint(edit.viewport()->width(), edit.viewport()->height()))
                     .position();
  std::map<int, QString> rows;
  for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    const QTextLayout& layout = *block.layout();
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine row = layout.lineAt(i);
      const int position = block.position() + row.textStart();
      if (position < from || position > to) continue;
      rows[readerOffsetOf(document, position)] =
          block.text().mid(row.textStart(), row.textLength());
    }
  }
  return rows;
}

// An answer of megabytes without a line break (a pasted report) is shown and read exactly as
// handed in, and wherever the grader scrolls, its rows end where a plain box of the same width
// and font ends them.
TEST_F(GradeWindowTest, AnAnswerOfMegabytesOnOneLineIsShownAsHandedInInAPlainBoxsRows) {
  std::string handedIn;
  for (int sentence = 0; handedIn.size() < 3'000'000; ++sentence) {
    handedIn += "Reading " + std::to_string(sentence) + " gave " +
                std::to_string(sentence * 7 % 23) +
                " mm \u2013 a stretchedbandofrubberwithoutspaces" +
                std::string(static_cast<std::size_t>(sentence % 5), ' ');
  }
  {
    Database db(record(), Database::Mode::write);
    course::Statement update(db, "UPDATE entries SET text = ?1 WHERE text = '9.5 cm'");
    update.bind(1, handedIn);
    update.step();
  }
  const std::unique_ptr<GradeWindow> window = openWindow("ann");
  ASSERT_TRUE(window->nextAnswer());
  ASSERT_EQ(window->place(), (Place{0, 1}));
  QPlainTextEdit& answer = text(*window, "Answer");
  const QString expected = QString::fromStdString(handedIn);

  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&answer);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(reader->textInterface(), nullptr);
  EXPECT_TRUE(reader->textInterface()->text(0, reader->textInterface()->characterCount()) ==
              expected);
  answer.selectAll();
  answer.copy();
  EXPECT_TRUE(QGuiApplication::clipboard()->text() == expected);

  QPlainTextEdit plain;
  plain.setFont(answer.font());
  plain.setFrameStyle(answer.frameStyle());
  plain.setLineWrapMode(answer.lineWrapMode());
  plain.setWordWrapMode(answer.wordWrapMode());
  plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  plain.resize(answer.size());
  plain.setPlainText(expected);
  plain.show();
  QApplication::processEvents();
  ASSERT_EQ(plain.viewport()->width(), answer.viewport()->width());
  const QTextLayout& plainRows = *plain.document()->begin().layout();
  std::map<int, QString> plainRowAt;
  for (int i = 0; i < plainRows.lineCount(); ++i) {
    const QTextLine row = plainRows.lineAt(i);
    plainRowAt[row.textStart()] = expected.mid(row.textStart(), row.textLength());
  }
  QScrollBar& bar = *answer.verticalScrollBar();
  for (const int part : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(part);
    bar.setValue(static_cast<int>(static_cast<long long>(bar.maximum()) * part / 4));
    QApplication::processEvents();
    const std::map<int, QString> rows = rowsOnView(answer);
    EXPECT_GT(rows.size(), 5u);
    for (const auto& [offset, row] : rows) {
      ASSERT_TRUE(plainRowAt.contains(offset)) << "a row begins at " << offset;
      ASSERT_EQ(plainRowAt[offset].toStdString(), row.toStdString()) << "at " << offset;
    }
  }
}

}  // namespace
}  // namespace labdesk::grade
