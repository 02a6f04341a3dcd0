// The main window built from the control table.
#include "gui/main_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "boxes/box_edit.h"
#include "boxes/box_scroll_bar.h"
#include "boxes/box_text.h"
#include "gui/accessible_interfaces.h"
#include "gui/app_icon.h"
#include "gui/caption_button.h"
#include "gui/picture_box_widget.h"
#include "window/draft.h"
#include "window/messages.h"

namespace labdesk {
namespace {

// A twip is 1/1440 inch, the unit of the control table's sizes and positions.
constexpr double kTwipsPerInch = 1440.0;

// The string_view's UTF-16 code units are taken as QChars with an explicit length, so no
// terminator is needed.
QString qStringOf(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Controls in an array get their index appended: entry "opt" with index 2 is named "opt_2"; an
// index below zero adds nothing.
QString objectNameOf(const ControlSpec& entry) {
  QString name = QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
  if (entry.index >= 0) name += QStringLiteral("_%1").arg(entry.index);
  return name;
}

// The controls' common font. The layout was drawn for a small, narrow dialog font; an Arial face
// (Liberation Sans where Arial is missing) at 7.5 points lets every caption fit its control,
// "Parameter 2" in its 57-pixel label included.
QFont controlFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(7.5);
  return font;
}

// The question and answer boxes' own font.
QFont boxFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(9.75);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

// Wraps at the widget's width, at word boundaries, breaking inside a word only when it alone is
// wider than a line; no horizontal scroll bar is ever needed.
BoxEdit* createMultiLineBox(QWidget* parent) {
  auto* edit = new BoxEdit(parent);
  edit->setFont(boxFont());
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Tab moves on to the next control, as in every other box of the window.
  edit->setTabChangesFocus(true);
  return edit;
}

QLabel* createLabel(const ControlSpec& entry, QWidget* parent) {
  auto* label = new QLabel(qStringOf(entry.caption), parent);
  // Plain text, so a caption containing '<' or '&' is shown as written and never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFrameShape(QFrame::NoFrame);
  return label;
}

// What the control does, and the keys that press it.
QString descriptionOf(const ControlSpec& entry) {
  QString description = qStringOf(entry.description);
  // A description "Shows the next question." with shortcut "F5" becomes "Shows the next question.
  // Shortcut: F5."
  if (!entry.shortcut.empty()) {
    description += QStringLiteral(" Shortcut: %1.").arg(shortcutText(entry));
  }
  return description;
}

}  // namespace

// The table's shortcut is read as Latin-1 in QKeySequence's portable form, such as "Ctrl+N".
QKeySequence shortcutOf(const ControlSpec& entry) {
  return QKeySequence(
      QString::fromLatin1(entry.shortcut.data(), static_cast<qsizetype>(entry.shortcut.size())));
}

// NativeText gives the form this platform shows, e.g. "⌘N" on macOS for "Ctrl+N".
QString shortcutText(const ControlSpec& entry) {
  return shortcutOf(entry).toString(QKeySequence::NativeText);
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen, 96 dots per inch is assumed for the twip conversion.
  dotsPerInch_ = screen != nullptr ? screen->logicalDotsPerInch() : 96.0;

  installAccessibleInterfaces();
  setWindowTitle(qStringOf(kWindowTitle));
  setWindowIcon(labdeskIcon());
  setFont(controlFont());
  resize(pixelsOf(kClientWidthTwips), pixelsOf(kClientHeightTwips));

  // Timer entries return no widget, so they get no geometry or accessible text and are left out of
  // controls_, which keeps the table's order.
  for (const ControlSpec& entry : controlTable()) {
    QWidget* widget = createControl(entry);
    if (widget == nullptr) continue;
    widget->setObjectName(objectNameOf(entry));
    widget->setGeometry(pixelsOf(entry.left), pixelsOf(entry.top), pixelsOf(entry.width),
                        pixelsOf(entry.height));
    // An entry without its own accessible name is read by its caption.
    const std::u16string_view accessibleName =
        entry.accessibleName.empty() ? entry.caption : entry.accessibleName;
    widget->setAccessibleName(qStringOf(accessibleName));
    widget->setAccessibleDescription(descriptionOf(entry));
    if (entry.kind == ControlKind::commandButton) addButtonHelp(entry, *widget);
    controls_.push_back({&entry, widget});
  }
  // Labels lie on the window's surface, beneath the controls they overlap (the caption
  // "# sentences previous" runs under its box).
  for (const Placed& placed : controls_) {
    // lower() puts each label beneath its sibling widgets, so a control it overlaps stays visible
    // and clickable.
    if (placed.entry->kind == ControlKind::label) placed.widget->lower();
  }
  setTabOrder();
  // The window opens with the caret in the question box.
  textEdit(TextBox::question).setFocus();
}

void MainWindow::addButtonHelp(const ControlSpec& entry, QWidget& button) {
  button.setToolTip(descriptionOf(entry));
  // A button without keys gets only its tooltip.
  if (entry.shortcut.empty()) return;
  static_cast<CaptionButton&>(button).setKeys(shortcutOf(entry));
  // The keys work wherever the focus is in the window and leave it there; the caption stays.
  auto* shortcut = new QShortcut(shortcutOf(entry), this);
  shortcut->setObjectName(objectNameOf(entry) + QStringLiteral("_shortcut"));
  // The next question is answered in the answer box: from its keys, the student types on there.
  const bool answerNext = entry.name == "cmdNextQuestion";
  connect(shortcut, &QShortcut::activated, &button, [this, &button, answerNext] {
    // The keys of a disabled button do nothing, as a click on it would.
    if (!button.isEnabled()) return;
    static_cast<QAbstractButton&>(button).click();
    if (answerNext) focusAnswerToType();
  });
}

void MainWindow::focusAnswerToType() {
  BoxEdit& answer = textEdit(TextBox::answer);
  answer.setFocus(Qt::ShortcutFocusReason);
  QTextCursor cursor = answer.textCursor();
  // While the answer is what the program set and isTypedText finds nothing typed in it against the
  // prompt, all of it is selected so the first key replaces it; otherwise the caret goes to the
  // end so typing continues it.
  if (answerAsSet_ && !isTypedText(answerText_->text(), kAnswerPrompt)) {
    cursor.select(QTextCursor::Document);
  } else {
    cursor.movePosition(QTextCursor::End);
  }
  answer.setTextCursor(cursor);
}

void MainWindow::moveCaretToEnd(TextBox box) {
  BoxEdit& edit = textEdit(box);
  QTextCursor cursor = edit.textCursor();
  cursor.movePosition(QTextCursor::End);
  edit.setTextCursor(cursor);
}

int MainWindow::pixelsOf(int twips) const {
  // Rounded to the nearest pixel: 1440 twips at 96 dpi is 96 pixels, and 100 twips is 6.67, so 7.
  return static_cast<int>(std::lround(twips * dotsPerInch_ / kTwipsPerInch));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A close handler that returns false keeps the window open; with no handler set the window
  // closes.
  if (closeHandler_ && !closeHandler_()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

QWidget* MainWindow::createControl(const ControlSpec& entry) {
  switch (entry.kind) {
    case ControlKind::commandButton:
      return new CaptionButton(qStringOf(entry.caption), this);
    case ControlKind::textBox: {
      if (!entry.multiLine) {
        auto* line = new QLineEdit(qStringOf(entry.caption), this);
        // The single-line box takes text of any length rather than QLineEdit's default limit.
        line->setMaxLength(std::numeric_limits<int>::max());  // no length limit
        return line;
      }
      BoxEdit* edit = createMultiLineBox(this);
      auto* text = new BoxText(*edit);
      // The multi-line box starts with its caption as text.
      text->setText(std::u16string(entry.caption));
      (entry.name == "txt_question" ? questionText_ : answerText_) = text;
      if (text == answerText_) {
        connect(text, &BoxText::edited, this, &MainWindow::answerEdited);
        // BoxText emits edited only for the user's changes, never for its own setText or append,
        // so answerAsSet_ becomes false exactly when the student changes the answer.
        connect(text, &BoxText::edited, this, [this] { answerAsSet_ = false; });
      }
      return edit;
    }
    case ControlKind::label:
      return createLabel(entry, this);
    case ControlKind::listBox:
      return new QListWidget(this);
    case ControlKind::pictureBox: {
      auto* box = new PictureBoxWidget(this);
      // The boxes have tab positions; they take the focus from the keyboard only.
      box->setFocusPolicy(Qt::TabFocus);
      return box;
    }
    case ControlKind::timer:
      // The timer is not a widget: it is named and timed here, and null tells the constructor to
      // skip it.
      timer_ = new QTimer(this);
      timer_->setObjectName(objectNameOf(entry));
      timer_->setInterval(entry.timerIntervalMs);
      return nullptr;
  }
  return nullptr;
}

void MainWindow::setTabOrder() {
  // Only controls that can take the focus are chained, in the table's tabIndex order, each linked
  // to the one after it.
  std::vector<Placed> focusable;
  std::copy_if(controls_.begin(), controls_.end(), std::back_inserter(focusable),
               [](const Placed& placed) { return placed.widget->focusPolicy() != Qt::NoFocus; });
  std::sort(focusable.begin(), focusable.end(),
            [](const Placed& a, const Placed& b) { return a.entry->tabIndex < b.entry->tabIndex; });
  for (std::size_t i = 1; i < focusable.size(); ++i) {
    QWidget::setTabOrder(focusable[i - 1].widget, focusable[i].widget);
  }
}

QWidget* MainWindow::control(std::string_view name, int index) const {
  for (const Placed& placed : controls_) {
    // Linear search by name and index; null when no entry matches.
    if (placed.entry->name == name && placed.entry->index == index) return placed.widget;
  }
  return nullptr;
}

QAbstractButton* MainWindow::button(std::string_view name) const {
  // Null when the control is missing or not a button.
  return qobject_cast<QAbstractButton*>(control(name));
}

BoxEdit& MainWindow::textEdit(TextBox box) const {
  // Both text boxes must exist in the table; the reference is taken without a check.
  return *static_cast<BoxEdit*>(control(box == TextBox::question ? "txt_question" : "txt_answer"));
}

PictureBoxWidget& MainWindow::pictureBox(PictureBox box) const {
  return *static_cast<PictureBoxWidget*>(
      control(box == PictureBox::picture1 ? "Picture1" : "Picture2"));
}

BoxText& MainWindow::boxTextOf(TextBox box) const {
  return *(box == TextBox::question ? questionText_ : answerText_);
}

SharedText MainWindow::boxText(TextBox box) const {
  return boxTextOf(box).text();
}

void MainWindow::setBoxText(TextBox box, const SharedText& text) {
  boxTextOf(box).setText(text);
  // Marks the answer as the program's own, so the next-question keys select it to be typed over.
  if (box == TextBox::answer) answerAsSet_ = true;
}

void MainWindow::appendBoxText(TextBox box, const SharedText& more) {
  boxTextOf(box).append(more);
  if (box == TextBox::answer) answerAsSet_ = true;
}

void MainWindow::prepareFirstPaint() {
  // grab() renders the hidden window once into a discarded pixmap, so its fonts and layout are
  // computed before it is shown; each text box's scroll bar is then made ready too.
  grab();
  for (const TextBox box : {TextBox::question, TextBox::answer}) {
    textEdit(box).scrollBar().prepareForActiveWindow();
  }
}

}  // namespace labdesk
