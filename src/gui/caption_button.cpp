// The command button with a wrapping caption.
#include "gui/caption_button.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace labdesk {
namespace {

// Room left between the button's edge and its caption.
constexpr int kCaptionMargin = 3;

// A caption as it reads: "&&" is an ampersand, a single "&" marks the next letter as a mnemonic.
QString withoutMnemonicMarks(const QString& caption) {
  // Copies the caption, dropping each '&' and keeping the character after it: "Save && &Quit"
  // reads "Save & Quit", since the first '&' of "&&" is skipped and the second is kept.
  QString text;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // A lone '&' at the very end moves i past the last character, so the check below adds nothing
    // for it.
    if (caption[i] == u'&') ++i;
    if (i < caption.size()) text += caption[i];
  }
  return text;
}

}  // namespace

CaptionButton::CaptionButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

// The style gets the button's option with an empty text, so it paints only the frame, bevel and
// focus; the saved caption is then drawn with word wrap inside a margin.
void CaptionButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  // The style draws the bevel and the focus frame; the caption is drawn here so that it wraps.
  option.text.clear();
  // With the text cleared, the style's own single-line caption is never drawn under the wrapped
  // one.
  painter.drawControl(QStyle::CE_PushButton, option);

  QRect captionArea =
      rect().adjusted(kCaptionMargin, kCaptionMargin, -kCaptionMargin, -kCaptionMargin);
  // A pressed button's caption moves by the style's press shift, so it moves with the sunken bevel
  // as a plain push button's caption would.
  if (isDown()) {
    captionArea.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                          style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  }
  painter.drawItemText(captionArea, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(),
                       caption, QPalette::ButtonText);
}

void CaptionButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  // The keypad flag is masked off, so keypad Enter counts as Enter; Enter held with Shift, Ctrl or
  // Alt goes on to QPushButton's own handling.
  if (enter && modifiers == Qt::NoModifier) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

CaptionButtonAccessible::CaptionButtonAccessible(CaptionButton* button)
    : QAccessibleWidget(button, QAccessible::Button) {}

CaptionButton& CaptionButtonAccessible::button() const {
  return *static_cast<CaptionButton*>(widget());
}

QAccessible::State CaptionButtonAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  // The flags are read from the button on each call, so a screen reader sees the checked, pressed
  // and default states as they are now.
  if (button().isCheckable()) state.checkable = true;
  if (button().isChecked()) state.checked = true;
  if (button().isDown()) state.pressed = true;
  if (button().isDefault()) state.defaultButton = true;
  return state;
}

QString CaptionButtonAccessible::text(QAccessible::Text type) const {
  QString text;
  // The name is the accessible name if set, then the base class's name, then the caption as it
  // reads, without mnemonic marks.
  if (type == QAccessible::Name) {
    text = button().accessibleName();
    if (text.isEmpty()) text = QAccessibleWidget::text(QAccessible::Name);
    if (text.isEmpty()) text = withoutMnemonicMarks(button().text());
  } else if (type == QAccessible::Accelerator) {
    // The keys a mnemonic in the caption would give, as for any button.
    const QKeySequence mnemonic = QKeySequence::mnemonic(button().text());
    if (!mnemonic.isEmpty()) text = mnemonic.toString(QKeySequence::NativeText);
  }
  // Whatever this method leaves empty, including every text type other than name and accelerator,
  // comes from the base class.
  return text.isEmpty() ? QAccessibleWidget::text(type) : text;
}

QStringList CaptionButtonAccessible::actionNames() const {
  QStringList names;
  // Press is offered only while the button is enabled, listed before the base class's actions.
  if (button().isEnabled()) names << pressAction();
  return names + QAccessibleWidget::actionNames();
}

void CaptionButtonAccessible::doAction(const QString& actionName) {
  if (actionName != pressAction()) {
    QAccessibleWidget::doAction(actionName);
    return;
  }
  // animateClick shows the button pressed for a moment before clicking; a disabled button ignores
  // the press.
  if (button().isEnabled()) button().animateClick();
}

QStringList CaptionButtonAccessible::keyBindingsForAction(const QString& actionName) const {
  if (actionName != pressAction()) return {};
  const QKeySequence mnemonic = QKeySequence::mnemonic(button().text());
  // Gives one key binding: the window's keys when set, otherwise the caption's mnemonic.
  return {(button().keys().isEmpty() ? mnemonic : button().keys()).toString()};
}

}  // namespace labdesk
