// The boxes' scroll bar, painted from the renderings it keeps, beside the floor: a plain scroll
// bar of the same size, range, position and palette, painted by the style, next to it in the same
// window and the same run. Each is painted as the toolkit paints the box's bar: after an expose,
// a scroll, or the window losing and regaining the focus; at rest, neither hovered nor pressed.
#include <QCursor>
#include <QPalette>
#include <QScrollBar>
#include <QWidget>
#include <array>

#include "bench_support.h"
#include "boxes/box_scroll_bar.h"

namespace labdesk::bench {
namespace {

// What happens to a bar between its paints.
enum class Change {
  // Painted again as it was, as after an expose.
  none,
  // Scrolled back and forth among the start, the middle and the end, as with Page keys and
  // ctrl+Home and ctrl+End: a few looks, met again and again.
  fewPositions,
  // Scrolled to a new place each time, as by dragging the handle through a long text: a look
  // never met before.
  newPositions,
  // The window deactivated and activated again, as when the student looks at another program.
  activation,
};

// How many places a bar is scrolled through for newPositions: far more than it keeps renderings,
// each a few pixels of the handle's travel from the last.
constexpr int kNewPositions = 100;

// A bar of the boxes' kind and a plain bar, each sized, ranged and coloured as the window's
// question box shows its bar with a megabyte of history, side by side in a window that holds
// nothing else, so that their paints are their own.
class BarsAsTheBoxHasThem {
 public:
  // `inactiveLooksOther`: the palette gives the inactive window other colours, as many desktops'
  // do; with the toolkit's own, losing the focus repaints nothing.
  explicit BarsAsTheBoxHasThem(bool inactiveLooksOther) {
    run_.platform().setBoxText(TextBox::question, SharedText(answerText(kMegabyte, 1)));
    settle();
    const QScrollBar& real = *run_.window().textEdit(TextBox::question).verticalScrollBar();
    QPalette palette = real.palette();
    if (inactiveLooksOther) {
      for (const QPalette::ColorRole role : {QPalette::Button, QPalette::Window, QPalette::Light,
                                             QPalette::Dark, QPalette::Mid, QPalette::Shadow}) {
        palette.setColor(QPalette::Inactive, role,
                         palette.color(QPalette::Active, role).darker(120));
      }
    }
    holder_.setPalette(palette);
    for (QScrollBar* bar : {static_cast<QScrollBar*>(&box_), &plain_}) {
      bar->resize(real.size());
      bar->setPalette(palette);
      bar->setRange(real.minimum(), real.maximum());
      bar->setPageStep(real.pageStep());
      bar->setSingleStep(real.singleStep());
    }
    plain_.move(real.width() * 2, 0);
    holder_.resize(real.width() * 3, real.height());
    // As the window's preparation does while the first input box waits.
    holder_.ensurePolished();
    box_.prepareForActiveWindow();
    // Away from the mouse: under it, the box's bar is painted by the style as it is hovered.
    QCursor::setPos(0, 0);
    holder_.move(50, 50);
    holder_.show();
    other_.setGeometry(50, real.height() + 100, 10, 10);
    other_.show();
    // The toolkit activates each window as it is shown.
    settle();
    activate(holder_);
  }

  BoxScrollBar& box() { return box_; }
  QScrollBar& plain() { return plain_; }
  // Whether the bars are as a student reading the box sees them: in the active window, not under
  // the mouse.
  bool resting() const {
    return holder_.isActiveWindow() && !box_.underMouse() && !plain_.underMouse();
  }

  // Makes the bars' window lose the focus to another and get it back.
  void deactivateAndActivate() {
    activate(other_);
    activate(holder_);
  }

 private:
  static void activate(QWidget& window) {
    QApplication::setActiveWindow(&window);
    settle();
  }

  DesktopRun run_;
  QWidget holder_;
  QWidget other_;
  BoxScrollBar box_{&holder_};
  QScrollBar plain_{Qt::Vertical, &holder_};
};

// The place `bar` is scrolled to for the `step`th paint.
int positionFor(Change change, long maximum, long step) {
  switch (change) {
    case Change::fewPositions: {
      // Each a move from the last, the first from the start where the bar begins.
      constexpr std::array<long, 4> kHalves{1, 2, 1, 0};
      return static_cast<int>(maximum * kHalves[step % 4] / 2);
    }
    case Change::newPositions:
      return static_cast<int>(maximum * (step % kNewPositions + 1) / (kNewPositions + 1));
    default:
      return 0;
  }
}

// Changes `bar` as `change` says and lets the toolkit paint it; returns the seconds taken.
double paintAfter(Change change, QScrollBar& bar, long step) {
  const Clock::time_point start = Clock::now();
  switch (change) {
    case Change::none:
      bar.update();
      break;
    case Change::fewPositions:
    case Change::newPositions:
      bar.setValue(positionFor(change, bar.maximum(), step));
      break;
    case Change::activation:
      break;
  }
  settle();
  return secondsSince(start);
}

// The box's bar against the plain one, each painted after the same change. For activation the
// whole window loses and regains the focus, so the bar not measured is hidden meanwhile.
void BM_ScrollBarPaint(benchmark::State& state) {
  const auto change = static_cast<Change>(state.range(0));
  BarsAsTheBoxHasThem bars(change == Change::activation);
  if (!bars.resting()) state.SkipWithError("the bars are not in the active window, or hovered");
  PaintCounter boxPaints(bars.box());
  PaintCounter plainPaints(bars.plain());

  const auto measure = [&](QScrollBar& bar, QScrollBar& other, long step) {
    if (change != Change::activation) return paintAfter(change, bar, step);
    other.hide();
    settle();
    const Clock::time_point start = Clock::now();
    bars.deactivateAndActivate();
    const double seconds = secondsSince(start);
    other.show();
    settle();
    return seconds;
  };

  AgainstFloor timing;
  long step = 0;
  for (auto _ : state) {
    // Each first every other time, so that neither always paints in the other's wake.
    double seconds = 0;
    double floor = 0;
    if (step % 2 == 0) {
      seconds = measure(bars.box(), bars.plain(), step);
      floor = measure(bars.plain(), bars.box(), step);
    } else {
      floor = measure(bars.plain(), bars.box(), step);
      seconds = measure(bars.box(), bars.plain(), step);
    }
    timing.add(state, seconds, floor);
    ++step;
  }
  // Every change above changes the look, so each bar is painted at least once a step.
  if (boxPaints.paints() < step || plainPaints.paints() < step) {
    state.SkipWithError("a bar was not painted after each change");
  }
  timing.report(state);
}
BENCHMARK(BM_ScrollBarPaint)
    ->ArgName("change")  // 0 none, 1 few positions, 2 new positions, 3 activation
    ->DenseRange(0, 3)
    ->Iterations(500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace labdesk::bench

int main(int argc, char** argv) {
  labdesk::bench::prepareToolkit();
  return labdesk::bench::runBenchmarks(argc, argv);
}
