// What the desktop benchmarks share: the offscreen toolkit, a temporary data root, runs started
// through the real input boxes, paints that are forced and counted, and the ratio of a measured
// operation to the floor measured beside it.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/main_window.h"
#include "gui/qt_platform.h"
#include "platform/process_memory.h"
#include "support/gui/dialog_driver.h"
#include "window/cmd_pend_exp.h"
#include "window/events.h"

namespace labdesk::bench {

using testing::answerFrom;
using testing::DialogDriver;

inline void useOffscreenUnlessChosen() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Silences what the toolkit says about the machine on every start (no runtime folder) and on
// every dialog (the offscreen platform passes no size hints on); before the application is made.
inline void quietToolkitRemarks() {
  static QtMessageHandler toolkitHandler = nullptr;
  toolkitHandler = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.contains(QLatin1String("does not support propagateSizeHints")) ||
            message.contains(QLatin1String("XDG_RUNTIME_DIR not set"))) {
          return;
        }
        if (toolkitHandler != nullptr) toolkitHandler(type, context, message);
      });
}

// Which program a benchmark measures, for the memory settings its start makes.
enum class MeasuredProgram { labdesk, other };

// Offscreen unless a platform was chosen, and without the toolkit's remarks about the machine.
inline void prepareToolkit(MeasuredProgram program = MeasuredProgram::labdesk) {
  // As labdesk's own start does, so that memory is measured as the program keeps it.
  if (program == MeasuredProgram::labdesk) giveLargeBuffersBackWhenFreed();
  useOffscreenUnlessChosen();
  quietToolkitRemarks();
}

// Runs this program's benchmarks, inside a QApplication unless they start child processes of
// their own; `beforeShutdown` runs while the application still exists.
inline int runBenchmarks(int argc, char** argv, bool withApplication = true,
                         const std::function<void()>& beforeShutdown = {}) {
  benchmark::Initialize(&argc, argv);
  std::optional<QApplication> application;
  if (withApplication) application.emplace(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (beforeShutdown) beforeShutdown();
  benchmark::Shutdown();
  return 0;
}

// Runs this program again with `arguments` and returns what it printed, or nothing when it could
// not be started or did not end with status 0. `started` is called right before the start.
inline std::optional<std::string> outputOfChild(std::vector<std::string> arguments,
                                                const std::function<void()>& started = {}) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  char program[] = "/proc/self/exe";
  std::vector<char*> argv{program};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  if (started) started();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string output;
  std::array<char, 256> buffer{};
  for (ssize_t got; (got = read(pipeEnds[0], buffer.data(), buffer.size())) > 0;) {
    output.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return output;
}

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lets every pending event run, paints included.
inline void settle() {
  QCoreApplication::sendPostedEvents();
  QApplication::processEvents();
}

// A temporary data root, removed again at the end.
class TemporaryRoot {
 public:
  TemporaryRoot() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/labdesk-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TemporaryRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryRoot(const TemporaryRoot&) = delete;
  TemporaryRoot& operator=(const TemporaryRoot&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Answers each input box that opens with the next answer, and each message box with OK; counts
// the messages, which no benchmark expects.
// Counts the paints a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints() const { return paints_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return false;
  }

 private:
  int paints_ = 0;
};

// A question bank of one assignment with `questions` question lines of a few hundred characters.
inline std::vector<std::u16string> questionBank(std::size_t questions = 4998) {
  std::vector<std::u16string> bank{u"001.  Bench assignment"};
  for (std::size_t i = 0; i < questions; ++i) {
    std::u16string line = u"Question " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                          u": measure the length of the rubber band when the water depth is ";
    for (std::size_t word = 0; word < 10 + i % 30; ++word) line += u"4 cm, ";
    line += u"and report.";
    bank.push_back(std::move(line));
  }
  return bank;
}

// The window, started through the real input boxes on a bank of its own, and shown.
class DesktopRun {
 public:
  explicit DesktopRun(std::vector<std::u16string> bank = questionBank())
      : platform_({root_.path(), [this] { ++ends_; }, root_.path() + "/drafts"}),
        form_(platform_, std::move(bank)) {
    platform_.connectHandlers(form_);
    std::deque<QString> answers{"1", "Bench Student", "BS", "1"};
    {
      DialogDriver answerer({}, answerFrom(answers, messages_), [](const std::string&) {});
      platform_.runHandler(form_, kLoadHandler);
    }
    platform_.mainWindow().show();
    settle();
  }

  QtPlatform& platform() { return platform_; }
  MainWindow& window() { return platform_.mainWindow(); }
  const std::string& dataRoot() const { return root_.path(); }
  void click(void (cmd_pend_exp::*handler)()) {
    std::deque<QString> noAnswers;
    DialogDriver answerer({}, answerFrom(noAnswers, messages_), [](const std::string&) {});
    platform_.runHandler(form_, handler);
  }
  // Runs a handler that opens no dialog, as the event loop does.
  void run(void (cmd_pend_exp::*handler)()) { platform_.runHandler(form_, handler); }
  // Whether anything went wrong: a message shown, or the program ended.
  bool troubled() const { return messages_ != 0 || ends_ != 0 || form_.ended(); }

 private:
  TemporaryRoot root_;
  int ends_ = 0;
  int messages_ = 0;
  QtPlatform platform_;
  cmd_pend_exp form_;
};

inline constexpr std::size_t kMegabyte = 1'000'000;

inline constexpr std::u16string_view kWords[] = {
    u"the",   u"band",     u"stretched", u"about",    u"1.2",   u"cm",   u"for",   u"every",
    u"4",     u"of",       u"water",     u"depth",    u"graph", u"is",   u"a",     u"straight",
    u"line,", u"although", u"first",     u"point",    u"looks", u"off.", u"I",     u"think",
    u"it",    u"was",      u"still",     u"settling", u"when",  u"read", u"slope", u"area"};

// A line of words of about `length` characters.
inline std::u16string wordLine(std::size_t length, std::size_t seed) {
  std::u16string line;
  for (std::size_t word = seed; line.size() < length; word += 7) {
    if (!line.empty()) line += u' ';
    line += kWords[word % std::size(kWords)];
  }
  return line;
}

// An answer of about `characters` characters in lines of 60 to 120, CR LF between them.
inline std::u16string answerText(std::size_t characters, std::size_t seed) {
  std::u16string answer;
  for (std::size_t line = 0; answer.size() < characters; ++line) {
    if (!answer.empty()) answer += u"\r\n";
    answer += wordLine(60 + (seed + line * 37) % 61, seed + line);
  }
  return answer;
}

// Gives the run a history of about `megabytes`: a question and a recorded answer of many lines at
// a time, through the real commands.
inline void recordHistory(DesktopRun& run, std::size_t megabytes) {
  constexpr std::size_t kPairs = 2400;
  const std::size_t answerSize = megabytes * kMegabyte / kPairs;
  for (std::size_t i = 0; i < kPairs; ++i) {
    run.click(&cmd_pend_exp::cmdNextQuestion_Click);
    run.platform().setBoxText(TextBox::answer, answerText(answerSize, i));
    run.click(&cmd_pend_exp::cmd_enter_response_Click);
  }
  settle();
}

// A bare editor set up as the window's question box: font, wrapping, scroll bar and size.
inline void dressLikeQuestionBox(QPlainTextEdit& bare, const QPlainTextEdit& box) {
  bare.setFont(box.font());
  bare.setVerticalScrollBarPolicy(box.verticalScrollBarPolicy());
  bare.setHorizontalScrollBarPolicy(box.horizontalScrollBarPolicy());
  bare.setLineWrapMode(box.lineWrapMode());
  bare.setWordWrapMode(box.wordWrapMode());
  bare.resize(box.size());
}

// The time of an operation beside the time of its floor, over the iterations of a benchmark:
// the operation's time is the benchmark's, and the floor's and the ratio become counters.
class AgainstFloor {
 public:
  void add(benchmark::State& state, double operationSeconds, double floorSeconds) {
    state.SetIterationTime(operationSeconds);
    addBeside(operationSeconds, floorSeconds);
  }
  // The same operation against a second floor: the iteration's time is set once, by add.
  void addBeside(double operationSeconds, double floorSeconds) {
    operation_ += operationSeconds;
    floor_ += floorSeconds;
    ++count_;
  }
  void report(benchmark::State& state) const {
    if (count_ == 0 || floor_ <= 0) return;
    state.counters["floor_ms"] = floor_ * 1e3 / count_;
    state.counters["ratio"] = operation_ / floor_;
  }

 private:
  double operation_ = 0;
  double floor_ = 0;
  int count_ = 0;
};

// Presses a key in `widget` and lets the press be painted; returns the seconds taken.
inline double timedKeystroke(QWidget& widget, int key, const QString& text = {},
                             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const Clock::time_point start = Clock::now();
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(&widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(&widget, &release);
  settle();
  return secondsSince(start);
}

// The slowest and the total of timings, beside the same for their floor.
class SlowestAgainstFloor {
 public:
  void add(benchmark::State& state, double seconds, double floorSeconds) {
    timing_.add(state, seconds, floorSeconds);
    slowest_ = std::max(slowest_, seconds);
    slowestFloor_ = std::max(slowestFloor_, floorSeconds);
  }
  void report(benchmark::State& state) const {
    timing_.report(state);
    state.counters["slowest_ms"] = slowest_ * 1e3;
    state.counters["floor_slowest_ms"] = slowestFloor_ * 1e3;
    if (slowestFloor_ > 0) state.counters["slowest_ratio"] = slowest_ / slowestFloor_;
  }

 private:
  AgainstFloor timing_;
  double slowest_ = 0;
  double slowestFloor_ = 0;
};

// The editor's text in its own paragraph shape: its paragraphs, soft-broken ones included, ended
// by '\n', and the line separators inside them kept. A bare editor given it holds the same
// paragraphs with the same characters as the box.
inline QString paragraphShape(const QPlainTextEdit& edit) {
  QString shape;
  shape.reserve(edit.document()->characterCount());
  for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
    if (block != edit.document()->begin()) shape += u'\n';
    shape += block.text();
  }
  return shape;
}

inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace labdesk::bench
