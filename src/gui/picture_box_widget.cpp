// The picture box widget.
#include "gui/picture_box_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace labdesk {
namespace {

constexpr double kTwipsPerInch = 1440.0;

// The part of `image` (placed with its top-left at `origin`) that falls inside `area`, as the
// target rectangle in widget pixels and the source rectangle in the image's own pixels.
void drawImagePart(QPainter& painter, const QImage& image, QPoint origin, const QRect& area) {
  const qreal ratio = image.devicePixelRatio();
  const QRect placed(origin, (QSizeF(image.size()) / ratio).toSize());
  const QRect target = placed & area;
  if (target.isEmpty()) return;
  const QRectF source(QPointF(target.topLeft() - origin) * ratio, QSizeF(target.size()) * ratio);
  painter.drawImage(QRectF(target), image, source);
}

}  // namespace

PictureBoxWidget::PictureBoxWidget(QWidget* parent) : QFrame(parent) {
  // The classic two-pixel sunken edge of a picture box.
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBoxWidget::setPicture(const QImage& picture) {
  picture_ = picture;
  shown_ = QImage();
  update();
}

double PictureBoxWidget::scaleWidth() const {
  return scaleWidth_.value_or(contentsRect().width() * kTwipsPerInch / logicalDpiX());
}

double PictureBoxWidget::scaleHeight() const {
  return scaleHeight_.value_or(contentsRect().height() * kTwipsPerInch / logicalDpiY());
}

void PictureBoxWidget::prepareOverlay() {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(contentsRect().size()) * ratio).toSize();
  if (!overlay_.isNull() && overlay_.size() == pixels) return;
  overlay_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  overlay_.setDevicePixelRatio(ratio);
  overlay_.fill(Qt::transparent);
}

void PictureBoxWidget::drawCircle(double x, double y, double radius) {
  const QRect inner = contentsRect();
  const double unitsWide = scaleWidth();
  const double unitsHigh = scaleHeight();
  if (inner.isEmpty() || unitsWide == 0 || unitsHigh == 0) return;
  const double pixelsPerUnitX = inner.width() / unitsWide;
  const QPointF centre(x * pixelsPerUnitX, y * inner.height() / unitsHigh);
  const double radiusPixels = std::abs(radius * pixelsPerUnitX);
  if (!std::isfinite(centre.x()) || !std::isfinite(centre.y()) || !std::isfinite(radiusPixels)) {
    return;
  }
  const QRectF bounds(centre.x() - radiusPixels, centre.y() - radiusPixels, 2 * radiusPixels,
                      2 * radiusPixels);
  // Only the part that can show: a circle wholly outside the box leaves nothing to draw.
  const QRect dirty =
      bounds.toAlignedRect().adjusted(-2, -2, 2, 2) & QRect(QPoint(0, 0), inner.size());
  if (dirty.isEmpty()) return;

  prepareOverlay();
  const auto drawOn = [&](QImage& image) {
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radiusPixels, radiusPixels);
  };
  drawOn(overlay_);
  // The circle goes onto what is shown as well, so that a paint stays a plain copy whatever the
  // circles drawn so far.
  if (!shown_.isNull()) drawOn(shown_);
  update(dirty.translated(inner.topLeft()));
}

void PictureBoxWidget::composeShown() {
  const qreal ratio = devicePixelRatioF();
  const QSize size = contentsRect().size();
  const QSize pixels = (QSizeF(size) * ratio).toSize();
  if (!shown_.isNull() && shown_.size() == pixels) return;
  shown_ = QImage(pixels, QImage::Format_RGB32);
  shown_.setDevicePixelRatio(ratio);
  shown_.fill(Qt::white);
  QPainter painter(&shown_);
  const QRect area(QPoint(0, 0), size);
  if (!picture_.isNull()) drawImagePart(painter, picture_, QPoint(0, 0), area);
  if (!overlay_.isNull()) drawImagePart(painter, overlay_, QPoint(0, 0), area);
}

void PictureBoxWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect inner = contentsRect();
  const QRect area = inner & event->rect();
  if (!area.isEmpty()) {
    composeShown();
    drawImagePart(painter, shown_, inner.topLeft(), area);
  }
  if (!inner.contains(event->rect())) drawFrame(&painter);
}

void PictureBoxWidget::resizeEvent(QResizeEvent* event) {
  overlay_ = QImage();
  shown_ = QImage();
  QFrame::resizeEvent(event);
}

void PictureBoxWidget::showEvent(QShowEvent* event) {
  // The box keeps no image of its drawings: shown again, it shows its picture only.
  overlay_ = QImage();
  shown_ = QImage();
  QFrame::showEvent(event);
}

PictureBoxAccessible::PictureBoxAccessible(PictureBoxWidget* box)
    : QAccessibleWidget(box, QAccessible::Graphic) {}

void* PictureBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ImageInterface) return static_cast<QAccessibleImageInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString PictureBoxAccessible::imageDescription() const {
  return text(QAccessible::Description);
}

QSize PictureBoxAccessible::imageSize() const {
  return widget()->contentsRect().size();
}

QPoint PictureBoxAccessible::imagePosition() const {
  return widget()->mapToGlobal(widget()->contentsRect().topLeft());
}

}  // namespace labdesk
