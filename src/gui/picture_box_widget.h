// A picture box: a white inner area inside the default sunken border, an optional picture shown
// at its natural size from the inner top-left corner, a user scale, and circles drawn on an
// overlay that lasts until the box is next shown or resized.
#pragma once

#include <QAccessibleWidget>
#include <QFrame>
#include <QImage>
#include <optional>

namespace labdesk {

class PictureBoxWidget : public QFrame {
  Q_OBJECT

 public:
  explicit PictureBoxWidget(QWidget* parent = nullptr);

  // A null image means no picture.
  const QImage& picture() const { return picture_; }
  void setPicture(const QImage& picture);

  // The inner area measures scaleWidth x scaleHeight units from (0, 0); until set, it is
  // measured in twips.
  void setScaleWidth(double width) { scaleWidth_ = width; }
  void setScaleHeight(double height) { scaleHeight_ = height; }
  double scaleWidth() const;
  double scaleHeight() const;

  // A circle outline centred at (x, y) in scale units, the radius in horizontal units, round on
  // screen, black, one pixel wide, no fill. Costs the circle's size only, however many came before.
  void drawCircle(double x, double y, double radius);

  // What has been drawn since the box was last shown or resized, transparent elsewhere; null when
  // nothing has. Its pixels cover the inner area.
  const QImage& overlay() const { return overlay_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void prepareOverlay();
  // Makes `shown_` when it is missing: white, the picture, then the overlay.
  void composeShown();

  std::optional<double> scaleWidth_;
  std::optional<double> scaleHeight_;
  QImage picture_;
  QImage overlay_;
  // The inner area as shown, so that a paint is a copy of it.
  QImage shown_;
};

// What a screen reader reads of a picture box: a picture, the size of its inner area, wherever
// its place in the tab order.
class PictureBoxAccessible : public QAccessibleWidget, public QAccessibleImageInterface {
 public:
  explicit PictureBoxAccessible(PictureBoxWidget* box);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QString imageDescription() const override;
  QSize imageSize() const override;
  QPoint imagePosition() const override;
};

}  // namespace labdesk
