// The picture boxes: circles in scale units on an overlay that a resize or a new showing clears,
// the picture at natural size, and the clipboard path between the two boxes.
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>

#include "gui/picture_box_widget.h"
#include "gui_fixture.h"

namespace labdesk::testing {
namespace {

// Any pixel with nonzero alpha counts as ink. An overlay cleared to transparent, or a null image
// with no pixels, has none.
bool hasInk(const QImage& overlay) {
  for (int y = 0; y < overlay.height(); ++y) {
    for (int x = 0; x < overlay.width(); ++x) {
      if (qAlpha(overlay.pixel(x, y)) != 0) return true;
    }
  }
  return false;
}

// Ink within one pixel of (x, y), for the rounding of the outline.
bool inkNear(const QImage& overlay, int x, int y) {
  // Scans the 3x3 neighbourhood of (x, y), and valid() skips points off the image so an outline
  // touching an edge cannot read out of bounds. Only exact opaque black counts, which is how the
  // circles are checked.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const QPoint at(x + dx, y + dy);
      if (overlay.valid(at) && overlay.pixel(at) == qRgb(0, 0, 0)) return true;
    }
  }
  return false;
}

QImage filled(QSize size, QColor colour) {
  // Format_RGB32 carries no alpha, so later comparisons after convertToFormat(Format_RGB32) match
  // pixel for pixel.
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

class PictureBoxTest : public QtPlatformTest {
 protected:
  // A 1000 by 1000 scale in both boxes makes one unit a thousandth of the inner width or height,
  // so (500, 500) is the centre.
  PictureBoxTest() {
    for (const PictureBox box : {PictureBox::picture1, PictureBox::picture2}) {
      platform.setPictureScaleHeight(box, 1000);
      platform.setPictureScaleWidth(box, 1000);
    }
    // The window is shown and events processed so the boxes have their final sizes before anything
    // is drawn.
    window.show();
    QApplication::processEvents();
  }
  PictureBoxWidget& picture1() { return window.pictureBox(PictureBox::picture1); }
  PictureBoxWidget& picture2() { return window.pictureBox(PictureBox::picture2); }
};

TEST_F(PictureBoxTest, CircleIsCentredInScaleUnitsWithItsRadiusMeasuredAcross) {
  // Every radius stays under 500 units, so the left and right ends of each circle lie inside the
  // box.
  for (const double radius : {10.0, 100.0, 250.0, 499.0}) {
    SCOPED_TRACE(radius);
    window.hide();
    // Hiding and showing again clears the previous radius's circle, so each pass sees only one
    // outline.
    window.show();  // a new showing starts with a clean box
    const QSize inner = picture1().contentsRect().size();
    platform.drawCircle(PictureBox::picture1, 500, 500, radius);
    const QImage& overlay = picture1().overlay();
    ASSERT_EQ(overlay.size(), inner);
    const int cx = inner.width() / 2;
    const int cy = inner.height() / 2;
    // The pixel radius scales with the width. For example, an inner width of 400 and a radius of
    // 250 give r = lround(250 * 400 / 1000) = 100.
    const int r = static_cast<int>(std::lround(radius * inner.width() / 1000.0));
    EXPECT_TRUE(inkNear(overlay, cx - r, cy));
    EXPECT_TRUE(inkNear(overlay, cx + r, cy));
    // The top and bottom ends are checked only when they fit: r is derived from the width, and a
    // wide, short box would put them beyond its height.
    if (r < cy) {  // round on screen: as far up and down as across
      EXPECT_TRUE(inkNear(overlay, cx, cy - r));
      EXPECT_TRUE(inkNear(overlay, cx, cy + r));
    }
    // A transparent centre shows the circle is drawn as an outline only.
    EXPECT_EQ(qAlpha(overlay.pixel(cx, cy)), 0) << "no fill";
  }
}

TEST_F(PictureBoxTest, CirclesStayUntilTheBoxIsResizedOrShownAgain) {
  platform.drawCircle(PictureBox::picture1, 500, 500, 50);
  platform.drawCircle(PictureBox::picture1, 500, 500, 80);
  QApplication::processEvents();
  EXPECT_TRUE(hasInk(picture1().overlay()));
  EXPECT_TRUE(picture1().picture().isNull()) << "drawing gives the box no picture";

  // Growing by a single pixel is enough of a resize to clear the overlay.
  picture1().resize(picture1().size() + QSize(1, 0));
  EXPECT_FALSE(hasInk(picture1().overlay()));

  platform.drawCircle(PictureBox::picture1, 500, 500, 50);
  window.hide();
  window.show();
  EXPECT_FALSE(hasInk(picture1().overlay()));
}

TEST_F(PictureBoxTest, PictureShowsAtNaturalSizeFromTheTopLeftOverWhite) {
  picture2().setPicture(filled(QSize(10, 10), Qt::red));
  // grab() renders the whole widget including its frame, so picture pixels are offset by the
  // top-left of contentsRect.
  const QImage shown = picture2().grab().toImage();
  const QPoint inner = picture2().contentsRect().topLeft();
  EXPECT_EQ(shown.pixel(inner + QPoint(0, 0)), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(inner + QPoint(9, 9)), qRgb(255, 0, 0));
  // (10, 10) lies just past the 10x10 picture. White there shows the picture is not stretched and
  // the background is white.
  EXPECT_EQ(shown.pixel(inner + QPoint(10, 10)), qRgb(255, 255, 255));
}

// What the box shows: its picture over white, and the circles over both, drawn before or after
// the box was painted and kept when the picture changes.
TEST_F(PictureBoxTest, CirclesShowOverThePicture) {
  picture1().setPicture(filled(QSize(10, 10), Qt::red));
  // One circle is drawn before processEvents paints the box and one after, so both orders are
  // covered.
  platform.drawCircle(PictureBox::picture1, 500, 500, 100);
  QApplication::processEvents();
  platform.drawCircle(PictureBox::picture1, 500, 500, 300);
  const QRect inner = picture1().contentsRect();
  const int cx = inner.width() / 2;
  const auto radius = [&](double units) {
    return static_cast<int>(std::lround(units * inner.width() / 1000.0));
  };
  // The second pass swaps in a blue picture, and the circles must still show over it.
  for (const QColor corner : {QColor(Qt::red), QColor(Qt::blue)}) {
    SCOPED_TRACE(corner.name().toStdString());
    if (corner != Qt::red) picture1().setPicture(filled(QSize(10, 10), corner));
    // Grabbing only the inner rectangle puts the picture's top-left at (0, 0) of the grabbed
    // image.
    const QImage shown = picture1().grab(inner).toImage();
    EXPECT_EQ(shown.pixel(0, 0), corner.rgb());
    EXPECT_EQ(shown.pixel(cx, inner.height() / 2), qRgb(255, 255, 255));
    // These are the inner circle's left end and the outer circle's right end, both on the centre
    // row.
    EXPECT_TRUE(inkNear(shown, cx - radius(100), inner.height() / 2));
    EXPECT_TRUE(inkNear(shown, cx + radius(300), inner.height() / 2));
  }
}

TEST_F(PictureBoxTest, CopyWithNoPictureInPicture1PassesOnWhatTheClipboardHolds) {
  const QImage fromElsewhere = filled(QSize(20, 10), Qt::blue);
  QGuiApplication::clipboard()->setImage(fromElsewhere);
  platform.drawCircle(PictureBox::picture1, 500, 500, 100);  // circles are never copied

  // Picture1 has no picture, so the clipboard still holds the blue image when Picture2 takes it.
  platform.putPictureOnClipboard(PictureBox::picture1);
  platform.takePictureFromClipboard(PictureBox::picture2);

  EXPECT_EQ(picture2().picture().convertToFormat(QImage::Format_RGB32), fromElsewhere);
  EXPECT_TRUE(picture1().picture().isNull());
}

TEST_F(PictureBoxTest, CopyPutsPicture1sPictureOnTheClipboard) {
  const QImage own = filled(QSize(12, 7), Qt::green);
  picture1().setPicture(own);
  platform.putPictureOnClipboard(PictureBox::picture1);
  EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), own);
  platform.takePictureFromClipboard(PictureBox::picture2);
  EXPECT_EQ(picture2().picture().convertToFormat(QImage::Format_RGB32), own);
  // This comparison has no conversion, because Picture1 must keep exactly the image it was given.
  EXPECT_EQ(picture1().picture(), own) << "copying leaves Picture1 as it was";
}

TEST_F(PictureBoxTest, EmptyClipboardLeavesPicture2WithNoPicture) {
  // Picture2 starts with a picture, so the test shows an empty clipboard replaces it with none
  // rather than leaving it alone.
  picture2().setPicture(filled(QSize(5, 5), Qt::red));
  QGuiApplication::clipboard()->clear();
  platform.putPictureOnClipboard(PictureBox::picture1);
  platform.takePictureFromClipboard(PictureBox::picture2);
  EXPECT_TRUE(picture2().picture().isNull());
}

}  // namespace
}  // namespace labdesk::testing
