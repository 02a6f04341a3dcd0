// The pend-exp timer through the real picture box: what a tick costs at the first circles and at
// the 100,000th, and what share of the processor the running timer takes.
#include <QEventLoop>
#include <algorithm>
#include <vector>

#include "bench_support.h"
#include "gui/picture_box_widget.h"

namespace labdesk::bench {
namespace {

constexpr int kCircles = 100'000;
constexpr int kSample = 1'000;

// The median seconds of `ticks` ticks, each painted before the next: the circles' radii vary, and
// so does what a tick paints.
double tickSeconds(DesktopRun& run, int ticks) {
  std::vector<double> seconds;
  seconds.reserve(static_cast<std::size_t>(ticks));
  for (int tick = 0; tick < ticks; ++tick) {
    const Clock::time_point start = Clock::now();
    run.run(kTimerHandler);
    settle();
    seconds.push_back(secondsSince(start));
  }
  const auto middle = seconds.begin() + ticks / 2;
  std::nth_element(seconds.begin(), middle, seconds.end());
  return *middle;
}

// A tick's cost at circles 99,001 to 100,000 against circles 1 to 1,000.
void BM_TimerTick(benchmark::State& state) {
  for (auto _ : state) {
    DesktopRun run;
    PaintCounter paints(run.window().pictureBox(PictureBox::picture1));
    const double first = tickSeconds(run, kSample);
    tickSeconds(run, kCircles - 2 * kSample);
    const double last = tickSeconds(run, kSample);
    state.SetIterationTime(last);
    state.counters["first_us"] = first * 1e6;
    state.counters["last_to_first"] = last / first;
    if (run.troubled()) state.SkipWithError("the run did not go as expected");
    if (paints.paints() < kCircles / 2) state.SkipWithError("the ticks were not painted");
  }
}
BENCHMARK(BM_TimerTick)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The running timer as the student starts it, for a few seconds of the event loop: its share of
// one processor and the ticks it ran.
void BM_RunningTimer(benchmark::State& state) {
  for (auto _ : state) {
    DesktopRun run;
    PaintCounter paints(run.window().pictureBox(PictureBox::picture1));
    run.click(&cmd_pend_exp::cmd_pend_exp_Click);
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(3), &loop, &QEventLoop::quit);
    const double cpuBefore = cpuSeconds();
    const Clock::time_point start = Clock::now();
    loop.exec();
    const double wall = secondsSince(start);
    const double cpu = cpuSeconds() - cpuBefore;
    run.window().timer().stop();
    state.SetIterationTime(cpu);
    state.counters["cpu_percent"] = 100 * cpu / wall;
    state.counters["paints_per_s"] = paints.paints() / wall;
    if (run.troubled()) state.SkipWithError("the run did not go as expected");
  }
}
BENCHMARK(BM_RunningTimer)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace labdesk::bench

int main(int argc, char** argv) {
  labdesk::bench::prepareToolkit();
  return labdesk::bench::runBenchmarks(argc, argv);
}
