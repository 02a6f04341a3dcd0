// Peak memory of a run whose history holds tens of megabytes, shown whole by "display everything",
// then a next-question click on the box untouched and after a character typed in it; the same
// history made as students make it, each answer pasted and recorded; and of a report of megabytes
// pasted into the answer box. Each in a fresh process so that no other
// benchmark's peak mixes in.

#include <QClipboard>
#include <QTextCursor>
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

enum Scenario : long { kShown, kNextQuestion, kNextQuestionAfterEdit, kPasted, kPastedHistory };

// Pastes a report of `megabytes` without a line break into the answer box, and types in its
// middle.
void pasteReport(DesktopRun& run, std::size_t megabytes) {
  std::u16string report;
  for (std::size_t seed = 0; report.size() < megabytes * kMegabyte; ++seed) {
    report += wordLine(300, seed) + u" ";
  }
  QPlainTextEdit& box = run.window().textEdit(TextBox::answer);
  box.setFocus();
  QGuiApplication::clipboard()->setText(QString::fromStdU16String(report));
  box.paste();
  settle();
  QTextCursor middle(box.document());
  middle.setPosition(box.document()->characterCount() / 2);
  box.setTextCursor(middle);
  for (int key = 0; key < 10; ++key) timedKeystroke(box, Qt::Key_X, QStringLiteral("x"));
}

// The history as students make it: each answer pasted into the answer box and recorded, one
// after another.
void pasteHistory(DesktopRun& run, std::size_t megabytes) {
  constexpr std::size_t kAnswers = 125;
  const std::size_t answerSize = megabytes * kMegabyte / kAnswers;
  QPlainTextEdit& box = run.window().textEdit(TextBox::answer);
  for (std::size_t i = 0; i < kAnswers; ++i) {
    run.click(&cmd_pend_exp::cmdNextQuestion_Click);
    box.setFocus();
    box.selectAll();
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(answerText(answerSize, i)));
    box.paste();
    settle();
    run.click(&cmd_pend_exp::cmd_enter_response_Click);
  }
  QGuiApplication::clipboard()->clear();
  settle();
}

// The child: a run through the real commands, its history shown whole and painted.
int runMeasuredChild(int argc, char** argv) {
  if (argc < 4) return EXIT_FAILURE;
  const std::size_t megabytes = std::stoul(argv[2]);
  const long scenario = std::stol(argv[3]);
  QApplication application(argc, argv);
  DesktopRun run;
  Measured measured;
  measured.startKilobytes = peakKilobytes();
  if (scenario == kPasted) {
    pasteReport(run, megabytes);
    measured.recordedKilobytes = measured.startKilobytes;
    measured.historyCharacters = static_cast<long>(run.platform().boxText(TextBox::answer).size());
    measured.peakKilobytes = peakKilobytes();
    std::printf("%ld %ld %ld %ld\n", measured.startKilobytes, measured.recordedKilobytes,
                measured.peakKilobytes, measured.historyCharacters);
    return run.troubled() ? EXIT_FAILURE : EXIT_SUCCESS;
  }
  if (scenario == kPastedHistory) {
    pasteHistory(run, megabytes);
  } else {
    recordHistory(run, megabytes);
  }
  measured.recordedKilobytes = peakKilobytes();
  run.click(&cmd_pend_exp::cmd_displayCumulativeText_Click);
  settle();
  measured.historyCharacters = static_cast<long>(run.platform().boxText(TextBox::question).size());
  if (scenario == kNextQuestionAfterEdit) {
    QPlainTextEdit& box = run.window().textEdit(TextBox::question);
    QTextCursor middle(box.document());
    middle.setPosition(box.document()->characterCount() / 2);
    box.setTextCursor(middle);
    box.setFocus();
    timedKeystroke(box, Qt::Key_X, QStringLiteral("x"));
  }
  if (scenario != kShown) {
    run.click(&cmd_pend_exp::cmdNextQuestion_Click);
    settle();
  }
  measured.peakKilobytes = peakKilobytes();
  if (run.troubled()) return EXIT_FAILURE;
  std::printf("%ld %ld %ld %ld\n", measured.startKilobytes, measured.recordedKilobytes,
              measured.peakKilobytes, measured.historyCharacters);
  return EXIT_SUCCESS;
}

std::optional<Measured> measureInChild(long megabytes, long scenario) {
  const std::optional<std::string> output =
      outputOfChild({"--child", std::to_string(megabytes), std::to_string(scenario)});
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
    const std::optional<Measured> measured = measureInChild(state.range(0), state.range(1));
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
    // then: 0 shown, 1 next question, 2 next question after an edit, 4 shown, the history made by
    // pasting each answer
    ->ArgNames({"MB", "then"})
    ->Args({10, kShown})
    ->Args({50, kShown})
    ->Args({50, kNextQuestion})
    ->Args({50, kNextQuestionAfterEdit})
    ->Args({10, kPastedHistory})
    ->Args({50, kPastedHistory})
    ->Iterations(1)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A report of megabytes pasted into the answer box without a line break, and typed in.
void BM_PeakMemoryWithPastedReport(benchmark::State& state) {
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const std::optional<Measured> measured = measureInChild(state.range(0), kPasted);
    if (!measured) {
      state.SkipWithError("the child run failed");
      return;
    }
    state.SetIterationTime(secondsSince(start));
    const double peak = static_cast<double>(measured->peakKilobytes) * 1024;
    const double atStart = static_cast<double>(measured->startKilobytes) * 1024;
    state.counters["report_MB"] = static_cast<double>(measured->historyCharacters) / kMegabyte;
    state.counters["peak_MB"] = peak / kMegabyte;
    state.counters["start_MB"] = atStart / kMegabyte;
    state.counters["growth_per_char"] =
        (peak - atStart) / static_cast<double>(measured->historyCharacters);
  }
}
BENCHMARK(BM_PeakMemoryWithPastedReport)
    ->ArgName("MB")
    ->Arg(5)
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
