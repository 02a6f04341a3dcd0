// Start-up in a fresh process each time, beside a bare toolkit program: from the process's start
// to the first input box painted, and from the last start-up answer to the window painted. The
// bare program shows one input box, then one widget with 30 children of the window's kinds.

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "bench_support.h"
#include "window/control_table.h"

extern char** environ;

namespace labdesk::bench {
namespace {

// When a child reached each phase, in nanoseconds of the monotonic clock that all processes share.
struct Phases {
  long long firstInputBoxPainted = 0;
  long long lastAnswer = 0;
  long long windowPainted = 0;
};

long long nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Watches every paint in the process: answers each input box once it is painted, and ends the
// event loop once the window is.
class PhaseProbe : public QObject {
 public:
  explicit PhaseProbe(std::deque<QString> answers) : answers_(std::move(answers)) {
    qApp->installEventFilter(this);
    // A child that never gets there must not hold up the benchmark.
    QTimer::singleShot(std::chrono::seconds(20), [] { std::_Exit(EXIT_FAILURE); });
  }
  void watchWindow(QWidget& window) { window_ = &window; }
  const Phases& phases() const { return phases_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    QWidget* top = static_cast<QWidget*>(watched)->window();
    if (auto* dialog = qobject_cast<QInputDialog*>(top); dialog != nullptr && dialog != answered_) {
      answered_ = dialog;
      // Once the whole dialog has painted.
      QTimer::singleShot(0, this, [this, box = QPointer<QInputDialog>(dialog)] { answer(box); });
    } else if (top == window_ && top->isVisible() && !windowSeen_) {
      windowSeen_ = true;
      QTimer::singleShot(0, this, [this] {
        phases_.windowPainted = nowNanoseconds();
        QApplication::quit();
      });
    }
    return false;
  }

 private:
  void answer(const QPointer<QInputDialog>& dialog) {
    if (phases_.firstInputBoxPainted == 0) phases_.firstInputBoxPainted = nowNanoseconds();
    if (dialog == nullptr) return;
    dialog->setTextValue(answers_.empty() ? QString() : answers_.front());
    if (!answers_.empty()) answers_.pop_front();
    if (answers_.empty()) phases_.lastAnswer = nowNanoseconds();
    dialog->accept();
  }

  std::deque<QString> answers_;
  QPointer<QWidget> answered_;
  QWidget* window_ = nullptr;
  bool windowSeen_ = false;
  Phases phases_;
};

void printPhases(const Phases& phases) {
  std::printf("%lld %lld %lld\n", phases.firstInputBoxPainted, phases.lastAnswer,
              phases.windowPainted);
}

// labdesk's start-up as its entry point does it, on the data root named by the third argument.
int runDesktop(int argc, char** argv) {
  if (argc < 3) return EXIT_FAILURE;
  const std::string root = argv[2];
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("labdesk"));
  PhaseProbe probe({"1", "Bench Student", "BS", "1"});
  QtPlatform platform({root, [] {}, root + "/drafts"});
  cmd_pend_exp form(platform);
  platform.connectHandlers(form);
  probe.watchWindow(platform.mainWindow());
  platform.runHandler(form, kLoadHandler);
  if (form.ended()) return EXIT_FAILURE;
  platform.mainWindow().show();
  QApplication::exec();
  printPhases(probe.phases());
  return EXIT_SUCCESS;
}

QWidget* bareControl(ControlKind kind, QWidget& parent) {
  switch (kind) {
    case ControlKind::commandButton:
      return new QPushButton(QStringLiteral("button"), &parent);
    case ControlKind::textBox:
      return new QLineEdit(QStringLiteral("1"), &parent);
    case ControlKind::label:
      return new QLabel(QStringLiteral("label"), &parent);
    case ControlKind::listBox:
      return new QListWidget(&parent);
    case ControlKind::pictureBox:
      return new QFrame(&parent);
    case ControlKind::timer:
      return new QWidget(&parent);
  }
  return nullptr;
}

// One input box, then one widget with 30 children: a plain toolkit widget for each control of
// the window, the two multi-line boxes as plain-text editors, at the controls' places.
int runBare(int argc, char** argv) {
  QApplication application(argc, argv);
  PhaseProbe probe({"1"});
  {
    QInputDialog dialog;
    dialog.setWindowTitle(QStringLiteral("labdesk"));
    dialog.setLabelText(QStringLiteral("Assignment Number:  "));
    dialog.exec();
  }
  QWidget window;
  window.resize(10875 / 15, 8595 / 15);
  for (const ControlSpec& entry : controlTable()) {
    QWidget* child =
        entry.multiLine ? new QPlainTextEdit(&window) : bareControl(entry.kind, window);
    child->setGeometry(entry.left / 15, entry.top / 15, entry.width / 15, entry.height / 15);
  }
  probe.watchWindow(window);
  window.show();
  QApplication::exec();
  printPhases(probe.phases());
  return EXIT_SUCCESS;
}

// Starts this program again as a child of the given kind on the given data root; its phases, and
// when it was started.
std::optional<std::pair<long long, Phases>> runChild(const char* kind, const std::string& root) {
  long long started = 0;
  const std::optional<std::string> output =
      outputOfChild({std::string("--child=") + kind, root}, [&] { started = nowNanoseconds(); });
  if (!output) return std::nullopt;
  Phases phases;
  if (std::sscanf(output->c_str(), "%lld %lld %lld", &phases.firstInputBoxPainted,
                  &phases.lastAnswer, &phases.windowPainted) != 3) {
    return std::nullopt;
  }
  return std::make_pair(started, phases);
}

// Runs labdesk and the bare program once each per iteration; `phase` picks the seconds measured.
// labdesk starts as for a student who has worked on this day before: the record files exist.
template <typename Phase>
void againstBareProgram(benchmark::State& state, Phase phase) {
  const TemporaryRoot root;
  if (!runChild("desktop", root.path())) state.SkipWithError("the first run failed");
  AgainstFloor timing;
  for (auto _ : state) {
    const auto bare = runChild("bare", root.path());
    const auto desktop = runChild("desktop", root.path());
    if (!bare || !desktop) {
      state.SkipWithError("a child program failed");
      return;
    }
    timing.add(state, phase(desktop->first, desktop->second) / 1e9,
               phase(bare->first, bare->second) / 1e9);
  }
  timing.report(state);
}

void BM_StartToFirstInputBox(benchmark::State& state) {
  againstBareProgram(state, [](long long started, const Phases& phases) {
    return static_cast<double>(phases.firstInputBoxPainted - started);
  });
}
BENCHMARK(BM_StartToFirstInputBox)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LastAnswerToWindowPainted(benchmark::State& state) {
  againstBareProgram(state, [](long long, const Phases& phases) {
    return static_cast<double>(phases.windowPainted - phases.lastAnswer);
  });
}
BENCHMARK(BM_LastAnswerToWindowPainted)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace labdesk::bench

int main(int argc, char** argv) {
  labdesk::bench::prepareToolkit();
  if (argc >= 2 && std::strcmp(argv[1], "--child=desktop") == 0) {
    return labdesk::bench::runDesktop(argc, argv);
  }
  if (argc >= 2 && std::strcmp(argv[1], "--child=bare") == 0) {
    return labdesk::bench::runBare(argc, argv);
  }
  return labdesk::bench::runBenchmarks(argc, argv, false);
}
