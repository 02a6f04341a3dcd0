// The answer box's draft, each case beside its floor: a keystroke in the answer box with drafts
// kept, against the same keystroke in a window whose drafts are off; a draft of 1 MB written,
// against writing the same bytes to a new file with fsync, renaming it over the old one and
// syncing the folder; and the window's share of keeping that draft after a pause in typing.
#include <fcntl.h>
#include <unistd.h>

#include <QKeyEvent>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench_support.h"
#include "boxes/box_edit.h"
#include "gui/qt_draft_files.h"
#include "window/draft.h"

namespace labdesk::bench {
namespace {

void typeKey(QWidget& box, QChar character) {
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
  QApplication::sendEvent(&box, &press);
  QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
  QApplication::sendEvent(&box, &release);
}

std::string draftPath(const DesktopRun& run) {
  return run.dataRoot() + "/drafts/" + draftFileName(u"Bench Student", u"001");
}

// 1. A keystroke, events and paints included, with drafts on and off, the two runs taking turns.
// Every second of typing the drafts run keeps the box: that time is part of its keystrokes.
void BM_Keystroke(benchmark::State& state) {
  DesktopRun on;
  DesktopRun off;
  // Nothing hears the answer box's edits: no draft is ever kept.
  QObject::disconnect(&off.window(), &MainWindow::answerEdited, nullptr, nullptr);
  const std::u16string answer = answerText(static_cast<std::size_t>(state.range(0)), 7);
  for (DesktopRun* run : {&on, &off}) {
    run->click(&cmd_pend_exp::cmdNextQuestion_Click);
    run->platform().setBoxText(TextBox::answer, answer);
    run->window().textEdit(TextBox::answer).setFocus();
    settle();
  }
  QWidget& onBox = on.window().textEdit(TextBox::answer);
  QWidget& offBox = off.window().textEdit(TextBox::answer);

  AgainstFloor timing;
  std::size_t typed = 0;
  const Clock::time_point began = Clock::now();
  for (auto _ : state) {
    const QChar character = QLatin1Char("the band stretched "[typed++ % 19]);
    Clock::time_point start = Clock::now();
    typeKey(offBox, character);
    settle();
    const double floor = secondsSince(start);
    start = Clock::now();
    typeKey(onBox, character);
    settle();
    timing.add(state, secondsSince(start), floor);
  }
  const double seconds = secondsSince(began);
  // The last keystrokes' draft, once its second is up.
  const Clock::time_point waited = Clock::now();
  while (secondsSince(waited) < 1.5) settle();
  on.platform().draftFiles().finish();
  std::ifstream written(draftPath(on), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(written), {}};
  const std::optional<Draft> draft = parseDraft(bytes);
  if (!draft || draft->text != on.platform().boxText(TextBox::answer).str()) {
    state.SkipWithError("the draft does not hold the box's text");
  }
  if (std::filesystem::exists(draftPath(off))) state.SkipWithError("drafts were not off");
  if (on.troubled() || off.troubled()) state.SkipWithError("the run did not go as expected");
  state.counters["typing_s"] = seconds;
  timing.report(state);
}
BENCHMARK(BM_Keystroke)
    ->ArgName("chars")
    ->Arg(2000)
    ->Arg(100000)
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Writes the bytes as a careful program would by hand: a new file, write, fsync, rename over the
// old one, fsync of the folder.
double writeByHand(const std::string& path, const std::string& bytes) {
  const Clock::time_point start = Clock::now();
  const std::string temporary = path + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    std::abort();
  }
  const int folder = ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY);
  ::fsync(folder);
  ::close(folder);
  return secondsSince(start);
}

// 2. A draft of 1 MB written: handed to the drafts folder until it is on the disk.
void BM_DraftOfOneMegabyte(benchmark::State& state) {
  TemporaryRoot root;
  QtDraftFiles drafts(root.path() + "/drafts");
  const std::string bytes = draftBytes({u"Bench Student", u"001", u"12-07-2026", u"14:03:27",
                                        u"Question A", answerText(kMegabyte, 3)});
  drafts.replace("warm.txt", "x");  // the folder made
  drafts.finish();
  const std::string floorPath = root.path() + "/drafts/by-hand.txt";

  AgainstFloor timing;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    drafts.replace("draft.txt", bytes);
    drafts.finish();
    const double seconds = secondsSince(start);
    timing.add(state, seconds, writeByHand(floorPath, bytes));
  }
  std::string written;
  if (drafts.read("draft.txt", written) != 0 || written != bytes) {
    state.SkipWithError("the draft was not written whole");
  }
  state.counters["draft_MB"] = static_cast<double>(bytes.size()) / kMegabyte;
  timing.report(state);
}
BENCHMARK(BM_DraftOfOneMegabyte)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// 3. The window's share of keeping a draft of 1 MB, once after a pause in typing: the box read
// back from the editor and the file's text made, against reading the editor's text plainly and
// encoding it as UTF-8.
void BM_PauseWithOneMegabyte(benchmark::State& state) {
  DesktopRun run;
  run.click(&cmd_pend_exp::cmdNextQuestion_Click);
  run.platform().setBoxText(TextBox::answer, answerText(kMegabyte, 3));
  BoxEdit& box = run.window().textEdit(TextBox::answer);
  box.setFocus();

  AgainstFloor timing;
  for (auto _ : state) {
    // Typed in, so that the box is read back from the editor as after any typing.
    typeKey(box, QLatin1Char('x'));
    settle();
    Clock::time_point start = Clock::now();
    const QByteArray plain = box.toPlainText().toUtf8();
    const double floor = secondsSince(start);
    benchmark::DoNotOptimize(plain.data());
    typeKey(box, QLatin1Char('x'));
    settle();
    start = Clock::now();
    run.run(kTypingPausedHandler);
    timing.add(state, secondsSince(start), floor);
    run.platform().draftFiles().finish();
  }
  if (!std::filesystem::exists(draftPath(run))) state.SkipWithError("no draft was written");
  if (run.troubled()) state.SkipWithError("the run did not go as expected");
  timing.report(state);
}
BENCHMARK(BM_PauseWithOneMegabyte)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace labdesk::bench

int main(int argc, char** argv) {
  labdesk::bench::prepareToolkit();
  return labdesk::bench::runBenchmarks(argc, argv);
}
