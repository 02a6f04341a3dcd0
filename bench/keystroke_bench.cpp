// A keystroke in a box holding one paragraph of megabytes, typed or pasted, at its start, middle
// and end, beside the floor: the same keystroke in the same box of a window whose boxes are empty.
// The target is a frame (16 ms) for the slowest of 50, and at most 3 times the floor. Beside it, a
// second floor: the same keystroke at the same character of a bare editor that holds what the box
// shows of the line as one paragraph. A key that pushes a word to the next row moves every row
// after it, and any text box lays out and paints those rows again.
#include <QClipboard>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "bench_support.h"

namespace labdesk::bench {
namespace {

enum class Made { typed, pasted };
enum class Where { start, middle, end };

// A lab report of `characters` without a line break.
std::u16string oneParagraph(std::size_t characters) {
  std::u16string text;
  for (std::size_t seed = 0; text.size() < characters; ++seed) {
    if (!text.empty()) text += u' ';
    text += wordLine(300, seed);
  }
  text.resize(characters);
  return text;
}

// Types `text` into the box as an input method commits it, a few hundred characters at a time.
void typeInto(QPlainTextEdit& box, std::u16string_view text) {
  constexpr std::size_t kCommit = 500;
  for (std::size_t at = 0; at < text.size(); at += kCommit) {
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromStdU16String(std::u16string(text.substr(at, kCommit))));
    QApplication::sendEvent(&box, &commit);
  }
}

void pasteInto(QPlainTextEdit& box, std::u16string_view text) {
  QGuiApplication::clipboard()->setText(QString::fromStdU16String(std::u16string(text)));
  box.paste();
}

// A window whose box holds the paragraph, kept from one repetition to the next.
struct Filled {
  std::unique_ptr<DesktopRun> run;
  std::tuple<int, long, int> made{-1, 0, 0};
};
Filled filled;
std::unique_ptr<DesktopRun> emptyRun;

DesktopRun& runWithParagraph(TextBox box, long megabytes, Made made) {
  const std::tuple<int, long, int> wanted{static_cast<int>(box), megabytes, static_cast<int>(made)};
  if (!filled.run || filled.made != wanted) {
    filled.run.reset();
    filled.run = std::make_unique<DesktopRun>();
    QPlainTextEdit& edit = filled.run->window().textEdit(box);
    edit.setFocus();
    const std::u16string text = oneParagraph(static_cast<std::size_t>(megabytes) * kMegabyte);
    if (made == Made::typed) {
      typeInto(edit, text);
    } else {
      pasteInto(edit, text);
    }
    settle();
    filled.made = wanted;
  }
  return *filled.run;
}

void placeCursor(QPlainTextEdit& edit, Where where) {
  QTextCursor cursor(edit.document());
  const int last = edit.document()->characterCount() - 1;
  cursor.setPosition(where == Where::start ? 0 : where == Where::middle ? last / 2 : last);
  edit.setTextCursor(cursor);
  edit.ensureCursorVisible();
  settle();
}

// A bare editor dressed as the box, holding the rows the box shows as one paragraph, its cursor at
// the character where the box's is.
class ScreenfulBox {
 public:
  explicit ScreenfulBox(const QPlainTextEdit& box) {
    dressLikeQuestionBox(edit_, box);
    edit_.show();
    QTextCursor first = box.cursorForPosition(QPoint(0, 0));
    first.movePosition(QTextCursor::StartOfLine);
    const QWidget& view = *box.viewport();
    QTextCursor last = box.cursorForPosition(QPoint(view.width() - 1, view.height() - 1));
    last.movePosition(QTextCursor::EndOfLine);
    QTextCursor shown = first;
    shown.setPosition(last.position(), QTextCursor::KeepAnchor);
    // The line has no line break of its own: every paragraph end in it is a soft break.
    QString text = shown.selectedText();
    const int caret = box.textCursor().position() - first.position();
    const qsizetype breaksBefore = QStringView(text)
                                       .first(std::clamp<qsizetype>(caret, 0, text.size()))
                                       .count(QChar::ParagraphSeparator);
    text.remove(QChar::ParagraphSeparator);
    edit_.setPlainText(text);
    QTextCursor cursor(edit_.document());
    cursor.setPosition(
        std::clamp(caret - static_cast<int>(breaksBefore), 0, static_cast<int>(text.size())));
    edit_.setTextCursor(cursor);
    settle();
  }
  QPlainTextEdit& edit() { return edit_; }

 private:
  QPlainTextEdit edit_;
};

void BM_KeystrokeInLongParagraph(benchmark::State& state) {
  const TextBox box = state.range(0) == 0 ? TextBox::answer : TextBox::question;
  const Made made = state.range(2) == 0 ? Made::typed : Made::pasted;
  const Where where = static_cast<Where>(state.range(3));
  DesktopRun& run = runWithParagraph(box, state.range(1), made);
  if (!emptyRun) emptyRun = std::make_unique<DesktopRun>();
  QPlainTextEdit& edit = run.window().textEdit(box);
  QPlainTextEdit& empty = emptyRun->window().textEdit(box);
  emptyRun->platform().setBoxText(box, u"");
  const std::size_t before = run.platform().boxText(box).size();
  placeCursor(edit, where);
  PaintCounter paints(*edit.viewport());
  ScreenfulBox screenful(edit);

  SlowestAgainstFloor timing;
  double plainFloor = 0;
  for (auto _ : state) {
    edit.setFocus();
    const double seconds = timedKeystroke(edit, Qt::Key_X, QStringLiteral("x"));
    empty.setFocus();
    const double floor = timedKeystroke(empty, Qt::Key_X, QStringLiteral("x"));
    screenful.edit().setFocus();
    plainFloor += timedKeystroke(screenful.edit(), Qt::Key_X, QStringLiteral("x"));
    timing.add(state, seconds, floor);
  }
  state.counters["plain_floor_ms"] = plainFloor * 1e3 / static_cast<double>(state.iterations());
  if (run.troubled() || emptyRun->troubled()) state.SkipWithError("the run did not go as expected");
  if (run.platform().boxText(box).size() != before + static_cast<std::size_t>(state.iterations())) {
    state.SkipWithError("the box does not hold what was typed");
  }
  if (paints.paints() == 0) state.SkipWithError("the box was never painted");
  state.counters["paragraphs"] = edit.document()->blockCount();
  timing.report(state);
}
BENCHMARK(BM_KeystrokeInLongParagraph)
    ->ArgNames({"question", "MB", "pasted", "at"})
    ->ArgsProduct({{0, 1}, {1, 5}, {0, 1}, {0, 1, 2}})
    ->Iterations(50)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace labdesk::bench

int main(int argc, char** argv) {
  labdesk::bench::prepareToolkit();
  return labdesk::bench::runBenchmarks(argc, argv, true, [] {
    labdesk::bench::filled.run.reset();
    labdesk::bench::emptyRun.reset();
  });
}
