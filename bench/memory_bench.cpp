// Peak memory of a run whose history holds tens of megabytes, shown whole by "display everything",
// each in a fresh process so that no other benchmark's peak mixes in.

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "bench_support.h"

extern char** environ;

namespace labdesk::bench {
namespace {

// The process's peak resident memory so far, in kilobytes.
long peakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Measured {
  long startKilobytes = 0;     // the window shown, before the run's history
  long recordedKilobytes = 0;  // the history recorded, before it is shown
  long peakKilobytes = 0;
  long historyCharacters = 0;
};

// The child: a run through the real commands, its history shown whole and painted.
int runMeasuredChild(int argc, char** argv) {
  if (argc < 3) return EXIT_FAILURE;
  const std::size_t megabytes = std::stoul(argv[2]);
  QApplication application(argc, argv);
  DesktopRun run;
  Measured measured;
  measured.startKilobytes = peakKilobytes();
  recordHistory(run, megabytes);
  measured.recordedKilobytes = peakKilobytes();
  run.click(&cmd_pend_exp::cmd_displayCumulativeText_Click);
  settle();
  measured.historyCharacters = static_cast<long>(run.platform().boxText(TextBox::question).size());
  measured.peakKilobytes = peakKilobytes();
  if (run.troubled()) return EXIT_FAILURE;
  std::printf("%ld %ld %ld %ld\n", measured.startKilobytes, measured.recordedKilobytes,
              measured.peakKilobytes, measured.historyCharacters);
  return EXIT_SUCCESS;
}

std::optional<Measured> measureInChild(long megabytes) {
  const std::optional<std::string> output = outputOfChild({"--child", std::to_string(megabytes)});
  if (!output) return std::nullopt;
  Measured measured;
  if (std::sscanf(output->c_str(), "%ld %ld %ld %ld", &measured.startKilobytes,
                  &measured.recordedKilobytes, &measured.peakKilobytes,
                  &measured.historyCharacters) != 4) {
    return std::nullopt;
  }
  return measured;
}

// The time is the child's whole run; the counters are what matters: the peak, and the peak per
// character of history, which is the peak over the history's size in bytes (a character of it is
// one byte in the record files).
void BM_PeakMemoryWithHistory(benchmark::State& state) {
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const std::optional<Measured> measured = measureInChild(state.range(0));
    if (!measured) {
      state.SkipWithError("the child run failed");
      return;
    }
    state.SetIterationTime(secondsSince(start));
    const double characters = static_cast<double>(measured->historyCharacters);
    const double peak = static_cast<double>(measured->peakKilobytes) * 1024;
    const double atStart = static_cast<double>(measured->startKilobytes) * 1024;
    state.counters["history_MB"] = characters / kMegabyte;
    state.counters["peak_MB"] = peak / kMegabyte;
    state.counters["start_MB"] = atStart / kMegabyte;
    state.counters["recorded_MB"] =
        static_cast<double>(measured->recordedKilobytes) * 1024 / kMegabyte;
    state.counters["peak_per_char"] = peak / characters;
    state.counters["growth_per_char"] = (peak - atStart) / characters;
  }
}
BENCHMARK(BM_PeakMemoryWithHistory)
    ->ArgName("MB")
    ->Arg(10)
    ->Arg(50)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace labdesk::bench

int main(int argc, char** argv) {
  labdesk::bench::prepareToolkit();
  if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) {
    return labdesk::bench::runMeasuredChild(argc, argv);
  }
  return labdesk::bench::runBenchmarks(argc, argv, false);
}
