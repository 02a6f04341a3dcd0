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
#include "course/output.h"
#include "formats/bank_files.h"

namespace labdesk::course {
namespace {

std::string longCsv(const std::vector<Answer>& answers, FormulaCells formulas) {
  std::string csv;
  appendCsvRecord(csv, {"name", "initials", "assignment", "question", "kind", "date", "time",
                        "question_text", "text"});
  for (const Answer& a : answers) {
    appendCsvRecord(
        csv,
        {a.name, a.initials, a.assignment, a.question ? questionLabel(*a.question) : std::string(),
         a.kind, a.date, a.time, a.questionText, a.text},
        formulas);
  }
  return csv;
}

std::string wideCsv(const std::vector<Answer>& answers, FormulaCells formulas, std::ostream& err) {
  using Student = std::tuple<std::string, std::string, std::string>;  // name, initials, assignment
  std::map<Student, std::map<double, const Answer*>> latest;
  std::set<double> questions;
  std::size_t unplaced = 0;
  // The answers come oldest first for each student, so a later one replaces an earlier one.
  for (const Answer& a : answers) {
    if (a.kind != "response") continue;
    if (!a.question) {
      ++unplaced;
      continue;
    }
    latest[{a.name, a.initials, a.assignment}][*a.question] = &a;
    questions.insert(*a.question);
  }
  if (unplaced > 0) {
    err << "labdesk-course export: " << unplaced
        << " response(s) answer no numbered question and are only in the long table\n";
  }
  std::string csv;
  std::vector<std::string> header = {"name", "initials", "assignment"};
  for (const double question : questions) header.push_back(questionLabel(question));
  appendCsvRecord(csv, header);
  for (const auto& [student, byQuestion] : latest) {
    std::vector<std::string> row = {std::get<0>(student), std::get<1>(student),
                                    std::get<2>(student)};
    for (const double question : questions) {
      const auto found = byQuestion.find(question);
      row.push_back(found == byQuestion.end() ? std::string() : found->second->text);
    }
    appendCsvRecord(csv, row, formulas);
  }
  return csv;
}

}  // namespace

int exportCsv(const ExportRequest& request, std::ostream& out, std::ostream& err) {
  try {
    Database db(request.database, Database::Mode::readOnly);
    const std::vector<Answer> answers = loadAnswers(db, request.assignment, request.bankFolders);
    const std::string csv = request.shape == CsvShape::long_
                                ? longCsv(answers, request.formulas)
                                : wideCsv(answers, request.formulas, err);
    return writeOutput(out, csv, "export", "the CSV", err) ? 0 : 1;
  } catch (const std::exception& failure) {
    err << "labdesk-course export: " << failure.what() << "\n";
    return 1;
  }
}

int exportCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Writes the collected responses and notes to standard output as CSV (UTF-8).");
  parser.addOption(helpOption());
  const QCommandLineOption csv(
      "csv", "long: one row per response or note; wide: one row per student and assignment.",
      "long|wide");
  const QCommandLineOption assignment("assignment", "Only this assignment (1 to 100).", "N");
  const QCommandLineOption raw(
      "raw",
      "Cells as they are: no ' before a cell a spreadsheet would run as a formula (= + - @).");
  const QCommandLineOption database = databaseOption();
  parser.addOptions({csv, assignment, raw, database});
  if (const std::optional<int> status = parseCommandLine(
          parser, "export",
          "labdesk-course export --csv long|wide [--assignment N] [--raw] [--db FILE]",
          "0 written, 1 the course record could not be read or the CSV could not be written, 2 "
          "wrong usage.",
          arguments)) {
    return *status;
  }
  ExportRequest request;
  const QString shape = parser.value(csv);
  if (shape == QLatin1String("long")) {
    request.shape = CsvShape::long_;
  } else if (shape == QLatin1String("wide")) {
    request.shape = CsvShape::wide;
  } else {
    std::cerr << "labdesk-course export: --csv long or --csv wide\n";
    return 2;
  }
  if (!parser.positionalArguments().isEmpty()) {
    std::cerr << "labdesk-course export: unexpected argument "
              << parser.positionalArguments().first().toStdString() << "\n";
    return 2;
  }
  if (parser.isSet(assignment)) {
    const QString typed = parser.value(assignment);
    if (!assignmentNumberOf(typed)) {
      std::cerr << "labdesk-course export: " << assignmentNumberError(typed) << "\n";
      return 2;
    }
    // As typed: the run headers hold it padded as the student's program padded it.
    request.assignment = typed.toStdString();
  }
  if (parser.isSet(raw)) request.formulas = FormulaCells::raw;
  request.database = parser.value(database).toStdString();
  request.bankFolders = assignmentFolders();
  return exportCsv(request, std::cout, std::cerr);
}

}  // namespace labdesk::course
