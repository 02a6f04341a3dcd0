// The boxes' vertical scroll bar.
#pragma once

#include <QPixmap>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <optional>
#include <vector>

namespace labdesk {

// The boxes' vertical scroll bar, repainted only when it changes to the eye. The editor resets
// its range and step whenever the text grows, though with all the text fitting, or with a text of
// thousands of lines, the bar mostly looks the same afterwards.
//
// The style draws a bar as tall as a box slowly, as the toolkit hands the bar's many rows out to
// other threads and waits for them; so the bar keeps its last few renderings and copies the one
// that matches (bench/scroll_bar_bench.cpp sets it beside a plain bar). While the mouse is over it
// or pressing it, the style paints it directly.
class BoxScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit BoxScrollBar(QWidget* parent = nullptr) : QScrollBar(Qt::Vertical, parent) {}

  // Renders the bar as it will look once its window is shown and active, so that the window's
  // first paint finds it ready.
  void prepareForActiveWindow();

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Rendering {
    QStyleOptionSlider option;
    QPixmap pixmap;
  };
  // The options the style is given to paint the bar when no part of it is hovered or pressed.
  QStyleOptionSlider restingOption() const;
  const QPixmap& rendering(const QStyleOptionSlider& option);

  std::vector<Rendering> renderings_;  // the most recently used last
  bool mousePressed_ = false;

  // What the bar's look depends on besides its size, style and state.
  struct Look {
    QRect handle;
    bool scrolls = false;
    bool atStart = false;
    bool atEnd = false;
    friend bool operator==(const Look&, const Look&) = default;
  };
  Look look() const;

  std::optional<Look> painted_;
};

}  // namespace labdesk
