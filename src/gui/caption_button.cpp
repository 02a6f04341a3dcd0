// The command button with a wrapping caption.
#include "gui/caption_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace labdesk {
namespace {

// Room left between the button's edge and its caption.
constexpr int kCaptionMargin = 3;

}  // namespace

CaptionButton::CaptionButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

void CaptionButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  // The style draws the bevel and the focus frame; the caption is drawn here so that it wraps.
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);

  QRect captionArea =
      rect().adjusted(kCaptionMargin, kCaptionMargin, -kCaptionMargin, -kCaptionMargin);
  if (isDown()) {
    captionArea.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                          style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  }
  painter.drawItemText(captionArea, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(),
                       caption, QPalette::ButtonText);
}

}  // namespace labdesk
