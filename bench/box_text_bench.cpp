// The question box under megabytes of text, each case beside its floor: a next-question click on a
// box that holds megabytes against the same click on an empty box, and "display everything" and
// "display notes" against a bare editor showing the same text (the notes with their line breaks).
#include <QAbstractSlider>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "bench_support.h"
#include "platform/drive_paths.h"
#include "record/record_format.h"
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
  // Shows `text` and paints it; returns the seconds taken.
  double show(const QString& text) {
    const Clock::time_point start = Clock::now();
    edit_.setPlainText(text);
    settle();
    return secondsSince(start);
  }
  int paints() const { return paints_.paints(); }

 private:
  QPlainTextEdit edit_;
  PaintCounter paints_;
};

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
  BareBox bare(run.window().textEdit(TextBox::question));
  bare.show(shown);
  PaintCounter paints(*run.window().textEdit(TextBox::question).viewport());

  AgainstFloor timing;
  for (auto _ : state) {
    const double floor = bare.show(shown);
    // As the question flow leaves the box; shown again unchanged, the history would cost nothing.
    run.platform().setBoxText(TextBox::question, u"\r\nThe question last shown");
    settle();
    const Clock::time_point start = Clock::now();
    run.click(&cmd_pend_exp::cmd_displayCumulativeText_Click);
    settle();
    timing.add(state, secondsSince(start), floor);
  }
  if (run.troubled()) state.SkipWithError("the run did not go as expected");
  if (paints.paints() == 0 || bare.paints() == 0) state.SkipWithError("a box was never painted");
  state.counters["history_MB"] = static_cast<double>(shown.size()) / kMegabyte;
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

// The lines of a notes file of about `bytes`, as save-as-notes writes its blocks.
std::vector<std::u16string> notesLines(std::size_t bytes) {
  using namespace record;
  std::vector<std::u16string> lines;
  std::size_t size = 0;
  for (std::size_t note = 0; size < bytes; ++note) {
    std::vector<std::u16string> block{
        std::u16string(kSeparatorLine), std::u16string(kTimeIndent) + u"14:03:27",
        std::u16string(kTimeIndent) + u"03-14-202614:03:27",
        u"Question: " + wordLine(150 + note % 250, note), std::u16string(kSeparatorLine)};
    const std::u16string noteText = answerText(150 + note % 500, note);
    std::size_t start = 0;
    for (std::size_t end = noteText.find(u"\r\n"); start != std::u16string::npos;
         end = noteText.find(u"\r\n", start)) {
      std::u16string line = noteText.substr(start, end == std::u16string::npos ? end : end - start);
      block.push_back((start == 0 ? std::u16string(kNotesPrefix) : std::u16string()) + line);
      start = end == std::u16string::npos ? end : end + 2;
    }
    block.push_back(std::u16string(kClosingLine) + u"       ");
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
    timing.add(state, seconds, bare.show(before + joinedLines));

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

}  // namespace
}  // namespace labdesk::bench

int main(int argc, char** argv) {
  labdesk::bench::prepareToolkit();
  return labdesk::bench::runBenchmarks(argc, argv, true,
                                       [] { labdesk::bench::historyRuns.clear(); });
}
