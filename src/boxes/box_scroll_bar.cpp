// The boxes' scroll bar, painted from kept renderings.
#include "boxes/box_scroll_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace labdesk {
namespace {

// How many renderings of its look a scroll bar keeps: the active and the inactive window's,
// and a few positions of the handle.
constexpr std::size_t kKeptRenderings = 4;

// Whether the style, given these options for the same bar, draws the same.
bool looksAlike(const QStyleOptionSlider& a, const QStyleOptionSlider& b) {
  return a.state == b.state && a.direction == b.direction && a.rect == b.rect &&
         a.palette.currentColorGroup() == b.palette.currentColorGroup() && a.palette == b.palette &&
         a.subControls == b.subControls && a.activeSubControls == b.activeSubControls &&
         a.orientation == b.orientation && a.minimum == b.minimum && a.maximum == b.maximum &&
         a.sliderPosition == b.sliderPosition && a.sliderValue == b.sliderValue &&
         a.singleStep == b.singleStep && a.pageStep == b.pageStep && a.upsideDown == b.upsideDown;
}

}  // namespace

BoxScrollBar::Look BoxScrollBar::look() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
          minimum() != maximum(), value() == minimum(), value() == maximum()};
}

void BoxScrollBar::sliderChange(SliderChange change) {
  if (change != SliderOrientationChange && painted_ && *painted_ == look()) return;
  QScrollBar::sliderChange(change);
}

void BoxScrollBar::paintEvent(QPaintEvent* event) {
  painted_ = look();
  // The toolkit keeps which part is hovered or pressed to itself.
  if (mousePressed_ || underMouse() ||
      style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
    QScrollBar::paintEvent(event);
    return;
  }
  const QPixmap& pixmap = rendering(restingOption());
  QPainter painter(this);
  painter.drawPixmap(0, 0, pixmap);
}

void BoxScrollBar::prepareForActiveWindow() {
  if (style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) return;
  QStyleOptionSlider option = restingOption();
  option.state |= QStyle::State_Active;
  option.palette.setCurrentColorGroup(QPalette::Active);
  rendering(option);
}

QStyleOptionSlider BoxScrollBar::restingOption() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_All;
  return option;
}

const QPixmap& BoxScrollBar::rendering(const QStyleOptionSlider& option) {
  const qreal pixelRatio = devicePixelRatioF();
  const auto found = std::find_if(renderings_.begin(), renderings_.end(), [&](const Rendering& r) {
    return r.pixmap.devicePixelRatio() == pixelRatio && looksAlike(r.option, option);
  });
  if (found != renderings_.end()) {
    std::rotate(found, found + 1, renderings_.end());
    return renderings_.back().pixmap;
  }
  if (renderings_.size() == kKeptRenderings) renderings_.erase(renderings_.begin());
  QPixmap pixmap(option.rect.size() * pixelRatio);
  pixmap.setDevicePixelRatio(pixelRatio);
  pixmap.fill(Qt::transparent);
  if (!pixmap.isNull()) {
    // Set up as a painter on the bar itself would be.
    QPainter painter(&pixmap);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), 1));
    painter.setBackground(option.palette.brush(backgroundRole()));
    painter.setFont(font());
    painter.setLayoutDirection(layoutDirection());
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
  }
  renderings_.push_back({option, std::move(pixmap)});
  return renderings_.back().pixmap;
}

void BoxScrollBar::mousePressEvent(QMouseEvent* event) {
  mousePressed_ = true;
  QScrollBar::mousePressEvent(event);
}

void BoxScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  QScrollBar::mouseReleaseEvent(event);
  mousePressed_ = event->buttons() != Qt::NoButton;
}

void BoxScrollBar::hideEvent(QHideEvent* event) {
  QScrollBar::hideEvent(event);
  mousePressed_ = false;
}

void BoxScrollBar::changeEvent(QEvent* event) {
  // A new style may draw differently with the same options.
  if (event->type() == QEvent::StyleChange) renderings_.clear();
  QScrollBar::changeEvent(event);
}

}  // namespace labdesk
