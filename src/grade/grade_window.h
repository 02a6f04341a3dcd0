// The grading window: one assignment of a course record, answer by answer, by question or by
// student, marked from the keyboard. A mark is saved the moment it is given (Enter, moving on,
// a pause in typing, closing the window) over the version shown, and another grader's change is
// shown and never saved over unasked.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "grade/grading_session.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSettings;

namespace labdesk {
class BoxEdit;
class BoxText;
}  // namespace labdesk

namespace labdesk::grade {

class GradeWindow : public QMainWindow {
  Q_OBJECT

 public:
  struct Options {
    QSettings* settings = nullptr;  // where the last record and assignment are remembered
    std::string grader;             // who marks
    // How long after the last keystroke a mark being typed is saved; 0: only on Enter, moving
    // on and closing.
    int autosaveMs = 2000;
  };
  explicit GradeWindow(Options options, QWidget* parent = nullptr);
  ~GradeWindow() override;

  // Opens a course record (a SQLite file or a PostgreSQL URI) and its first assignment (the
  // last one marked in it, when it has that one); a record that cannot be opened is told in a
  // message. True when it was opened.
  bool openRecord(const QString& target);
  // The record remembered from the last time, if any.
  QString lastRecord() const;
  void chooseAssignment(const QString& number);
  void setOrder(Order order);
  void setOnlyUnmarked(bool only);

  // What the keys do, for the keys and the tests alike. Each saves the mark being typed first
  // and stays where it is when that cannot be done.
  bool nextAnswer();
  bool previousAnswer();
  bool saveAndNext();
  bool nextGroup();  // the next question (by question) or student (by student)
  bool previousGroup();
  bool findStudent(const QString& typed);
  // Adds the bank's comment number `number` (from 1) to the comment.
  void useBankComment(int number);
  bool keepCommentInBank();
  // Undoes what was typed since the mark was shown or saved.
  void undoEdit();

  GradingSession* session() const { return session_.get(); }
  std::optional<Place> place() const { return place_; }
  Order order() const { return order_; }
  QString progressText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Commit { done, refused, kept };
  void buildWidgets();
  void buildMenus();
  void openRecordFile();
  void openRecordUri();
  void showAssignments();
  void showChoices();
  void fillGroups();
  void groupChosen(int index);
  bool moveTo(std::optional<Place> place, const QString& atEnd);
  void showPlace(Place place);
  void showMark();
  void showBank();
  void showProgress();
  void edited();
  Commit commitEdit(bool quiet);
  Commit resolveConflict(const SaveOutcome& theirs, double points, const std::string& comment);
  void autosave();
  void removeBankComment();
  void tellError(const QString& what, const std::exception& failure);
  QString placeName(Place place) const;

  Options options_;
  std::unique_ptr<GradingSession> session_;
  std::optional<Place> place_;
  Order order_ = Order::byQuestion;
  bool onlyUnmarked_ = false;
  bool loading_ = false;  // the fields are being filled, not typed in
  bool dirty_ = false;    // typed in since the mark was shown or saved
  QTimer autosave_;

  QLabel* recordLabel_ = nullptr;
  QComboBox* assignmentBox_ = nullptr;
  QComboBox* orderBox_ = nullptr;
  QComboBox* groupBox_ = nullptr;
  QCheckBox* unmarkedBox_ = nullptr;
  QLineEdit* findField_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  // The question, notes and answer are shown in the student's boxes, read-only: an answer of
  // megabytes on one line is shown in paragraphs of bounded length, as fast as a short one.
  BoxEdit* questionView_ = nullptr;
  BoxText* questionText_ = nullptr;
  BoxEdit* notesView_ = nullptr;
  BoxText* notesText_ = nullptr;
  QLabel* answerHeading_ = nullptr;
  BoxEdit* answerView_ = nullptr;
  BoxText* answerText_ = nullptr;
  QLineEdit* pointsField_ = nullptr;
  QLabel* outOfLabel_ = nullptr;
  QPlainTextEdit* commentField_ = nullptr;
  QListWidget* bankList_ = nullptr;
  QLabel* markLabel_ = nullptr;
  QAction* onlyUnmarkedAction_ = nullptr;
  QAction* byQuestionAction_ = nullptr;
  QAction* byStudentAction_ = nullptr;
};

}  // namespace labdesk::grade
