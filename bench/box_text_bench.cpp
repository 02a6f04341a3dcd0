// The question box under megabytes of text, each case beside its floor: a next-question click on a
// box that holds megabytes against the same click on an empty box, and after the student edited
// the box against the same click on an untouched one; "display everything" and "display notes"
// against a bare editor given the same text in the box's own paragraph shape (and, as a second
// column, one paragraph per line); keystrokes and scrolls with 50 MB shown.
#include <QAbstractSlider>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QWheelEvent>
#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "bench_support.h"
#include "formats/record_layout.h"
#include "platform/drive_paths.h"
#include "text/shared_text.h"

namespace labdesk::bench {
namespace {

constexpr std::u16string_view kQuestionTag = u" <-<-<-<-  Q/A:   ";
constexpr std::u16string_view kAnswerTag = u" YOUR ANSWER  ->->->->  ";

// A box's worth of history as "display everything" puts it there: tagged questions of a few
// hundred characters run together with tagged answers of a few lines, newest first.
SharedText historyLike(std::size_t characters) {
  NewestFirstText history;
  for (std::size_t i = 0; history.size() < characters; ++i) {
    history.prepend(kQuestionTag, wordLine(150 + i % 300, i));
    history.prepend(kAnswerTag, answerText(200 + i % 400, i));
  }
  return history.text();
}

// Question lines run together with no line break at all, as many clicks leave the box, put there
// the same way.
SharedText runTogether(std::size_t characters) {
  NewestFirstText lines;
  for (std::size_t i = 0; lines.size() < characters; ++i)
    lines.prepend({}, wordLine(150 + i % 300, i));
  return lines.text();
}

// The text as a bare editor takes it: every CR LF a '\n'.
QString editorText(std::u16string_view text) {
  QString result = QString::fromStdU16String(std::u16string(text));
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return result;
}

// A bare editor in a window of its own, dressed as the question box.
class BareBox {
 public:
  explicit BareBox(const QPlainTextEdit& questionBox) : paints_(*edit_.viewport()) {
    dressLikeQuestionBox(edit_, questionBox);
    edit_.show();
    settle();
  }
  // Shows `text` and paints it; returns the seconds taken. The editor is emptied first, as the
  // box is before its own timer starts: tearing down what it showed is no part of showing.
  double show(const QString& text) {
    edit_.clear();
    settle();
    const Clock::time_point start = Clock::now();
    edit_.setPlainText(text);
    settle();
    return secondsSince(start);
  }
  // Puts `text` in front of what it shows and paints it; returns the seconds taken.
  double insertAtStart(const QString& text) {
    const Clock::time_point start = Clock::now();
    QTextCursor(edit_.document()).insertText(text);
    settle();
    return secondsSince(start);
  }
  int paints() const { return paints_.paints(); }

 private:
  QPlainTextEdit edit_;
  PaintCounter paints_;
};

// The floor of one paragraph per line, beside the shape-matched one.
void reportNaiveFloor(benchmark::State& state, const AgainstFloor& naive) {
  naive.report(state);
  state.counters["naive_floor_ms"] = state.counters["floor_ms"];
  state.counters["naive_ratio"] = state.counters["ratio"];
}

// 1. A next-question click on a box that holds megabytes, against the same click on an empty box.
void BM_NextQuestion(benchmark::State& state) {
  const std::size_t characters = static_cast<std::size_t>(state.range(0)) * kMegabyte;
  const SharedText held = state.range(1) == 0 ? historyLike(characters) : runTogether(characters);
  DesktopRun full;
  DesktopRun empty;
  full.platform().setBoxText(TextBox::question, held);
  settle();
  PaintCounter paints(*empty.window().textEdit(TextBox::question).viewport());

  AgainstFloor timing;
  double slowest = 0;
  for (auto _ : state) {
    empty.platform().setBoxText(TextBox::question, u"");
    settle();
    Clock::time_point start = Clock::now();
    empty.click(&cmd_pend_exp::cmdNextQuestion_Click);
    settle();
    const double floor = secondsSince(start);

    start = Clock::now();
    full.click(&cmd_pend_exp::cmdNextQuestion_Click);
    settle();
    const double seconds = secondsSince(start);
    timing.add(state, seconds, floor);
    slowest = std::max(slowest, seconds);
  }
  if (full.troubled() || empty.troubled()) state.SkipWithError("the run did not go as expected");
  if (full.platform().boxText(TextBox::question).size() <= characters) {
    state.SkipWithError("the clicks did not append to the box");
  }
  if (paints.paints() == 0) state.SkipWithError("the box was never painted");
  timing.report(state);
  // The first click after the box was set copies the shared text once as it outgrows its buffer.
  state.counters["slowest_ms"] = slowest * 1e3;
}
BENCHMARK(BM_NextQuestion)
    ->ArgNames({"MB", "one_line"})
    ->ArgsProduct({{1, 10, 50}, {0, 1}})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Runs kept from one repetition to the next; they go before the application does.
std::map<std::size_t, std::unique_ptr<DesktopRun>> historyRuns;

DesktopRun& runWithHistory(std::size_t megabytes) {
  std::unique_ptr<DesktopRun>& run = historyRuns[megabytes];
  if (!run) {
    run = std::make_unique<DesktopRun>();
    recordHistory(*run, megabytes);
  }
  return *run;
}

// 2. "display everything" against a bare editor showing the same text.
void BM_DisplayEverything(benchmark::State& state) {
  DesktopRun& run = runWithHistory(static_cast<std::size_t>(state.range(0)));
  run.click(&cmd_pend_exp::cmd_displayCumulativeText_Click);
  settle();
  const QString shown = editorText(run.platform().boxText(TextBox::question).str());
  const QString shape = paragraphShape(run.window().textEdit(TextBox::question));
  BareBox bare(run.window().textEdit(TextBox::question));
  bare.show(shown);
  PaintCounter paints(*run.window().textEdit(TextBox::question).viewport());

  AgainstFloor timing;
  AgainstFloor naive;
  for (auto _ : state) {
    const double naiveFloor = bare.show(shown);
    const double floor = bare.show(shape);
    // As the question flow leaves the box; shown again unchanged, the history would cost nothing.
    run.platform().setBoxText(TextBox::question, u"\r\nThe question last shown");
    settle();
    const Clock::time_point start = Clock::now();
    run.click(&cmd_pend_exp::cmd_displayCumulativeText_Click);
    settle();
    const double seconds = secondsSince(start);
    timing.add(state, seconds, floor);
    naive.addBeside(seconds, naiveFloor);
  }
  if (run.troubled()) state.SkipWithError("the run did not go as expected");
  if (paints.paints() == 0 || bare.paints() == 0) state.SkipWithError("a box was never painted");
  state.counters["history_MB"] = static_cast<double>(shown.size()) / kMegabyte;
  reportNaiveFloor(state, naive);
  timing.report(state);
}
BENCHMARK(BM_DisplayEverything)
    ->ArgName("MB")
    ->Arg(10)
    ->Arg(50)
    ->Iterations(3)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 2b. "display everything" again after one next-question click, against the cost of what changed:
// the new entry put in front of the same history in a bare editor of the box's paragraph shape.
void BM_DisplayEverythingAgain(benchmark::State& state) {
  DesktopRun& run = runWithHistory(static_cast<std::size_t>(state.range(0)));
  run.click(&cmd_pend_exp::cmd_displayCumulativeText_Click);
  settle();
  BareBox bare(run.window().textEdit(TextBox::question));
  bare.show(paragraphShape(run.window().textEdit(TextBox::question)));

  AgainstFloor timing;
  for (auto _ : state) {
    const std::size_t before = run.platform().boxText(TextBox::question).size();
    run.click(&cmd_pend_exp::cmdNextQuestion_Click);
    settle();
    const Clock::time_point start = Clock::now();
    run.click(&cmd_pend_exp::cmd_displayCumulativeText_Click);
    settle();
    const double seconds = secondsSince(start);
    const SharedText shown = run.platform().boxText(TextBox::question);
    const QString entry = editorText(shown.slice(0, shown.size() - before).str());
    timing.add(state, seconds, bare.insertAtStart(entry));
  }
  if (run.troubled()) state.SkipWithError("the run did not go as expected");
  timing.report(state);
}
BENCHMARK(BM_DisplayEverythingAgain)
    ->ArgName("MB")
    ->Arg(50)
    ->Iterations(3)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The lines of a notes file of about `bytes`, as save-as-notes writes its blocks.
std::vector<std::u16string> notesLines(std::size_t bytes) {
  using namespace record;
  std::vector<std::u16string> lines;
  std::size_t size = 0;
  for (std::size_t note = 0; size < bytes; ++note) {
    std::vector<std::u16string> block{
        std::u16string(kSeparatorLine.text()), std::u16string(kTimeIndent.text()) + u"14:03:27",
        std::u16string(kTimeIndent.text()) + u"03-14-202614:03:27",
        u"Question: " + wordLine(150 + note % 250, note), std::u16string(kSeparatorLine.text())};
    const std::u16string noteText = answerText(150 + note % 500, note);
    std::size_t start = 0;
    for (std::size_t end = noteText.find(u"\r\n"); start != std::u16string::npos;
         end = noteText.find(u"\r\n", start)) {
      std::u16string line = noteText.substr(start, end == std::u16string::npos ? end : end - start);
      block.push_back((start == 0 ? std::u16string(kNotesPrefix.text()) : std::u16string()) + line);
      start = end == std::u16string::npos ? end : end + 2;
    }
    block.push_back(std::u16string(kClosingLine.text()) + u"       ");
    for (std::u16string& line : block) {
      size += line.size() + 2;
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

void writeNotesFile(const std::string& path, const std::vector<std::u16string>& lines) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::u16string& line : lines) {
    for (const char16_t c : line) out.put(static_cast<char>(c));  // plain ASCII
    out << "\r\n";
  }
}

double timedScroll(QScrollBar& bar, int value) {
  const Clock::time_point start = Clock::now();
  bar.setValue(value);
  settle();
  return secondsSince(start);
}

// 3. "display notes": the notes run together into one line, against the same text shown with its
// line breaks; then a keystroke in the answer box and scrolls of the question box.
void BM_DisplayNotes(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * 1000;
  DesktopRun run;
  const std::vector<std::u16string> lines = notesLines(bytes);
  writeNotesFile(mapWindowsPath(u"z:\\izerevad\\notes_Bench_Student.txt", run.dataRoot()), lines);
  std::size_t notesSize = 0;
  for (const std::u16string& line : lines) notesSize += line.size();
  QString joinedLines;
  for (const std::u16string& line : lines) {
    if (!joinedLines.isEmpty()) joinedLines += u'\n';
    joinedLines += QString::fromStdU16String(line);
  }
  QPlainTextEdit& question = run.window().textEdit(TextBox::question);
  QPlainTextEdit& answer = run.window().textEdit(TextBox::answer);
  BareBox bare(question);
  PaintCounter paints(*question.viewport());

  AgainstFloor timing;
  AgainstFloor naive;
  double slowestKeystroke = 0;
  double slowestScroll = 0;
  for (auto _ : state) {
    run.platform().setBoxText(TextBox::question, u"");
    run.click(&cmd_pend_exp::cmdNextQuestion_Click);
    settle();
    const Clock::time_point start = Clock::now();
    run.click(&cmd_pend_exp::cmd_display_note_file_Click);
    settle();
    const double seconds = secondsSince(start);

    const SharedText shown = run.platform().boxText(TextBox::question);
    const QString before = editorText(shown.str().substr(0, shown.size() - notesSize));
    const double naiveFloor = bare.show(before + joinedLines);
    timing.add(state, seconds, bare.show(paragraphShape(question)));
    naive.addBeside(seconds, naiveFloor);

    answer.setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    const Clock::time_point typed = Clock::now();
    QApplication::sendEvent(&answer, &press);
    settle();
    slowestKeystroke = std::max(slowestKeystroke, secondsSince(typed));

    QScrollBar& bar = *question.verticalScrollBar();
    const Clock::time_point paged = Clock::now();
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    settle();
    slowestScroll = std::max(slowestScroll, secondsSince(paged));
    slowestScroll = std::max(slowestScroll, timedScroll(bar, bar.maximum() / 2));
    slowestScroll = std::max(slowestScroll, timedScroll(bar, bar.maximum()));
    slowestScroll = std::max(slowestScroll, timedScroll(bar, 0));
  }
  if (run.troubled()) state.SkipWithError("the run did not go as expected");
  if (paints.paints() == 0 || bare.paints() == 0) state.SkipWithError("a box was never painted");
  reportNaiveFloor(state, naive);
  timing.report(state);
  state.counters["keystroke_ms"] = slowestKeystroke * 1e3;
  state.counters["scroll_ms"] = slowestScroll * 1e3;
}
BENCHMARK(BM_DisplayNotes)
    ->ArgName("KB")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A second window with the same history, for the floors that need one.
std::map<std::size_t, std::unique_ptr<DesktopRun>> untouchedRuns;

DesktopRun& untouchedRunWithHistory(std::size_t megabytes) {
  std::unique_ptr<DesktopRun>& run = untouchedRuns[megabytes];
  if (!run) {
    run = std::make_unique<DesktopRun>();
    recordHistory(*run, megabytes);
  }
  return *run;
}

void putCursorAt(QPlainTextEdit& edit, int position) {
  QTextCursor cursor(edit.document());
  cursor.setPosition(position);
  edit.setTextCursor(cursor);
  edit.ensureCursorVisible();
  settle();
}

// 4. A next-question click after the student typed a character in the middle of the history
// shown whole, against the same click on a window showing the same history untouched.
void BM_NextQuestionAfterEdit(benchmark::State& state) {
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  DesktopRun& edited = runWithHistory(megabytes);
  DesktopRun& untouched = untouchedRunWithHistory(megabytes);
  for (DesktopRun* run : {&edited, &untouched}) {
    run->click(&cmd_pend_exp::cmd_displayCumulativeText_Click);
    settle();
  }
  QPlainTextEdit& box = edited.window().textEdit(TextBox::question);
  QPlainTextEdit& untouchedBox = untouched.window().textEdit(TextBox::question);
  const std::size_t before = edited.platform().boxText(TextBox::question).size();

  SlowestAgainstFloor timing;
  for (auto _ : state) {
    // Both boxes scrolled to their middle, so that both clicks show the box from its start again.
    putCursorAt(untouchedBox, untouchedBox.document()->characterCount() / 2);
    putCursorAt(box, box.document()->characterCount() / 2);
    box.setFocus();
    timedKeystroke(box, Qt::Key_X, QStringLiteral("x"));
    Clock::time_point start = Clock::now();
    edited.click(&cmd_pend_exp::cmdNextQuestion_Click);
    settle();
    const double seconds = secondsSince(start);
    start = Clock::now();
    untouched.click(&cmd_pend_exp::cmdNextQuestion_Click);
    settle();
    timing.add(state, seconds, secondsSince(start));
  }
  if (edited.troubled() || untouched.troubled()) {
    state.SkipWithError("the run did not go as expected");
  }
  if (edited.platform().boxText(TextBox::question).size() <=
      before + static_cast<std::size_t>(state.iterations())) {
    state.SkipWithError("the clicks did not append to the box");
  }
  timing.report(state);
}
BENCHMARK(BM_NextQuestionAfterEdit)
    ->ArgName("MB")
    ->Arg(50)
    ->Iterations(20)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// 5. A keystroke with the history of 50 MB shown whole: in the question box at its start, middle
// and end, and in the answer box; against the same keystroke in an empty box of a fresh window.
void BM_KeystrokeWithHistoryShown(benchmark::State& state) {
  DesktopRun& run = runWithHistory(static_cast<std::size_t>(state.range(0)));
  run.click(&cmd_pend_exp::cmd_displayCumulativeText_Click);
  settle();
  DesktopRun empty;
  const TextBox box = state.range(1) == 3 ? TextBox::answer : TextBox::question;
  QPlainTextEdit& edit = run.window().textEdit(box);
  QPlainTextEdit& emptyEdit = empty.window().textEdit(box);
  empty.platform().setBoxText(box, u"");
  if (box == TextBox::question) {
    const int last = edit.document()->characterCount() - 1;
    putCursorAt(edit, state.range(1) == 0 ? 0 : state.range(1) == 1 ? last / 2 : last);
  }
  PaintCounter paints(*edit.viewport());

  SlowestAgainstFloor timing;
  for (auto _ : state) {
    edit.setFocus();
    const double seconds = timedKeystroke(edit, Qt::Key_X, QStringLiteral("x"));
    emptyEdit.setFocus();
    timing.add(state, seconds, timedKeystroke(emptyEdit, Qt::Key_X, QStringLiteral("x")));
  }
  if (run.troubled() || empty.troubled()) state.SkipWithError("the run did not go as expected");
  if (paints.paints() == 0) state.SkipWithError("the box was never painted");
  timing.report(state);
}
BENCHMARK(BM_KeystrokeWithHistoryShown)
    ->ArgNames({"MB", "at"})  // at: 0 start, 1 middle, 2 end of the question box; 3 answer box
    ->ArgsProduct({{50}, {0, 1, 2, 3}})
    ->Iterations(50)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// 6. Scrolling the question box with the history of 50 MB shown whole: a wheel step, ctrl+End
// and ctrl+Home, and the scroll bar dragged to a place; the slowest of 50 of each.
void BM_ScrollWithHistoryShown(benchmark::State& state) {
  DesktopRun& run = runWithHistory(static_cast<std::size_t>(state.range(0)));
  run.click(&cmd_pend_exp::cmd_displayCumulativeText_Click);
  settle();
  QPlainTextEdit& edit = run.window().textEdit(TextBox::question);
  QScrollBar& bar = *edit.verticalScrollBar();
  edit.setFocus();
  const auto timed = [](const std::function<void()>& scroll) {
    const Clock::time_point start = Clock::now();
    scroll();
    settle();
    return secondsSince(start);
  };
  double slowestWheel = 0;
  double slowestEnd = 0;
  double slowestDrag = 0;
  std::size_t step = 0;
  for (auto _ : state) {
    const double wheel = timed([&] {
      const QPointF at(edit.viewport()->width() / 2.0, edit.viewport()->height() / 2.0);
      QWheelEvent event(at, edit.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(edit.viewport(), &event);
    });
    const double end =
        timedKeystroke(edit, step % 2 == 0 ? Qt::Key_End : Qt::Key_Home, {}, Qt::ControlModifier);
    const double drag = timed([&] {
      bar.setSliderDown(true);
      bar.setSliderPosition(static_cast<int>(bar.maximum() * ((step * 37) % 100) / 100));
      bar.setSliderDown(false);
    });
    ++step;
    slowestWheel = std::max(slowestWheel, wheel);
    slowestEnd = std::max(slowestEnd, end);
    slowestDrag = std::max(slowestDrag, drag);
    state.SetIterationTime(std::max({wheel, end, drag}));
  }
  if (run.troubled()) state.SkipWithError("the run did not go as expected");
  state.counters["wheel_slowest_ms"] = slowestWheel * 1e3;
  state.counters["ctrl_end_slowest_ms"] = slowestEnd * 1e3;
  state.counters["drag_slowest_ms"] = slowestDrag * 1e3;
  state.counters["slowest_ms"] = std::max({slowestWheel, slowestEnd, slowestDrag}) * 1e3;
}
BENCHMARK(BM_ScrollWithHistoryShown)
    ->ArgName("MB")
    ->Arg(50)
    ->Iterations(50)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace labdesk::bench

int main(int argc, char** argv) {
  labdesk::bench::prepareToolkit();
  return labdesk::bench::runBenchmarks(argc, argv, true, [] {
    labdesk::bench::historyRuns.clear();
    labdesk::bench::untouchedRuns.clear();
  });
}
