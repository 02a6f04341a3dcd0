// The grading window's widgets and keys; what they show and save is GradingSession's.
#include "grade/grade_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <exception>
#include <string_view>

#include "boxes/box_accessible.h"
#include "boxes/box_edit.h"
#include "boxes/box_text.h"
#include "runtime/text.h"

namespace labdesk::grade {
namespace {

const QString kTitle = QStringLiteral("labdesk grading");
// Sets how many bank comments get a key: showBank labels only the first nine rows with Alt keys,
// and buildMenus makes one menu action per key. A bank can hold more comments; those past the
// ninth are reached only from the list.
constexpr int kBankKeys = 9;  // Alt+1 to Alt+9

// The length is passed along with the bytes, so the whole std::string is converted, including any
// NUL bytes inside it.
QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString points(double value) {
  return fromUtf8(course::pointsText(value));
}

// "4 points, "Show the units.", by ann at 2026-12-13 11:43:07"
QString markDescription(const course::Mark& mark) {
  // The time in markedAt is labelled UTC here, as in showMark's and commitEdit's labels. Text and
  // numbers are filled in by arg(), so a '%' inside a comment is not read as a placeholder.
  return QStringLiteral("%1 points, \u201c%2\u201d, by %3 at %4 UTC")
      .arg(points(mark.points), fromUtf8(mark.comment), fromUtf8(mark.markedBy),
           fromUtf8(mark.markedAt));
}

// Puts `utf8` (line breaks as LF) after `text` with the line breaks a box's text has, CR LF. A
// line of ASCII alone goes in as the one-byte characters it is, which the box widens once as the
// editor takes them: a paste of megabytes is neither decoded nor widened here.
void appendAsBoxText(SharedText& text, std::string_view utf8) {
  // Each pass takes one LF-ended piece. The piece after the last LF ends the loop and gets no CR
  // LF of its own, so "a\nb" gives "a", CR LF, "b", and "a\n" gives "a", CR LF and an empty tail.
  for (;;) {
    const std::size_t lineEnd = utf8.find('\n');
    const std::string_view line = utf8.substr(0, lineEnd);
    if (endOfAscii(line, 0) == line.size()) {
      text.appendOneByteCharacters(line);
    } else {
      // A line with a byte outside ASCII is decoded from UTF-8 through QString, and its UTF-16
      // code units are appended as they are.
      const QString decoded = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
      text += std::u16string_view(reinterpret_cast<const char16_t*>(decoded.utf16()),
                                  static_cast<std::size_t>(decoded.size()));
    }
    // With no LF left, substr(0, npos) took the whole rest, so this was the last line.
    if (lineEnd == std::string_view::npos) return;
    text += u"\r\n";
    // Drops the line and its LF, so the next pass starts on the following line.
    utf8.remove_prefix(lineEnd + 1);
  }
}

SharedText boxText(const std::string& utf8) {
  SharedText text;
  appendAsBoxText(text, utf8);
  return text;
}

// The blocks of one cell as one plain text, newest first; one block is its text alone.
SharedText blocksText(const std::vector<Block>& blocks, const QString& kind) {
  // A lone block gets no heading, only its text.
  if (blocks.size() == 1) return boxText(blocks.front().text);
  SharedText text;
  // Headings count down from the first block, so the newest carries the highest number. For three
  // answers, i = 0 gives "[answer 3 of 3, <when>]" and i = 2 gives "[answer 1 of 3, <when>]".
  // Blocks are kept apart by one empty line (two CR LF).
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) text += u"\r\n\r\n";
    const QString heading = QStringLiteral("[%1 %2 of %3, %4]\r\n")
                                .arg(kind)
                                .arg(blocks.size() - i)
                                .arg(blocks.size())
                                .arg(fromUtf8(blocks[i].when));
    // The heading already ends in CR LF, so the block's text starts on a line of its own.
    text += heading.toStdU16String();
    appendAsBoxText(text, blocks[i].text);
  }
  return text;
}

// The one name serves as both the accessible name and the object name of the view.
BoxEdit* readOnlyText(const QString& name, QWidget* parent) {
  auto* view = new BoxEdit(parent);
  view->setReadOnly(true);
  // Read-only, it still takes the keyboard focus and a caret, so the text can be read line by
  // line and selected.
  view->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  view->setAccessibleName(name);
  view->setObjectName(name);
  return view;
}

QLabel* labelFor(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Setting the buddy makes the label's '&' mnemonic move the focus to that widget. For example,
  // "&Points" gives Alt+P to the points field.
  label->setBuddy(buddy);
  return label;
}

bool isMoveKey(const QKeyEvent& key) {
  // The keypad flag is masked off, so the keypad's PageDown and arrows count the same as the main
  // keys.
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  switch (key.key()) {
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
      // Plain and Ctrl PageUp/PageDown are the Go menu's next/previous answer and next/previous
      // group keys.
      return mods == Qt::NoModifier || mods == Qt::ControlModifier;
    case Qt::Key_Down:
    case Qt::Key_Up:
      // Up and Down count only with Ctrl, so plain arrows still move the caret inside the comment.
      return mods == Qt::ControlModifier;
    default:
      return false;
  }
}

}  // namespace

GradeWindow::GradeWindow(Options options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
  setWindowTitle(kTitle);
  setAccessibleName(kTitle);
  // A screen reader reads the boxes' own text, not the paragraphs they keep it in.
  installBoxAccessibility();
  // Single-shot: edited() restarts the timer at each change, so a save comes autosaveMs after the
  // last keystroke, not at a fixed rhythm.
  autosave_.setSingleShot(true);
  connect(&autosave_, &QTimer::timeout, this, &GradeWindow::autosave);
  buildWidgets();
  buildMenus();
  statusBar()->showMessage(QStringLiteral("Open a course record (Ctrl+O)"));
}

GradeWindow::~GradeWindow() = default;

void GradeWindow::buildWidgets() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  // The window is a top row of choices, then a row naming the record and the progress, then a
  // three-pane splitter: question and notes, the answer, and the mark fields with the comment
  // bank.
  auto* choices = new QHBoxLayout;
  assignmentBox_ = new QComboBox(central);
  assignmentBox_->setAccessibleName(QStringLiteral("Assignment"));
  orderBox_ = new QComboBox(central);
  orderBox_->addItems({QStringLiteral("By question"), QStringLiteral("By student")});
  orderBox_->setAccessibleName(QStringLiteral("Show answers"));
  groupBox_ = new QComboBox(central);
  groupBox_->setAccessibleName(QStringLiteral("Question"));
  // The question box stays at least 24 characters wide however short or long its items are.
  groupBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  groupBox_->setMinimumContentsLength(24);
  unmarkedBox_ = new QCheckBox(QStringLiteral("Only &not yet marked"), central);
  unmarkedBox_->setAccessibleName(QStringLiteral("Only not yet marked"));
  findField_ = new QLineEdit(central);
  findField_->setPlaceholderText(QStringLiteral("Find student (Ctrl+F)"));
  findField_->setAccessibleName(QStringLiteral("Find student"));
  findField_->setClearButtonEnabled(true);
  choices->addWidget(labelFor(QStringLiteral("&Assignment"), assignmentBox_, central));
  choices->addWidget(assignmentBox_);
  choices->addWidget(labelFor(QStringLiteral("S&how"), orderBox_, central));
  choices->addWidget(orderBox_);
  choices->addWidget(groupBox_, 1);
  choices->addWidget(unmarkedBox_);
  choices->addWidget(findField_);
  layout->addLayout(choices);

  auto* about = new QHBoxLayout;
  recordLabel_ = new QLabel(QStringLiteral("No course record open"), central);
  recordLabel_->setAccessibleName(QStringLiteral("Course record"));
  recordLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  progressLabel_ = new QLabel(central);
  progressLabel_->setAccessibleName(QStringLiteral("Progress"));
  about->addWidget(recordLabel_, 1);
  about->addWidget(progressLabel_);
  layout->addLayout(about);

  auto* splitter = new QSplitter(Qt::Horizontal, central);
  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  questionView_ = readOnlyText(QStringLiteral("Question text"), left);
  // Text reaches each view through its BoxText wrapper (setText in showPlace and showAssignments).
  // The BoxEdit itself is what takes the focus and the accessible name.
  questionText_ = new BoxText(*questionView_);
  notesView_ = readOnlyText(QStringLiteral("Student's notes"), left);
  notesText_ = new BoxText(*notesView_);
  leftLayout->addWidget(labelFor(QStringLiteral("Question"), questionView_, left));
  leftLayout->addWidget(questionView_, 2);
  leftLayout->addWidget(labelFor(QStringLiteral("Student's notes"), notesView_, left));
  leftLayout->addWidget(notesView_, 1);

  auto* middle = new QWidget(splitter);
  auto* middleLayout = new QVBoxLayout(middle);
  middleLayout->setContentsMargins(0, 0, 0, 0);
  answerView_ = readOnlyText(QStringLiteral("Answer"), middle);
  answerText_ = new BoxText(*answerView_);
  // The answer heading has no text until showPlace sets it to whose answer is shown. It doubles as
  // the answer view's buddy label.
  answerHeading_ = labelFor(QString(), answerView_, middle);
  answerHeading_->setWordWrap(true);
  answerHeading_->setAccessibleName(QStringLiteral("Whose answer"));
  middleLayout->addWidget(answerHeading_);
  middleLayout->addWidget(answerView_, 1);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  pointsField_ = new QLineEdit(right);
  pointsField_->setAccessibleName(QStringLiteral("Points"));
  pointsField_->setObjectName(QStringLiteral("Points"));
  outOfLabel_ = new QLabel(right);
  outOfLabel_->setAccessibleName(QStringLiteral("Out of"));
  commentField_ = new QPlainTextEdit(right);
  commentField_->setAccessibleName(QStringLiteral("Comment"));
  commentField_->setObjectName(QStringLiteral("Comment"));
  // Tab leaves the comment for the next field instead of typing a tab character.
  commentField_->setTabChangesFocus(true);
  // Through this filter, Enter in the comment saves and moves on, and the move keys reach the
  // window's shortcuts (see eventFilter).
  commentField_->installEventFilter(this);
  bankList_ = new QListWidget(right);
  bankList_->setAccessibleName(QStringLiteral("Reusable comments"));
  // Through this filter, Delete in the bank list removes the chosen comment.
  bankList_->installEventFilter(this);
  markLabel_ = new QLabel(right);
  markLabel_->setAccessibleName(QStringLiteral("Mark saved"));
  markLabel_->setWordWrap(true);
  auto* keep = new QPushButton(QStringLiteral("&Keep comment"), right);
  keep->setAccessibleName(QStringLiteral("Keep the comment in the bank"));
  keep->setToolTip(QStringLiteral("Keeps the comment in this question's bank (Ctrl+K)"));
  // The button never takes the focus, so clicking it leaves the caret in the comment. Tab skips
  // it; Alt+K and Ctrl+K still reach it.
  keep->setFocusPolicy(Qt::NoFocus);
  auto* pointsRow = new QHBoxLayout;
  pointsRow->addWidget(pointsField_);
  pointsRow->addWidget(outOfLabel_, 1);
  rightLayout->addWidget(labelFor(QStringLiteral("&Points"), pointsField_, right));
  rightLayout->addLayout(pointsRow);
  rightLayout->addWidget(labelFor(QStringLiteral("&Comment"), commentField_, right));
  rightLayout->addWidget(commentField_, 1);
  rightLayout->addWidget(
      labelFor(QStringLiteral("&Reusable comments (Alt+1 to Alt+9)"), bankList_, right));
  rightLayout->addWidget(bankList_, 1);
  rightLayout->addWidget(keep);
  rightLayout->addWidget(markLabel_);
  // Stretch factors of 2, 4 and 2 give the answer pane half of the splitter's width.
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 4);
  splitter->setStretchFactor(2, 2);
  layout->addWidget(splitter, 1);
  setCentralWidget(central);
  resize(1100, 700);

  // activated fires only on the user's choice, not on setCurrentIndex. The window's own index
  // changes in showChoices, chooseAssignment and showPlace therefore never call back into these
  // slots.
  connect(assignmentBox_, &QComboBox::activated, this,
          [this](int index) { chooseAssignment(assignmentBox_->itemData(index).toString()); });
  connect(orderBox_, &QComboBox::activated, this,
          [this](int index) { setOrder(index == 0 ? Order::byQuestion : Order::byStudent); });
  connect(groupBox_, &QComboBox::activated, this, &GradeWindow::groupChosen);
  // toggled also fires when the View menu action toggles the box, so one path keeps the flag, the
  // box and the action in step.
  connect(unmarkedBox_, &QCheckBox::toggled, this, &GradeWindow::setOnlyUnmarked);
  connect(findField_, &QLineEdit::returnPressed, this, [this] { findStudent(findField_->text()); });
  // textEdited ignores the setText calls in showMark, but the comment's textChanged fires on
  // setPlainText too. That is why showMark sets loading_, which edited() checks.
  connect(pointsField_, &QLineEdit::textEdited, this, &GradeWindow::edited);
  connect(pointsField_, &QLineEdit::returnPressed, this, &GradeWindow::saveAndNext);
  connect(commentField_, &QPlainTextEdit::textChanged, this, &GradeWindow::edited);
  connect(keep, &QPushButton::clicked, this, &GradeWindow::keepCommentInBank);
  connect(bankList_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { useBankComment(bankList_->row(item) + 1); });
}

void GradeWindow::buildMenus() {
  const auto add = [this](QMenu* menu, const QString& text, QList<QKeySequence> keys, auto slot) {
    QAction* action = menu->addAction(text);
    action->setShortcuts(keys);
    // With a WindowShortcut context, every key works from any widget in the window, the comment
    // field included.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&Record"));
  add(file, QStringLiteral("&Open course record file..."), {QKeySequence::Open},
      [this] { openRecordFile(); });
  add(file, QStringLiteral("Open &PostgreSQL course record..."),
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)}, [this] { openRecordUri(); });
  file->addSeparator();
  // Closing through close() runs closeEvent, so an unsaved mark is still asked about.
  add(file, QStringLiteral("&Close"), {QKeySequence(Qt::CTRL | Qt::Key_Q)}, [this] { close(); });

  QMenu* go = menuBar()->addMenu(QStringLiteral("&Go"));
  add(go, QStringLiteral("&Next answer"),
      {QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_Down)},
      [this] { nextAnswer(); });
  add(go, QStringLiteral("&Previous answer"),
      {QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::CTRL | Qt::Key_Up)},
      [this] { previousAnswer(); });
  add(go, QStringLiteral("Next &question or student"), {QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
      [this] { nextGroup(); });
  add(go, QStringLiteral("Previous q&uestion or student"),
      {QKeySequence(Qt::CTRL | Qt::Key_PageUp)}, [this] { previousGroup(); });
  add(go, QStringLiteral("&Find student"), {QKeySequence::Find}, [this] {
    findField_->setFocus();
    findField_->selectAll();
  });

  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  auto* orders = new QActionGroup(this);
  // Both order actions are kept as members, so showChoices and setOrder can check the one that
  // matches order_.
  QAction* byQuestion = byQuestionAction_ =
      add(view, QStringLiteral("By &question"), {QKeySequence(Qt::CTRL | Qt::Key_1)},
          [this] { setOrder(Order::byQuestion); });
  QAction* byStudent = byStudentAction_ =
      add(view, QStringLiteral("By &student"), {QKeySequence(Qt::CTRL | Qt::Key_2)},
          [this] { setOrder(Order::byStudent); });
  // In the exclusive QActionGroup, checking one order unchecks the other.
  for (QAction* action : {byQuestion, byStudent}) {
    action->setCheckable(true);
    orders->addAction(action);
  }
  byQuestion->setChecked(true);
  onlyUnmarkedAction_ =
      add(view, QStringLiteral("Only &not yet marked"), {QKeySequence(Qt::CTRL | Qt::Key_U)},
          [this] { unmarkedBox_->toggle(); });
  onlyUnmarkedAction_->setCheckable(true);

  QMenu* marking = menuBar()->addMenu(QStringLiteral("&Mark"));
  // This item has no shortcut; "\tEnter" only shows the key. Enter reaches saveAndNext through the
  // points field's returnPressed and the comment field's event filter.
  add(marking, QStringLiteral("&Save and next\tEnter"), {}, [this] { saveAndNext(); });
  add(marking, QStringLiteral("&Undo the change\tEsc"), {QKeySequence(Qt::Key_Escape)},
      [this] { undoEdit(); });
  add(marking, QStringLiteral("&Keep the comment in the bank"),
      {QKeySequence(Qt::CTRL | Qt::Key_K)}, [this] { keepCommentInBank(); });
  add(marking, QStringLiteral("&Remove the chosen comment from the bank"),
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)}, [this] { removeBankComment(); });
  QMenu* comments = marking->addMenu(QStringLiteral("Reusable &comment"));
  // Qt's digit key codes are consecutive, so Qt::Key_0 + number gives Key_1 to Key_9. For example,
  // number 3 makes Alt+3 call useBankComment(3).
  for (int number = 1; number <= kBankKeys; ++number) {
    add(comments, QStringLiteral("Comment %1").arg(number),
        {QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_0 + number))},
        [this, number] { useBankComment(number); });
  }
}

QString GradeWindow::lastRecord() const {
  // Empty when there are no settings or no record was remembered.
  return options_.settings ? options_.settings->value(QStringLiteral("record")).toString()
                           : QString();
}

void GradeWindow::tellError(const QString& what, const std::exception& failure) {
  QMessageBox box(QMessageBox::Warning, kTitle, what, QMessageBox::Ok, this);
  box.setInformativeText(QString::fromUtf8(failure.what()));
  box.exec();
}

// A typed mark is committed first; if that is refused, the record open before stays. The new
// session is built in a local, so a failed open leaves session_ and place_ as they were.
bool GradeWindow::openRecord(const QString& target) {
  if (commitEdit(false) == Commit::refused) return false;
  std::unique_ptr<GradingSession> opened;
  try {
    opened = std::make_unique<GradingSession>(target.toStdString(), options_.grader);
  } catch (const std::exception& failure) {
    tellError(QStringLiteral("The course record %1 could not be opened.")
                  .arg(fromUtf8(course::targetName(target.toStdString()))),
              failure);
    return false;
  }
  session_ = std::move(opened);
  // Places index into the old session's questions and students, so none carries over.
  place_.reset();
  recordLabel_->setText(QStringLiteral("%1, marking as %2")
                            .arg(fromUtf8(session_->recordName()), fromUtf8(options_.grader)));
  // A password in a URI is never written to the settings file (~/.pgpass is the place for it),
  // and a file is remembered by a name that holds from any folder.
  if (options_.settings) {
    const std::string name = course::targetName(target.toStdString());
    options_.settings->setValue(
        QStringLiteral("record"),
        course::isPostgresTarget(name) ? fromUtf8(name) : QFileInfo(target).absoluteFilePath());
  }
  statusBar()->clearMessage();
  // showAssignments picks an assignment, which fills the groups and moves to the first answer.
  showAssignments();
  return true;
}

void GradeWindow::openRecordFile() {
  const QString chosen =
      QFileDialog::getOpenFileName(this, QStringLiteral("Open a course record"), QString(),
                                   QStringLiteral("Course records (*.sqlite *.db);;All files (*)"));
  // Cancelling the dialog gives an empty name, and nothing is opened.
  if (!chosen.isEmpty()) openRecord(chosen);
}

void GradeWindow::openRecordUri() {
  bool ok = false;
  const QString uri = QInputDialog::getText(
      this, kTitle, QStringLiteral("PostgreSQL course record (postgresql://user@host/database):"),
      QLineEdit::Normal, QStringLiteral("postgresql://"), &ok);
  // Cancel or blank text does nothing; otherwise the trimmed text is the target.
  if (ok && !uri.trimmed().isEmpty()) openRecord(uri.trimmed());
}

void GradeWindow::showAssignments() {
  assignmentBox_->clear();
  const auto assignments = session_->assignments();
  for (const auto& [number, heading] : assignments) {
    // Each item shows the heading; its data is the assignment number, which chooseAssignment and
    // findData use.
    assignmentBox_->addItem(fromUtf8(heading), fromUtf8(number));
  }
  if (assignments.empty()) {
    // Nothing of the record open before stays on screen.
    fillGroups();
    for (BoxText* view : {questionText_, notesText_, answerText_}) view->setText(SharedText());
    // Signals are blocked while the comment is cleared, so edited() is not called for it.
    commentField_->blockSignals(true);
    commentField_->clear();
    commentField_->blockSignals(false);
    answerHeading_->clear();
    pointsField_->clear();
    progressLabel_->clear();
    markLabel_->clear();
    bankList_->clear();
    QMessageBox box(QMessageBox::Information, kTitle,
                    QStringLiteral("%1 holds no answers to numbered questions yet "
                                   "(labdesk-course collect gathers them).")
                        .arg(fromUtf8(session_->recordName())),
                    QMessageBox::Ok, this);
    box.exec();
    return;
  }
  const QString remembered = options_.settings
                                 ? options_.settings->value(QStringLiteral("assignment")).toString()
                                 : QString();
  // findData gives -1 when the remembered number is absent or nothing was remembered. std::max
  // turns that into 0, the first assignment.
  const int index = std::max(assignmentBox_->findData(remembered), 0);
  chooseAssignment(assignmentBox_->itemData(index).toString());
}

// The choices at the top as they are, after one was refused because the mark being typed could
// not be saved.
void GradeWindow::showChoices() {
  if (!session_) return;
  // loading_ keeps groupChosen out while the boxes are set back to the session's assignment, order
  // and group.
  loading_ = true;
  assignmentBox_->setCurrentIndex(
      assignmentBox_->findData(QString::fromStdString(session_->assignment())));
  orderBox_->setCurrentIndex(order_ == Order::byQuestion ? 0 : 1);
  (order_ == Order::byQuestion ? byQuestionAction_ : byStudentAction_)->setChecked(true);
  if (place_) {
    groupBox_->setCurrentIndex(
        static_cast<int>(order_ == Order::byQuestion ? place_->question : place_->student));
  }
  loading_ = false;
}

void GradeWindow::chooseAssignment(const QString& number) {
  if (!session_) return;
  // After a refused commit, the boxes the user just changed are put back to what is still shown.
  if (commitEdit(false) == Commit::refused) return showChoices();
  try {
    // When open gives false, the assignment box, the groups and the answer shown are all left as
    // they were.
    if (!session_->open(number.toStdString())) {
      statusBar()->showMessage(QStringLiteral("No numbered question of assignment %1").arg(number));
      return;
    }
  } catch (const std::exception& failure) {
    tellError(QStringLiteral("Assignment %1 could not be read.").arg(number), failure);
    return;
  }
  // The index is set here because the call may come from showAssignments rather than from the box
  // itself.
  assignmentBox_->setCurrentIndex(assignmentBox_->findData(number));
  if (options_.settings) options_.settings->setValue(QStringLiteral("assignment"), number);
  QStringList students;
  for (const course::StudentView& student : session_->students()) {
    students << fromUtf8(student.label());
  }
  // A new completer is made for each assignment, since its student list depends on the assignment.
  // With MatchContains, any part of a label matches, in any case.
  auto* completer = new QCompleter(students, findField_);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setFilterMode(Qt::MatchContains);
  // setCompleter does not delete the completer it replaces, so the old one is scheduled for
  // deletion here.
  if (QCompleter* old = findField_->completer()) old->deleteLater();
  findField_->setCompleter(completer);
  place_.reset();
  fillGroups();
  // When there is nowhere to go, the status text is chosen by placeCount. A count of 0 means no
  // student to mark; otherwise every answer counts as marked.
  moveTo(session_->first(order_, onlyUnmarked_),
         session_->placeCount() == 0
             ? QStringLiteral("Assignment %1 has no student to mark yet").arg(number)
             : QStringLiteral("Every answer is marked"));
}

void GradeWindow::fillGroups() {
  loading_ = true;
  // Rows are added in the session's question or student order, so a row's index is the place's
  // question or student index. groupChosen and showPlace rely on this.
  groupBox_->clear();
  if (session_ && !session_->assignment().empty()) {
    if (order_ == Order::byQuestion) {
      for (const course::QuestionView& question : session_->questions()) {
        QString shown = fromUtf8(question.shown).simplified();
        // A text longer than 70 characters is cut to 69 plus an ellipsis, 70 in all.
        if (shown.size() > 70) shown = shown.left(69) + QChar(0x2026);
        groupBox_->addItem(
            QStringLiteral("Question %1: %2").arg(fromUtf8(question.label()), shown));
      }
    } else {
      for (const course::StudentView& student : session_->students()) {
        groupBox_->addItem(fromUtf8(student.label()));
      }
    }
  }
  // The box's spoken name follows what its rows list.
  groupBox_->setAccessibleName(order_ == Order::byQuestion ? QStringLiteral("Question")
                                                           : QStringLiteral("Student"));
  loading_ = false;
}

void GradeWindow::groupChosen(int index) {
  // The index is -1 when the box is empty; loading_ is set while the window itself changes the
  // box.
  if (loading_ || !session_ || index < 0) return;
  if (commitEdit(false) == Commit::refused) return showChoices();
  const auto group = static_cast<std::size_t>(index);
  // A Place is {question, student}. By question, the first student of the chosen question is
  // shown; by student, that student's first question.
  Place start = order_ == Order::byQuestion ? Place{group, 0} : Place{0, group};
  std::optional<Place> target = start;
  // When only unmarked answers are wanted and the group's first answer is marked, the next
  // unmarked one is taken, but only if it lies in the chosen group. For example, choosing question
  // 4 with student 0 marked goes to the next unmarked answer of question 4. If that answer is in
  // question 5, or there is none, question 4's first answer is shown.
  if (onlyUnmarked_ && session_->mark(start) != nullptr) {
    target = session_->step(start, order_, 1, true);
    const bool sameGroup = target && (order_ == Order::byQuestion ? target->question == group
                                                                  : target->student == group);
    if (!sameGroup) target = start;
  }
  moveTo(target, QString());
}

void GradeWindow::setOrder(Order order) {
  if (order == order_) return;
  if (commitEdit(false) == Commit::refused) return showChoices();
  // The place shown stays the same; only the group list and the stepping order change.
  order_ = order;
  orderBox_->setCurrentIndex(order == Order::byQuestion ? 0 : 1);
  (order == Order::byQuestion ? byQuestionAction_ : byStudentAction_)->setChecked(true);
  fillGroups();
  // showPlace selects the place's row in the refilled box and reads the mark again.
  if (place_) showPlace(*place_);
}

void GradeWindow::setOnlyUnmarked(bool only) {
  onlyUnmarked_ = only;
  // This check matters only when the call does not come from the box's own toggled signal. Moving
  // is left to the next step.
  if (unmarkedBox_->isChecked() != only) unmarkedBox_->setChecked(only);
  onlyUnmarkedAction_->setChecked(only);
  statusBar()->showMessage(only ? QStringLiteral("Moving through the answers not yet marked")
                                : QStringLiteral("Moving through every answer"));
}

// Returns whether the view moved; an empty atEnd means the view stays put without a message.
bool GradeWindow::moveTo(std::optional<Place> target, const QString& atEnd) {
  if (!target) {
    if (!atEnd.isEmpty()) statusBar()->showMessage(atEnd);
    return false;
  }
  showPlace(*target);
  return true;
}

// The place's indexes are used without checks, so place must lie within the session's students and
// questions.
QString GradeWindow::placeName(Place place) const {
  return QStringLiteral("%1, question %2")
      .arg(fromUtf8(session_->students()[place.student].label()),
           fromUtf8(session_->questions()[place.question].label()));
}

void GradeWindow::showPlace(Place place) {
  // place_ is set before the refresh, so showMark, showBank and showProgress see the new place
  // even when the refresh fails.
  place_ = place;
  try {
    session_->refresh(place);  // another grader may have marked it meanwhile
  } catch (const std::exception& failure) {
    // A failed refresh is only reported; the place is shown from what the session already holds.
    statusBar()->showMessage(QStringLiteral("The mark could not be read again: %1")
                                 .arg(QString::fromUtf8(failure.what())));
  }
  const course::QuestionView& question = session_->questions()[place.question];
  const Cell& cell = session_->cell(place);
  questionText_->setText(boxText(question.shown));
  notesText_->setText(cell.notes.empty() ? SharedText()
                                         : blocksText(cell.notes, QStringLiteral("note")));
  QString heading = placeName(place);
  const course::StudentView& student = session_->students()[place.student];
  if (cell.responses.empty()) {
    // handedIn tells an empty cell of a student who handed something in from one of a student who
    // handed in nothing.
    heading += student.handedIn ? QStringLiteral(": no answer to this question")
                                : QStringLiteral(": handed in nothing");
  } else if (cell.responses.size() == 1) {
    heading += QStringLiteral(", answered %1").arg(fromUtf8(cell.responses.front().when));
  } else {
    heading += QStringLiteral(": answered %1 times, newest first").arg(cell.responses.size());
  }
  answerHeading_->setText(heading);
  answerText_->setText(blocksText(cell.responses, QStringLiteral("answer")));
  answerView_->setAccessibleDescription(heading);
  // loading_ keeps groupChosen from acting on the window's own change of the selected row.
  loading_ = true;
  groupBox_->setCurrentIndex(
      static_cast<int>(order_ == Order::byQuestion ? place.question : place.student));
  loading_ = false;
  showMark();
  showBank();
  showProgress();
  // The points are selected, so the first keystroke replaces them.
  pointsField_->setFocus();
  pointsField_->selectAll();
}

void GradeWindow::showMark() {
  const course::Mark* mark = session_->mark(*place_);
  const std::optional<double> outOf = session_->outOf(place_->question);
  // loading_ makes the comment's textChanged from setPlainText leave dirty_ alone. dirty_ is
  // cleared and the timer stopped afterwards, since the fields now hold the stored mark.
  loading_ = true;
  pointsField_->setText(mark ? points(mark->points) : QString());
  commentField_->setPlainText(mark ? fromUtf8(mark->comment) : QString());
  loading_ = false;
  dirty_ = false;
  autosave_.stop();
  // With no outOf, the label is empty, and commitEdit checks no upper bound beyond its own limit.
  outOfLabel_->setText(outOf ? QStringLiteral("out of %1").arg(points(*outOf)) : QString());
  markLabel_->setText(mark ? QStringLiteral("Marked by %1 at %2 UTC (version %3)")
                                 .arg(fromUtf8(mark->markedBy), fromUtf8(mark->markedAt))
                                 .arg(mark->version)
                           : QStringLiteral("Not yet marked"));
}

void GradeWindow::showBank() {
  bankList_->clear();
  const std::vector<std::string>& bank = session_->commentBank(place_->question);
  for (std::size_t i = 0; i < bank.size(); ++i) {
    // Row i shows Alt+(i+1), so row 0 is Alt+1. Rows from the tenth on get no key label.
    const QString key = i < kBankKeys ? QStringLiteral("Alt+%1: ").arg(i + 1) : QString();
    bankList_->addItem(key + fromUtf8(bank[i]));
  }
}

QString GradeWindow::progressText() const {
  if (!session_ || !place_) return QString();
  const bool byQuestion = order_ == Order::byQuestion;
  const std::size_t ofGroup = byQuestion ? session_->markedOfQuestion(place_->question)
                                         : session_->markedOfStudent(place_->student);
  const std::size_t groupSize =
      byQuestion ? session_->students().size() : session_->questions().size();
  // Gives, for example, "12 of 40 marked (this question: 3 of 10)". By question, the group's size
  // is the number of students; by student, the number of questions.
  return QStringLiteral("%1 of %2 marked (%3: %4 of %5)")
      .arg(session_->markedCount())
      .arg(session_->placeCount())
      .arg(byQuestion ? QStringLiteral("this question") : QStringLiteral("this student"))
      .arg(ofGroup)
      .arg(groupSize);
}

void GradeWindow::showProgress() {
  progressLabel_->setText(progressText());
}

void GradeWindow::edited() {
  // Changes made while fields are being filled, or with no place shown, do not count. An
  // autosaveMs of 0 or less leaves the saving to the next move or the close.
  if (loading_ || !place_) return;
  dirty_ = true;
  if (options_.autosaveMs > 0) autosave_.start(options_.autosaveMs);
}

void GradeWindow::autosave() {
  // Quiet: a refusal shows no message and leaves the focus where it is. dirty_ stays set, so the
  // next move commits again, loudly.
  commitEdit(true);
}

// Returns done when there is nothing to save or the save went through. It returns refused when the
// input is refused or the save fails, and kept from resolveConflict when the grader keeps the
// other mark. nextAnswer moves only on done; other callers stop only on refused.
GradeWindow::Commit GradeWindow::commitEdit(bool quiet) {
  autosave_.stop();
  if (!dirty_ || !session_ || !place_) return Commit::done;
  const Place place = *place_;
  const QString typed = pointsField_->text().trimmed();
  // The points are trimmed, but the comment is saved as typed.
  const std::string comment = commentField_->toPlainText().toStdString();
  const auto refuse = [&](const QString& why) {
    if (!quiet) {
      statusBar()->showMessage(why);
      pointsField_->setFocus();
      pointsField_->selectAll();
    }
    return Commit::refused;
  };
  if (typed.isEmpty()) {
    // Empty points pass only when there is no stored mark and the comment is blank. Emptying the
    // points of an existing mark is refused, not taken as removing the mark.
    if (session_->mark(place) == nullptr && commentField_->toPlainText().trimmed().isEmpty()) {
      dirty_ = false;  // nothing given
      return Commit::done;
    }
    return refuse(
        QStringLiteral("Give the points for this answer, or press Esc to undo the change"));
  }
  bool ok = false;
  QString number = typed;
  // A comma counts as the decimal point, so "2,5" gives 2.5.
  const double given = number.replace(QChar(','), QChar('.')).toDouble(&ok);
  // Written as !(given >= 0), so a NaN fails the test too. 1e9 is the largest value taken.
  if (!ok || !(given >= 0) || given > 1e9) {
    return refuse(
        QStringLiteral("Points are a number of 0 or more, not \u201c%1\u201d").arg(typed));
  }
  // With a question out of 10, "10" is saved and "10.5" is refused.
  if (const std::optional<double> outOf = session_->outOf(place.question);
      outOf && given > *outOf) {
    return refuse(QStringLiteral("This question is out of %1 points").arg(points(*outOf)));
  }
  SaveOutcome outcome;
  try {
    // On a failed save, both branches keep dirty_ and the typed text. Autosave only notes the
    // failure in the status bar; a move or close shows a box.
    outcome = session_->save(place, given, comment);
  } catch (const std::exception& failure) {
    if (quiet) {
      statusBar()->showMessage(
          QStringLiteral("The mark is not saved yet: %1").arg(QString::fromUtf8(failure.what())));
    } else {
      tellError(QStringLiteral("The mark for %1 could not be saved; it is still in the window.")
                    .arg(placeName(place)),
                failure);
    }
    return Commit::refused;
  }
  // An unsaved outcome carries the other grader's mark, which resolveConflict offers against this
  // one.
  if (!outcome.saved) return resolveConflict(outcome, given, comment);
  dirty_ = false;
  // The fields keep what is typed in them, the cursor where it is.
  const course::Mark* mark = session_->mark(place);
  markLabel_->setText(QStringLiteral("Saved at %1 UTC (version %2)")
                          .arg(fromUtf8(mark->markedAt))
                          .arg(mark->version));
  showProgress();
  statusBar()->showMessage(
      QStringLiteral("Saved %1: %2 points").arg(placeName(place), points(given)), 5000);
  return Commit::done;
}

GradeWindow::Commit GradeWindow::resolveConflict(const SaveOutcome& refused, double given,
                                                 const std::string& comment) {
  // The loop ends when the grader keeps the other mark, when a replace goes through, or when a
  // replace throws. It runs the same way when the commit came from autosave.
  const Place place = *place_;
  course::Mark theirs = refused.mark;
  while (true) {
    QMessageBox box(QMessageBox::Warning, kTitle, QString(), QMessageBox::NoButton, this);
    // Version 0 is the case the box words as the mark being taken away.
    box.setText(theirs.version == 0
                    ? QStringLiteral("The mark for %1 was taken away since it was shown.")
                          .arg(placeName(place))
                    : QStringLiteral("%1 changed the mark for %2 since it was shown.")
                          .arg(fromUtf8(theirs.markedBy), placeName(place)));
    QString detail = theirs.version == 0
                         ? QString()
                         : QStringLiteral("Their mark: %1.\n\n").arg(markDescription(theirs));
    detail +=
        QStringLiteral("Yours: %1 points, \u201c%2\u201d.").arg(points(given), fromUtf8(comment));
    box.setInformativeText(detail);
    QPushButton* keep = box.addButton(QStringLiteral("&Keep theirs"), QMessageBox::RejectRole);
    QPushButton* replace =
        box.addButton(QStringLiteral("&Replace with mine"), QMessageBox::AcceptRole);
    // Keep theirs is both the default and the Escape button, so a stray Enter or Esc does not
    // overwrite the other grader's mark.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    if (box.clickedButton() != replace) {
      // The other mark is stored in the session, and showMark puts it into the fields and clears
      // dirty_. The result kept stops nextAnswer, so the grader sees that mark on the same answer.
      session_->keep(place, theirs);
      showMark();
      showProgress();
      statusBar()->showMessage(
          QStringLiteral("Kept the other grader's mark for %1").arg(placeName(place)));
      return Commit::kept;
    }
    SaveOutcome outcome;
    try {
      // The version shown is passed along, so the replace overwrites only that version of the
      // other mark.
      outcome = session_->replace(place, given, comment, theirs.version);
    } catch (const std::exception& failure) {
      tellError(QStringLiteral("The mark for %1 could not be saved; it is still in the window.")
                    .arg(placeName(place)),
                failure);
      // The typed mark stays in the fields with dirty_ set.
      return Commit::refused;
    }
    if (outcome.saved) {
      dirty_ = false;
      showMark();
      showProgress();
      statusBar()->showMessage(QStringLiteral("Replaced the mark for %1").arg(placeName(place)));
      return Commit::done;
    }
    theirs = outcome.mark;  // changed again meanwhile: shown again
  }
}

bool GradeWindow::nextAnswer() {
  // A kept or refused commit stays on the current answer.
  if (!session_ || !place_ || commitEdit(false) != Commit::done) return false;
  return moveTo(session_->step(*place_, order_, 1, onlyUnmarked_),
                onlyUnmarked_ ? QStringLiteral("No answer after this one is left to mark")
                              : QStringLiteral("This is the last answer"));
}

bool GradeWindow::previousAnswer() {
  if (!session_ || !place_ || commitEdit(false) != Commit::done) return false;
  return moveTo(session_->step(*place_, order_, -1, onlyUnmarked_),
                onlyUnmarked_ ? QStringLiteral("No answer before this one is left to mark")
                              : QStringLiteral("This is the first answer"));
}

bool GradeWindow::saveAndNext() {
  // The save happens in nextAnswer's commitEdit, so Enter saves a changed mark and always moves
  // on.
  return nextAnswer();
}

bool GradeWindow::nextGroup() {
  // The neighbour is read from the group box, whose rows match the question or student indexes.
  const int next = groupBox_->currentIndex() + 1;
  if (!session_ || !place_ || next >= groupBox_->count()) return false;
  groupChosen(next);
  // True only when the place ended in that group. A refused commit inside groupChosen leaves the
  // view where it was.
  return place_ &&
         static_cast<int>(order_ == Order::byQuestion ? place_->question : place_->student) == next;
}

bool GradeWindow::previousGroup() {
  const int previous = groupBox_->currentIndex() - 1;
  if (!session_ || !place_ || previous < 0) return false;
  groupChosen(previous);
  return place_ && static_cast<int>(order_ == Order::byQuestion ? place_->question
                                                                : place_->student) == previous;
}

bool GradeWindow::findStudent(const QString& typed) {
  if (!session_ || !place_) return false;
  const std::optional<std::size_t> found =
      session_->findStudent(typed.trimmed().toStdString(), place_->student + 1);
  if (!found) {
    statusBar()->showMessage(QStringLiteral("No student's name holds \u201c%1\u201d").arg(typed));
    return false;
  }
  if (commitEdit(false) == Commit::refused) return false;
  if (order_ == Order::byQuestion) {
    // By question, the view stays on the same question and shows the found student's answer. By
    // student, the found student's group is chosen, with the unmarked-only skip of groupChosen.
    showPlace({place_->question, *found});
  } else {
    groupChosen(static_cast<int>(*found));
  }
  return true;
}

void GradeWindow::useBankComment(int number) {
  if (!session_ || !place_) return;
  const std::vector<std::string>& bank = session_->commentBank(place_->question);
  // The number is 1-based, as in the Alt keys and the list row plus one.
  if (number < 1 || static_cast<std::size_t>(number) > bank.size()) {
    statusBar()->showMessage(QStringLiteral("This question's bank has no comment %1").arg(number));
    return;
  }
  const QString chosen = fromUtf8(bank[static_cast<std::size_t>(number - 1)]);
  const QString comment = commentField_->toPlainText();
  // A comment already in the field is not added twice.
  if (comment.contains(chosen)) return;
  // An empty comment becomes the chosen text; otherwise the text is added after a space, or
  // straight after a final line break. For example, "Good." and "Show the units." give "Good. Show
  // the units.". setPlainText fires textChanged, so this counts as an edit to save.
  commentField_->setPlainText(
      comment.trimmed().isEmpty()
          ? chosen
          : comment + (comment.endsWith(QChar('\n')) ? QString() : QStringLiteral(" ")) + chosen);
  // The caret goes to the end, so typing continues after the added text.
  commentField_->moveCursor(QTextCursor::End);
}

bool GradeWindow::keepCommentInBank() {
  if (!session_ || !place_) return false;
  const QString comment = commentField_->toPlainText().trimmed();
  if (comment.isEmpty()) {
    statusBar()->showMessage(QStringLiteral("Type the comment to keep first"));
    return false;
  }
  try {
    // A false result means the text is in the bank already.
    if (!session_->addToCommentBank(place_->question, comment.toStdString())) {
      statusBar()->showMessage(QStringLiteral("That comment is in the bank already"));
      return false;
    }
  } catch (const std::exception& failure) {
    tellError(QStringLiteral("The comment could not be kept."), failure);
    return false;
  }
  showBank();
  const std::size_t count = session_->commentBank(place_->question).size();
  // The count is taken after keeping: with 4 comments the message names Alt+4, and past nine it
  // gives the comment's number only.
  statusBar()->showMessage(count <= kBankKeys ? QStringLiteral("Kept: Alt+%1 gives it").arg(count)
                                              : QStringLiteral("Kept, as comment %1").arg(count));
  return true;
}

void GradeWindow::removeBankComment() {
  if (!session_ || !place_) return;
  // The list rows follow the bank's order, so the current row indexes the bank.
  const int row = bankList_->currentRow();
  const std::vector<std::string>& bank = session_->commentBank(place_->question);
  if (row < 0 || static_cast<std::size_t>(row) >= bank.size()) {
    statusBar()->showMessage(QStringLiteral("Choose the comment to remove in the list first"));
    return;
  }
  // The text is copied rather than referenced, so it does not point into the bank that the removal
  // changes.
  const std::string text = bank[static_cast<std::size_t>(row)];
  try {
    session_->removeFromCommentBank(place_->question, text);
  } catch (const std::exception& failure) {
    tellError(QStringLiteral("The comment could not be removed."), failure);
    return;
  }
  showBank();
}

void GradeWindow::undoEdit() {
  // Only a changed mark is undone. showMark refills the fields from the stored mark and clears
  // dirty_.
  if (!session_ || !place_ || !dirty_) return;
  showMark();
  statusBar()->showMessage(QStringLiteral("Change undone"), 3000);
}

bool GradeWindow::eventFilter(QObject* watched, QEvent* event) {
  // Text editors claim keys such as PageDown through ShortcutOverride. Ignoring that event and
  // filtering it out lets the Go menu's shortcut run instead of the comment's own paging.
  const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
  if (watched == commentField_ && isKey) {
    auto& key = static_cast<QKeyEvent&>(*event);
    // The keys that move on are the window's, not the comment's own paging.
    if (isMoveKey(key)) {
      event->ignore();
      return event->type() == QEvent::ShortcutOverride;
    }
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    // Only the KeyPress acts, so one Enter saves once.
    if (enter && event->type() == QEvent::KeyPress && !(key.modifiers() & Qt::ShiftModifier)) {
      saveAndNext();
      return true;  // Shift+Enter starts a new line
    }
  }
  // Delete in the bank list removes the chosen comment instead of going to the list.
  if (watched == bankList_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    removeBankComment();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void GradeWindow::closeEvent(QCloseEvent* event) {
  // A refusal needs a place shown, so placeName(*place_) is valid here. The informative text
  // repeats the reason that refuse() left in the status bar.
  if (commitEdit(false) == Commit::refused) {
    QMessageBox box(
        QMessageBox::Question, kTitle,
        QStringLiteral("The mark you are giving %1 is not saved.").arg(placeName(*place_)),
        QMessageBox::NoButton, this);
    box.setInformativeText(statusBar()->currentMessage());
    QPushButton* back = box.addButton(QStringLiteral("&Go back to it"), QMessageBox::RejectRole);
    box.addButton(QStringLiteral("&Close without it"), QMessageBox::DestructiveRole);
    box.setDefaultButton(back);
    box.setEscapeButton(back);
    box.exec();
    if (box.clickedButton() == back) {
      event->ignore();
      return;
    }
  }
  // The remembered record and assignment are written out before the window closes; closing without
  // the typed mark goes the same way.
  if (options_.settings) options_.settings->sync();
  event->accept();
}

}  // namespace labdesk::grade
