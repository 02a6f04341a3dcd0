// labdesk-course feedback: each student's marks given back, a page per student (HTML, and the
// same as UTF-8 plain text) with each question, the student's latest response, its points and
// comment, the total and the overall comment; and an index for the instructor of whose page is
// which. The folder is kept as the report keeps its own.
#include <QCommandLineParser>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "course/answers.h"
#include "course/command_line.h"
#include "course/commands.h"
#include "course/diagnostics.h"
#include "course/html_pages.h"
#include "course/marks.h"
#include "course/output.h"
#include "course/report_folder.h"
#include "formats/bank_files.h"

namespace labdesk::course {
namespace {

// One question as a student's page shows it.
struct Given {
  // Points into `assignment_.questions`, so it stays valid only as long as the assignment view the
  // Feedback object was built with.
  const QuestionView* question = nullptr;
  std::optional<std::string> response;  // the latest
  // Empty when no mark is recorded for this student and question; `outOf` is empty when the marks
  // give no points possible. Both stay empty for a question without a number.
  std::optional<Mark> mark;
  std::optional<double> outOf;
};

// Builds one assignment's pages for `ReportFolder::writePages`. pageNames lists every file and
// index gives the instructor's table. page is called once per name, loads one student's questions,
// responses and marks at a time, and reuses them while that student's other page is asked for.
class Feedback {
 public:
  // The student list and the assignment's marks are read once here. `view` and `assignment` are
  // kept by reference and must outlive the object.
  Feedback(Database& db, CourseView& view, const AssignmentView& assignment)
      : view_(view),
        assignment_(assignment),
        students_(view.students(assignment.assignment)),
        marks_(loadAssignmentMarks(db, assignment.assignment)) {
    // Page numbers are zero-padded to the digit count of the student count, but never to fewer
    // than four digits. With 12 students the stems run from "student-0001" to "student-0012"; with
    // 12345 students they take five digits, so the names sort in student order.
    const std::size_t width = std::max<std::size_t>(4, std::to_string(students_.size()).size());
    for (std::size_t i = 0; i < students_.size(); ++i) {
      std::string number = std::to_string(i + 1);
      number.insert(0, width - number.size(), '0');
      // The pages are written in the order of their names: a student's two come together.
      stems_.push_back("student-" + number);
    }
  }

  // Holds the index plus two names per student; writePages is given this set as the full list of
  // pages the folder should hold.
  std::set<std::string> pageNames() const {
    std::set<std::string> names = {kReportIndex};
    for (const std::string& stem : stems_) names.insert({stem + ".html", stem + ".txt"});
    return names;
  }

  // One row per student, in the order of `students_`, linking both of that student's pages. The
  // heading and the labels are escaped; the stems are made of digits and need no escaping.
  std::string index() const {
    std::ostringstream body;
    body << "<h1>Feedback: " << escaped(assignment_.heading()) << "</h1>\n<table>\n"
         << "<tr><th>Student</th><th>Page</th><th>Plain text</th></tr>\n";
    for (std::size_t i = 0; i < students_.size(); ++i) {
      body << "<tr><td>" << escaped(students_[i].label()) << "</td><td><a href=\"" << stems_[i]
           << ".html\">" << stems_[i] << ".html</a></td><td><a href=\"" << stems_[i] << ".txt\">"
           << stems_[i] << ".txt</a></td></tr>\n";
    }
    body << "</table>\n";
    return htmlPage("Feedback: " + assignment_.heading(), body.str());
  }

  // The stem is the name without its last extension, so "student-0003.txt" gives "student-0003",
  // found at position 2 of `stems_`. The extension then picks the plain-text or the HTML rendering
  // of the same loaded data.
  void page(const std::string& name, const ReportFolder::PageWriter& write) {
    const std::string stem = name.substr(0, name.rfind('.'));
    const auto found = std::find(stems_.begin(), stems_.end(), stem);
    const std::size_t index = static_cast<std::size_t>(found - stems_.begin());
    load(index);
    write(name.ends_with(".txt") ? text(students_[index]) : html(students_[index]));
  }

 private:
  // The student's questions, responses and marks; kept for the student's second page.
  void load(std::size_t index) {
    // When page is called for the same student twice in a row, as the sorted ".html" and ".txt"
    // names do, nothing is reloaded.
    if (loaded_ == index) return;
    loaded_ = index;
    const StudentView& student = students_[index];
    given_.clear();
    // One Given per question, in the assignment's order, so `given_` is indexed like
    // `assignment_.questions`. The `given_[answer.question]` lookup below relies on that.
    for (const QuestionView& question : assignment_.questions) {
      Given one{&question, std::nullopt, std::nullopt, std::nullopt};
      // A question without a number is in no bank, so it gets neither a mark nor points possible.
      if (question.number) {
        if (const Mark* mark = marks_.find(*question.number, student.name)) one.mark = *mark;
        one.outOf = marks_.pointsPossible(*question.number);
      }
      given_.push_back(std::move(one));
    }
    // Oldest first: the last response to a question is the latest.
    view_.forEachAnswerOf(student, assignment_.assignment, [&](const Answer& answer) {
      // Only answers of kind "response" count. Each later one overwrites the earlier, leaving the
      // latest. An empty text is still a response: the page shows "(empty)" rather than "(no
      // answer)".
      if (answer.kind == "response") given_[answer.question].response = answer.text;
    });
    overall_.reset();
    if (const Mark* overall = marks_.find(kOverallComment, student.name)) overall_ = *overall;
    // Totals are recomputed for each student. An unmarked question adds nothing to `total_`. A
    // single numbered question without points possible sets `allOutOfKnown_` false, and the total
    // line then drops its " of ...". For example, marks 2 and 3 out of 5 and 5 give "Total: 5 of
    // 10".
    total_ = 0;
    totalOutOf_ = 0;
    allOutOfKnown_ = true;
    for (const Given& one : given_) {
      if (!one.question->number) continue;
      if (one.mark) total_ += one.mark->points;
      if (one.outOf) {
        totalOutOf_ += *one.outOf;
      } else {
        allOutOfKnown_ = false;
      }
    }
  }

  // The cases are checked in order: unnumbered, not yet marked, marked. A mark of 2 with 5
  // possible reads "Points: 2 of 5", or "Points: 2" when the points possible are unknown.
  std::string points(const Given& one) const {
    if (!one.question->number) return "Not marked: this question is in no bank.";
    if (!one.mark) return "Not marked yet.";
    return "Points: " + pointsText(one.mark->points) +
           (one.outOf ? " of " + pointsText(*one.outOf) : std::string());
  }

  std::string totalLine() const {
    return "Total: " + pointsText(total_) +
           (allOutOfKnown_ ? " of " + pointsText(totalOutOf_) : std::string());
  }

  // Every text taken from the record passes through escaped. The "text" and "question" classes
  // keep the line breaks of responses and comments, through pre-wrap in the shared style.
  std::string html(const StudentView& student) const {
    std::ostringstream body;
    body << "<h1>" << escaped(assignment_.heading()) << "</h1>\n<p>" << escaped(student.label())
         << "</p>\n";
    for (const Given& one : given_) {
      body << "<section>\n<h2>Question " << escaped(one.question->label()) << "</h2>\n"
           << "<p class=\"question\">" << escaped(one.question->shown) << "</p>\n"
           << "<div class=\"text\">"
           << (!one.response           ? std::string("<span class=\"when\">(no answer)</span>")
               : one.response->empty() ? std::string("<span class=\"when\">(empty)</span>")
                                       : escaped(*one.response))
           << "</div>\n<p>" << escaped(points(one)) << "</p>\n";
      // A comment paragraph is written only for a non-empty comment; the overall comment below
      // follows the same rule.
      if (one.mark && !one.mark->comment.empty()) {
        body << "<p class=\"text\">" << escaped(one.mark->comment) << "</p>\n";
      }
      body << "</section>\n";
    }
    body << "<p><strong>" << escaped(totalLine()) << "</strong></p>\n";
    if (overall_ && !overall_->comment.empty()) {
      body << "<h2>Overall</h2>\n<p class=\"text\">" << escaped(overall_->comment) << "</p>\n";
    }
    return htmlPage(assignment_.heading() + ": " + student.label(), body.str());
  }

  // Same content and order as html, with the strings written unescaped and the placeholders in
  // plain words.
  std::string text(const StudentView& student) const {
    std::ostringstream out;
    out << assignment_.heading() << "\n" << student.label() << "\n";
    for (const Given& one : given_) {
      out << "\nQuestion " << one.question->label() << ": " << one.question->shown << "\n"
          << "Your answer:\n"
          << (!one.response           ? std::string("(no answer)")
              : one.response->empty() ? std::string("(empty)")
                                      : *one.response)
          << "\n"
          << points(one) << "\n";
      if (one.mark && !one.mark->comment.empty()) out << "Comment: " << one.mark->comment << "\n";
    }
    out << "\n" << totalLine() << "\n";
    if (overall_ && !overall_->comment.empty()) out << "\nOverall: " << overall_->comment << "\n";
    return out.str();
  }

  CourseView& view_;
  const AssignmentView& assignment_;
  const std::vector<StudentView> students_;
  const AssignmentMarks marks_;
  std::vector<std::string> stems_;
  // The index of the student whose data `given_`, `overall_` and the totals hold; empty until the
  // first page is written.
  std::optional<std::size_t> loaded_;
  std::vector<Given> given_;
  std::optional<Mark> overall_;
  double total_ = 0;
  double totalOutOf_ = 0;
  bool allOutOfKnown_ = true;
};

}  // namespace

// Parses the options, opens the record read-only, picks one assignment, then writes every page
// through ReportFolder. Usage problems found before writing return 2; after that, the status is 1
// if the diagnostics counted any error.
int feedbackCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Writes each student's marks of one assignment into OUT_FOLDER: a page per student (HTML, "
      "and the same as plain text) with each question, the latest response, its points and "
      "comment, the total and the overall comment, and an index of whose page is which.");
  parser.addOption(helpOption());
  const QCommandLineOption assignment("assignment", "The assignment (1 to 100).", "N");
  const QCommandLineOption bank = bankOption();
  const QCommandLineOption database = databaseOption();
  parser.addOptions({assignment, bank, database});
  parser.addPositionalArgument("OUT_FOLDER", "Where the pages go.");
  // A returned status ends the run at once with that value; no value means the arguments were
  // accepted.
  if (const std::optional<int> status = parseCommandLine(
          parser, "feedback",
          "labdesk-course feedback OUT_FOLDER [--assignment N] [--bank FILE|FOLDER] "
          "[--db FILE|URI]",
          "0 written, 1 the course record could not be read or a page could not be written, 2 "
          "wrong usage (also no --assignment when the record holds several).",
          arguments)) {
    return *status;
  }
  if (parser.positionalArguments().size() != 1) {
    std::cerr << "labdesk-course feedback: name one folder for the pages\n";
    return 2;
  }
  std::optional<std::string> asked;
  if (parser.isSet(assignment)) {
    // The raw value is checked first so the message can say what is wrong with it; only then is it
    // turned by recordedAssignmentNumber into the form given to oneAssignmentOf.
    if (!assignmentNumberOf(parser.value(assignment))) {
      std::cerr << "labdesk-course feedback: " << assignmentNumberError(parser.value(assignment))
                << "\n";
      return 2;
    }
    asked = recordedAssignmentNumber(parser.value(assignment));
  }
  BankChoiceRequest banks;
  bool bankUsable = true;
  // bankNamed clears `bankUsable` when the --bank value cannot be used, and the run then ends with
  // 2.
  banks.bank = bankNamed(parser, bank, "feedback", bankUsable);
  if (!bankUsable) return 2;
  banks.bankFolders = assignmentFolders();
  const std::string target = parser.value(database).toStdString();
  const std::string folderName = parser.positionalArguments().first().toStdString();
  Diagnostics diagnostics(std::cerr);
  try {
    Database db(target, Database::Mode::readOnly);
    CourseView view(db, banks);
    // There are two layers of result. No value means oneAssignmentOf has already written its
    // reason. A null pointer means the asked assignment is not in the record.
    const std::optional<const AssignmentView*> chosen =
        oneAssignmentOf(view, asked, "feedback", std::cerr);
    if (!chosen) return 2;
    if (*chosen == nullptr) {
      std::cerr << "labdesk-course feedback: the course record holds no such assignment\n";
      return 2;
    }
    std::string why;
    // A folder that cannot be opened is counted as an error rather than as wrong usage, so the run
    // ends with 1.
    std::optional<ReportFolder> folder = ReportFolder::open(folderName, why);
    if (!folder) {
      diagnostics.error(folderName, 0, "cannot write the pages here: " + why);
    } else {
      Feedback feedback(db, view, **chosen);
      const std::set<std::string> names = feedback.pageNames();
      // Receives every name and the index text, and calls back for each student page. On failure
      // it returns no value and sets `why`.
      const std::optional<std::size_t> removed = folder->writePages(
          names, feedback.index(),
          [&](const std::string& name, const ReportFolder::PageWriter& write) {
            feedback.page(name, write);
          },
          why);
      if (!removed) {
        diagnostics.error(folderName, 0, why);
      } else if (!writeOutput(std::cout,
                              "wrote " + std::to_string(names.size()) + " pages to " +
                                  escapedForTerminal(folderName) + "\n",
                              "feedback", "standard output", std::cerr)) {
        // A failed write of the closing line to standard output still counts as an error.
        diagnostics.countError();
      }
    }
  } catch (const std::exception& failure) {
    // Any exception while reading the record or building the pages is reported against the target.
    // Control still reaches printCount and the status below.
    diagnostics.failure(targetName(target), failure.what());
  }
  diagnostics.printCount("feedback");
  return diagnostics.errors() > 0 ? 1 : 0;
}

}  // namespace labdesk::course
