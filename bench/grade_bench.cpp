// The grading window on a class of 2,000 students: opening an assignment (target: under a
// second) beside the same rows read by a plain query into a plain editor, and the next answer
// (target: within a frame, 16 ms) beside a plain editor given the same answer's text; and on a
// class whose answers are 5 MB without a line break, the next answer (target: within a frame)
// beside a plain editor given a screenful of it.
#include <QPlainTextEdit>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "boxes/box_paragraphs.h"
#include "course/course_store.h"
#include "grade/grade_window.h"

namespace labdesk {
namespace {

constexpr int kStudents = 2'000;
constexpr int kQuestions = 5;
constexpr std::size_t kMegabyteStudents = 3;

std::string utf8(const std::u16string& text) {
  return QString::fromStdU16String(text).toStdString();
}

// The answer of student `s` to question `q` (from 1).
using AnswerOf = std::function<std::string(int s, int q)>;

// A course record of `students` students, each with `answer` to each of `questions` questions;
// with `extras`, a second answer to the first question from every fourth, a note from every third,
// and a mark on the first question from every second.
void writeClass(const std::string& path, int students, int questions, const AnswerOf& answer,
                bool extras) {
  course::Database db(path, course::Database::Mode::create);
  course::Transaction transaction(db);
  db.exec(
      "INSERT INTO files (id, content, path, kind, collected) VALUES "
      "(1, x'01', 'send.txt', 'send', '2027-03-01 10:00:00')");
  course::Statement entry(db,
                          "INSERT INTO entries (identity, name, initials, assignment, "
                          "question_text, kind, date, time, text, file_id, line, "
                          "marked_question) VALUES (?1, ?2, 'ST', '001', ?3, ?4, '2027-03-01', "
                          "?5, ?6, 1, ?7, ?8)");
  course::Statement mark(db,
                         "INSERT INTO marks (assignment, question, student, points, comment, "
                         "marked_by, marked_at, version) VALUES ('001', 1, ?1, 4, "
                         "'Show the units.', 'ann', '2027-03-02 09:00:00', 1)");
  std::int64_t line = 0;
  const auto add = [&](const std::string& name, int question, const char* kind,
                       const std::string& time, const std::string& text) {
    ++line;
    entry.bindBlob(1, std::to_string(line)).bind(2, name);
    entry.bind(3, "`q00" + std::to_string(question) + " Question " + std::to_string(question) +
                      ": measure the band again and say what changed.");
    entry.bind(4, kind).bind(5, time).bind(6, text).bind(7, line);
    entry.bind(8, static_cast<std::int64_t>(question));
    entry.step();
    entry.reset();
  };
  for (int s = 0; s < students; ++s) {
    const std::string name = "Student " + std::to_string(10'000 + s);
    for (int q = 1; q <= questions; ++q) {
      add(name, q, "response", "10:0" + std::to_string(q) + ":00", answer(s, q));
    }
    if (!extras) continue;
    if (s % 4 == 0) add(name, 1, "response", "11:00:00", "Measured again: 1.3 cm.");
    if (s % 3 == 0) add(name, 2, "note", "10:30:00", "Ask about the units.");
    if (s % 2 == 0) {
      mark.bind(1, name);
      mark.step();
      mark.reset();
    }
  }
  transaction.commit();
}

const std::string& classRecord() {
  static bench::TemporaryRoot root;
  static const std::string path = [] {
    const std::string record = root.path() + "/course.sqlite";
    writeClass(
        record, kStudents, kQuestions,
        [](int s, int q) {
          return utf8(bench::answerText(400, static_cast<std::size_t>(s * 7 + q)));
        },
        true);
    return record;
  }();
  return path;
}

// A class of a few students whose every answer is a different 5 MB paste without a line break.
const std::string& megabyteAnswersRecord() {
  static bench::TemporaryRoot root;
  static const std::string path = [] {
    const std::string record = root.path() + "/course.sqlite";
    writeClass(
        record, static_cast<int>(kMegabyteStudents), 1,
        [](int s, int q) {
          return utf8(bench::wordLine(5'000'000, static_cast<std::size_t>(s * 7 + q)));
        },
        false);
    return record;
  }();
  return path;
}

QPlainTextEdit& answerViewOf(grade::GradeWindow& window) {
  return *window.findChild<QPlainTextEdit*>(QStringLiteral("Answer"));
}

// From a window with no record to the first answer of the assignment on screen. The floor: the
// assignment's answers read by one plain query into memory, and the first put in a plain editor
// of the same size and painted.
void BM_OpenAssignment(benchmark::State& state) {
  const std::string& record = classRecord();
  bench::AgainstFloor figures;
  for (auto _ : state) {
    grade::GradeWindow window({nullptr, "ann", 0});
    window.show();
    bench::settle();
    bench::Clock::time_point start = bench::Clock::now();
    window.openRecord(QString::fromStdString(record));
    bench::settle();
    const double opened = bench::secondsSince(start);
    if (window.session() == nullptr || window.session()->placeCount() != kStudents * kQuestions) {
      state.SkipWithError("the assignment did not open");
      return;
    }

    QPlainTextEdit bare;
    bench::dressLikeQuestionBox(bare, answerViewOf(window));
    bare.show();
    bench::settle();
    start = bench::Clock::now();
    {
      course::Database db(record, course::Database::Mode::write);
      course::Statement rows(db,
                             "SELECT name, initials, question_text, kind, date, time, text "
                             "FROM entries WHERE assignment = '001' ORDER BY name, initials, "
                             "date, time",
                             course::Statement::Rows::many);
      std::vector<std::string> texts;
      while (rows.step()) {
        texts.push_back(rows.text(0));
        texts.push_back(rows.text(2));
        texts.push_back(rows.text(6));
      }
      bare.setPlainText(QString::fromStdString(texts.at(2)));
      bench::settle();
    }
    figures.add(state, opened, bench::secondsSince(start));
  }
  figures.report(state);
}
BENCHMARK(BM_OpenAssignment)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Moves the window on `record` back and forth over the first question's answers of its first
// `students` students, as PgDown or Enter moves, each move timed until it is painted; the mark is
// read again from the record on the way, as the window does. Beside each, a plain editor of the
// same size is given `floorText` of the answer view and painted (nothing: the answer shown is not
// the one expected).
void timeNextAnswers(benchmark::State& state, const std::string& record, std::size_t students,
                     const std::function<QString(const QPlainTextEdit&)>& floorText) {
  grade::GradeWindow window({nullptr, "ann", 0});
  window.show();
  window.openRecord(QString::fromStdString(record));
  bench::settle();
  QPlainTextEdit& view = answerViewOf(window);
  QPlainTextEdit bare;
  bench::dressLikeQuestionBox(bare, view);
  bare.show();
  bench::settle();
  bench::AgainstFloor figures;
  bool forward = true;
  for (auto _ : state) {
    const std::optional<grade::Place> before = window.place();
    if (before->student == 0) forward = true;
    if (before->student + 1 == students) forward = false;
    bench::Clock::time_point start = bench::Clock::now();
    const bool moved = forward ? window.nextAnswer() : window.previousAnswer();
    bench::settle();
    const double took = bench::secondsSince(start);
    if (!moved || window.place() == before) {
      state.SkipWithError("the window did not move");
      return;
    }
    const QString shown = floorText(view);
    if (shown.isEmpty()) {
      state.SkipWithError("the answer shown is not the one expected");
      return;
    }
    start = bench::Clock::now();
    bare.setPlainText(shown);
    bench::settle();
    figures.add(state, took, bench::secondsSince(start));
  }
  figures.report(state);
}

// The next answer, by question. The floor: the same answer's text.
void BM_NextAnswer(benchmark::State& state) {
  timeNextAnswers(state, classRecord(), std::size_t{kStudents},
                  [](const QPlainTextEdit& view) { return view.toPlainText(); });
}
BENCHMARK(BM_NextAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

// The next answer, when it and the answer left are 5 MB without a line break. The floor: a
// screenful of that answer (what the view shows of it), the least any editor lays out and paints
// to show it. A plain editor given the whole answer is no floor: it lays the one paragraph out
// whole (some 1.6 s), the very cost the window's boxes are there to avoid.
void BM_NextAnswerOfMegabytes(benchmark::State& state) {
  timeNextAnswers(
      state, megabyteAnswersRecord(), kMegabyteStudents, [](const QPlainTextEdit& view) {
        if (view.document()->characterCount() < 5'000'000) return QString();
        const QPoint viewEnd(view.viewport()->width(), view.viewport()->height());
        return QString::fromStdU16String(
            readerText(*view.document(), 0, view.cursorForPosition(viewEnd).position()));
      });
}
BENCHMARK(BM_NextAnswerOfMegabytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace labdesk

int main(int argc, char** argv) {
  // labdesk-grade keeps the C library's memory settings as they are.
  labdesk::bench::prepareToolkit(labdesk::bench::MeasuredProgram::other);
  return labdesk::bench::runBenchmarks(argc, argv);
}
