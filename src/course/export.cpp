// labdesk-course export: one row per response or note (long), or one row per student and
// assignment with the latest response to each question (wide).
#include "course/export.h"

#include <QCommandLineParser>
#include <iostream>
#include <map>
#include <set>
#include <tuple>

#include "course/answers.h"
#include "course/command_line.h"
#include "course/commands.h"
#include "course/csv.h"
#include "course/diagnostics.h"
#include "course/marks.h"
#include "course/output.h"
#include "formats/bank_files.h"
#include "formats/bank_lines.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

// A question without a number gets an empty cell.
std::string numberLabel(const std::optional<int>& number) {
  return number ? std::to_string(*number) : std::string();
}

void longCsv(CourseView& view, const ExportRequest& request, CheckedOutput& out) {
  appendCsvRecord(out.buffer(), {"name", "initials", "assignment", "question", "kind", "date",
                                 "time", "question_text", "text"});
  // Writes one row per answer in the order forEachAnswer gives them, letting the output write out
  // its buffer after each row instead of only at the end.
  view.forEachAnswer(request.assignment, [&](const Answer& a) {
    appendCsvRecord(out.buffer(),
                    {a.name, a.initials, a.assignment, numberLabel(a.number), a.kind, a.date,
                     a.time, a.questionText, a.text},
                    request.formulas);
    out.flushIfFull();
  });
}

// The column of each question: its number, or "?1", "?2" for lines no bank numbers.
std::vector<std::string> questionColumns(const AssignmentView* assignment) {
  std::vector<std::string> columns;
  if (assignment == nullptr) return columns;
  int unnumbered = 0;
  for (const QuestionView& question : assignment->questions) {
    // Only unnumbered questions advance the counter, so two of them among numbered ones become
    // "?1" and "?2" whatever their position.
    columns.push_back(question.number ? question.label() : "?" + std::to_string(++unnumbered));
  }
  return columns;
}

// Gives an empty cell when there is no roster, so the roster column holds one of three texts only
// when that column exists.
std::string rosterStatus(const CourseView& view, const StudentView& student) {
  if (!view.hasRoster()) return {};
  if (!student.onRoster) return "not on roster";
  return student.handedIn ? "on roster" : "handed in nothing";
}

void wideCsv(CourseView& view, const AssignmentView* assignment, const ExportRequest& request,
             CheckedOutput& out) {
  const std::vector<std::string> columns = questionColumns(assignment);
  std::vector<std::string> header = {"name", "initials", "assignment"};
  if (view.hasRoster()) header.push_back("roster");
  header.insert(header.end(), columns.begin(), columns.end());
  appendCsvRecord(out.buffer(), header);
  // With no assignment, only the header row is written.
  if (assignment == nullptr) return;
  // The second header line holds the questions as students read them.
  std::vector<std::string> texts(header.size() - columns.size());
  texts.front() = assignment->heading();
  for (const QuestionView& question : assignment->questions) texts.push_back(question.shown);
  appendCsvRecord(out.buffer(), texts, request.formulas);

  view.forEachStudentOf(
      assignment->assignment, [&](const StudentView& student, const std::vector<Answer>& answers) {
        std::vector<std::string> row = {student.name, student.initials, assignment->assignment};
        if (view.hasRoster()) row.push_back(rosterStatus(view, student));
        // Has one slot per question, indexed by a.question; a question with no response stays an
        // empty cell.
        std::vector<std::string> latest(assignment->questions.size());
        // Oldest first, so a later response replaces an earlier one.
        for (const Answer& a : answers) {
          // Notes are skipped; only responses fill cells.
          if (a.kind == "response") latest[a.question] = a.text;
        }
        row.insert(row.end(), std::make_move_iterator(latest.begin()),
                   std::make_move_iterator(latest.end()));
        appendCsvRecord(out.buffer(), row, request.formulas);
        out.flushIfFull();
      });
}

void statusCsv(CourseView& view, const ExportRequest& request, CheckedOutput& out) {
  std::vector<std::string> header = {"name", "initials", "assignment", "question", "status"};
  if (view.hasRoster()) header.push_back("roster");
  header.push_back("question_text");
  appendCsvRecord(out.buffer(), header);
  for (const AssignmentView& assignment : view.assignments()) {
    // Assignments without a number are left out of the status export.
    if (assignment.assignment.empty()) continue;
    if (request.assignment && assignment.assignment != *request.assignment) continue;
    view.forEachStudentOf(assignment.assignment, [&](const StudentView& student,
                                                     const std::vector<Answer>& answers) {
      std::vector<std::size_t> responses(assignment.questions.size());
      for (const Answer& a : answers) {
        // Counts responses per question index; notes do not count.
        if (a.kind == "response") ++responses[a.question];
      }
      for (std::size_t i = 0; i < assignment.questions.size(); ++i) {
        const std::size_t count = responses[i];
        // The status follows the count: 0 gives "missing", 1 gives "answered", and 3 gives
        // "answered 3 times".
        std::vector<std::string> row = {
            student.name, student.initials, assignment.assignment, assignment.questions[i].label(),
            count == 0
                ? "missing"
                : (count == 1 ? "answered" : "answered " + std::to_string(count) + " times")};
        if (view.hasRoster()) row.push_back(rosterStatus(view, student));
        row.push_back(assignment.questions[i].shown);
        appendCsvRecord(out.buffer(), row, request.formulas);
      }
      // Flushes once per student, after all of that student's question rows.
      out.flushIfFull();
    });
  }
}

// One row per student of the roster (or, without one, per student who handed in), a column of
// points per numbered question and the total, as a learning platform's grade import takes them:
// the platform matches its students by the e-mail or student id column.
void gradesCsv(Database& db, CourseView& view, const AssignmentView* assignment,
               FormulaCells formulas, CheckedOutput& out) {
  std::vector<const QuestionView*> questions;
  std::vector<std::string> header = {"student id", "name", "e-mail"};
  if (assignment != nullptr) {
    for (const QuestionView& question : assignment->questions) {
      // Unnumbered questions get no points column, because marks are looked up by question number.
      if (!question.number) continue;
      questions.push_back(&question);
      header.push_back("question " + question.label());
    }
  }
  header.push_back("total");
  appendCsvRecord(out.buffer(), header);
  if (assignment == nullptr) return;
  const std::vector<StudentView>& students = view.students(assignment->assignment);
  const AssignmentMarks given = loadAssignmentMarks(db, assignment->assignment);
  const auto row = [&](const std::string& id, const std::string& name, const std::string& email,
                       const std::optional<std::string>& recordName) {
    std::vector<std::string> cells = {id, name, email};
    // Only marks that are found are added. A student without marks gets empty question cells and a
    // total of pointsText(0).
    double total = 0;
    for (const QuestionView* question : questions) {
      // Without a record name, such as a roster student who handed nothing in, no mark is looked
      // up.
      const Mark* mark = recordName ? given.find(*question->number, *recordName) : nullptr;
      cells.push_back(mark ? pointsText(mark->points) : std::string());
      if (mark) total += mark->points;
    }
    cells.push_back(pointsText(total));
    appendCsvRecord(out.buffer(), cells, formulas);
    out.flushIfFull();
  };
  if (!view.hasRoster()) {
    // Without a roster, the id and e-mail cells stay empty, and the student's name serves both as
    // the shown name and as the key for its marks.
    for (const StudentView& student : students) row("", student.name, "", student.name);
    return;
  }
  for (const RosterStudent& listed : view.roster()) {
    std::optional<std::string> recordName;
    for (const StudentView& student : students) {
      // Compares roster and record names through rosterKey. The first student who handed in and
      // matches is used; if none matches, the row is written with empty mark cells.
      if (student.handedIn && rosterKey(student.name) == rosterKey(listed.name)) {
        recordName = student.name;
        break;
      }
    }
    row(listed.studentId, listed.name, listed.email, recordName);
  }
}

}  // namespace

int exportCsv(const ExportRequest& asked, std::ostream& out, std::ostream& err) {
  Diagnostics diagnostics(err);
  // Works on a copy so the padded assignment number does not change the caller's request.
  ExportRequest request = asked;
  // The run headers hold the number padded as the student's program padded it.
  if (request.assignment) {
    request.assignment = toUtf8(paddedAssignmentNumber(fromUtf8(*request.assignment)));
  }
  try {
    Database db(request.database, Database::Mode::readOnly);
    CourseView view(db, request.banks);
    CheckedOutput csv(out, "export", "the CSV", err);
    switch (request.shape) {
      case CsvShape::long_:
        longCsv(view, request, csv);
        break;
      case CsvShape::wide: {
        // Wide needs exactly one assignment, while long and status take none or one.
        const std::optional<const AssignmentView*> assignment =
            oneAssignmentOf(view, request.assignment, "export", err);
        if (!assignment) return 2;  // a usage error: told, and no count of problems
        wideCsv(view, *assignment, request, csv);
        break;
      }
      case CsvShape::status:
        statusCsv(view, request, csv);
        break;
      case CsvShape::grades: {
        const std::optional<const AssignmentView*> assignment =
            oneAssignmentOf(view, request.assignment, "export", err);
        if (!assignment) return 2;
        gradesCsv(db, view, *assignment, request.formulas, csv);
        break;
      }
    }
    // A failed write counts as an error, so the closing count shows it and the exit status is 1.
    const bool written = csv.finish();
    if (!written) diagnostics.countError();
    diagnostics.printCount("export");
    return written ? 0 : 1;
  } catch (const std::exception& failure) {
    diagnostics.failure(targetName(request.database), failure.what());
    diagnostics.printCount("export");
    return 1;
  }
}

int exportCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Writes the collected responses and notes to standard output as CSV (UTF-8).");
  parser.addOption(helpOption());
  const QCommandLineOption csv(
      "csv",
      "long: one row per response or note; wide: one row per student of one assignment, one "
      "column per question; status: one row per student and question, answered or missing.",
      "long|wide|status");
  const QCommandLineOption assignment("assignment", "Only this assignment (1 to 100).", "N");
  const QCommandLineOption raw(
      "raw",
      "Cells as they are: no ' before a cell a spreadsheet would run as a formula (= + - @).");
  const QCommandLineOption database = databaseOption();
  const QCommandLineOption grades(
      "grades",
      "Instead of --csv: the marks of one assignment, a row per roster student with its student "
      "id and e-mail, a column per question and the total, for a learning platform's import.");
  const QCommandLineOption bank = bankOption();
  parser.addOptions({csv, grades, assignment, raw, bank, database});
  // Returns a status when the command should end at once, and that status is returned as is.
  if (const std::optional<int> status = parseCommandLine(
          parser, "export",
          "labdesk-course export --csv long|wide|status|--grades [--assignment N] [--raw] "
          "[--bank FILE|FOLDER] [--db FILE|URI]",
          "0 written, 1 the course record could not be read or the CSV could not be written, 2 "
          "wrong usage (also wide without --assignment when the record holds several).",
          arguments)) {
    return *status;
  }
  ExportRequest request;
  const QString shape = parser.value(csv);
  // --grades and --csv exclude each other. With neither, or with an unknown --csv value, a message
  // is printed and the exit status is 2.
  if (parser.isSet(grades)) {
    if (parser.isSet(csv)) {
      std::cerr << "labdesk-course export: --grades or --csv, not both\n";
      return 2;
    }
    request.shape = CsvShape::grades;
  } else if (shape == QLatin1String("long")) {
    request.shape = CsvShape::long_;
  } else if (shape == QLatin1String("wide")) {
    request.shape = CsvShape::wide;
  } else if (shape == QLatin1String("status")) {
    request.shape = CsvShape::status;
  } else {
    std::cerr << "labdesk-course export: --csv long, --csv wide, --csv status or --grades\n";
    return 2;
  }
  if (!parser.positionalArguments().isEmpty()) {
    std::cerr << "labdesk-course export: unexpected argument "
              << parser.positionalArguments().first().toStdString() << "\n";
    return 2;
  }
  if (parser.isSet(assignment)) {
    const QString typed = parser.value(assignment);
    // The number is checked here but stored as typed; exportCsv pads it.
    if (!assignmentNumberOf(typed)) {
      std::cerr << "labdesk-course export: " << assignmentNumberError(typed) << "\n";
      return 2;
    }
    request.assignment = typed.toStdString();
  }
  if (parser.isSet(raw)) request.formulas = FormulaCells::raw;
  request.database = parser.value(database).toStdString();
  bool bankUsable = true;
  // bankNamed clears bankUsable when --bank names something it cannot use, and that ends the
  // command with 2.
  request.banks.bank = bankNamed(parser, bank, "export", bankUsable);
  if (!bankUsable) return 2;
  request.banks.bankFolders = assignmentFolders();
  return exportCsv(request, std::cout, std::cerr);
}

}  // namespace labdesk::course
