// labdesk-course report: a static HTML report of the course record that opens from the file
// system: an index per assignment, a page per question and a page per student.
#include "course/report.h"

#include <QCommandLineParser>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "course/answers.h"
#include "course/command_line.h"
#include "course/commands.h"
#include "course/copies.h"
#include "course/diagnostics.h"
#include "course/html_pages.h"
#include "course/output.h"
#include "course/report_folder.h"
#include "formats/bank_files.h"

namespace labdesk::course {
namespace {

// Which page a name is: a question of an assignment, or a student.
struct PageTarget {
  // The page a name stands for: a question page sets `assignment` and `question`, a student page
  // sets only `student`. `page` tells them apart by whether `student` is null.
  const AssignmentView* assignment = nullptr;
  std::size_t question = 0;
  const StudentView* student = nullptr;
};

// Builds the report pages from one CourseView. The constructor fixes every page's file name before
// anything is written. `pageNames`, `index` and `page` then only look those names up.
class Report {
 public:
  // Names question pages "a" plus the assignment's file-safe name (or "anone"), then "-q" and the
  // question's label, or "-otherN" for unnumbered ones. Student pages are "student-N" in the order
  // of `students_`. The pointers kept in `targets_` point into `students_`, a const vector that
  // never reallocates. The question keys are assignment addresses, so later lookups find them only
  // while `view_.assignments()` yields the same objects.
  Report(Database& db, CourseView& view) : db_(db), view_(view), students_(view.students({})) {
    for (const AssignmentView& assignment : view_.assignments()) {
      const std::string prefix =
          "a" +
          (assignment.assignment.empty() ? std::string("none") : fileSafe(assignment.assignment));
      // Counted per assignment, so the first unnumbered question of each assignment is "-other1".
      int others = 0;
      for (std::size_t i = 0; i < assignment.questions.size(); ++i) {
        const QuestionView& question = assignment.questions[i];
        const std::string name =
            uniqueName(prefix + (question.number ? "-q" + question.label()
                                                 : "-other" + std::to_string(++others)));
        questionFiles_[{&assignment, i}] = name;
        targets_[name] = PageTarget{&assignment, i, nullptr};
      }
    }
    int number = 0;
    for (const StudentView& student : students_) {
      const std::string name = uniqueName("student-" + std::to_string(++number));
      studentFiles_[student] = name;
      targets_[name] = PageTarget{nullptr, 0, &student};
    }
  }

  // Every page the folder will hold, the index included; `writePages` is given this set.
  std::set<std::string> pageNames() const {
    std::set<std::string> names = {kReportIndex};
    for (const auto& [name, target] : targets_) names.insert(name);
    return names;
  }

  // `at` throws for a name the constructor did not make. The tail goes into the same buffered body
  // before the final flush.
  void page(const std::string& name, const ReportFolder::PageWriter& write) {
    const PageTarget& target = targets_.at(name);
    PageBody page(write);
    if (target.student != nullptr) {
      studentPage(*target.student, page);
    } else {
      questionPage(*target.assignment, target.question, page);
    }
    page.out() << kPageTail;
    page.flush();
  }

  // The index holds the head count, one section per assignment, any disagreements and a list of
  // all students with links to their pages.
  std::string index() {
    std::ostringstream body;
    body << "<h1>Course report</h1>\n";
    std::size_t handedIn = 0;
    for (const StudentView& student : students_) handedIn += student.handedIn ? 1 : 0;
    body << "<p>" << handedIn << (handedIn == 1 ? " student" : " students")
         << " handed in record files";
    // Without a roster, every student is `onRoster` false. So these counts are shown only when the
    // view has one.
    if (view_.hasRoster()) {
      std::size_t missing = 0, notOnRoster = 0;
      for (const StudentView& student : students_) {
        missing += student.handedIn ? 0 : 1;
        notOnRoster += student.onRoster ? 0 : 1;
      }
      body << "; " << missing << " on the roster handed in nothing; " << notOnRoster
           << " not on the roster";
    }
    body << ".</p>\n";
    for (const AssignmentView& assignment : view_.assignments()) {
      body << assignmentSection(assignment);
    }
    body << disagreementsSection();
    body << "<section>\n<h2>Students</h2>\n<ul>\n";
    for (const StudentView& student : students_) {
      body << "<li><a href=\"" << studentFiles_.at(student) << "\">" << escaped(student.label())
           << "</a>" << rosterNote(student) << "</li>\n";
    }
    body << "</ul>\n</section>\n";
    return htmlPage("Course report", body.str());
  }

 private:
  // Adds "-2", "-3" and so on until the name is neither taken nor the index's. For example, a
  // second "a1-q2" stem gives "a1-q2-2.html". The empty entry reserves the name at once, so the
  // next call sees it even before the caller fills in the target.
  std::string uniqueName(const std::string& stem) {
    std::string name = stem + ".html";
    for (int again = 2; targets_.contains(name) || name == kReportIndex; ++again) {
      name = stem + "-" + std::to_string(again) + ".html";
    }
    targets_[name];
    return name;
  }

  // A student not on the roster is flagged as such even if they also handed in nothing; no roster,
  // no note.
  std::string rosterNote(const StudentView& student) const {
    if (!view_.hasRoster()) return {};
    if (!student.onRoster) return " <span class=\"warn\">(not on the roster)</span>";
    return student.handedIn ? std::string() : " <span class=\"warn\">(handed in nothing)</span>";
  }

  // Builds one assignment's chart and its table of marks, one row per student. The rows are empty
  // for the assignment-less group, whose `students(...)` list is not asked for.
  std::string assignmentSection(const AssignmentView& assignment) {
    using Counts = std::map<std::size_t, std::size_t>;  // question, responses
    std::map<StudentView, Counts> counts;
    std::vector<std::size_t> answeredBy(assignment.questions.size());
    // Each callback records one student's response count for one question and adds one to that
    // question's tally of students for the chart.
    view_.forEachResponseCount(assignment.assignment, [&](const StudentView& student,
                                                          std::size_t question, std::size_t count) {
      counts[student][question] = count;
      ++answeredBy[question];
    });
    const std::vector<StudentView> students = assignment.assignment.empty()
                                                  ? std::vector<StudentView>()
                                                  : view_.students(assignment.assignment);

    std::ostringstream body;
    body << "<section>\n<h2>" << escaped(assignment.heading()) << "</h2>\n";
    body << chart(assignment, answeredBy, students.size());
    body << "<table>\n<tr><th>Student</th>";
    for (std::size_t i = 0; i < assignment.questions.size(); ++i) {
      const QuestionView& question = assignment.questions[i];
      body << "<th><a href=\"" << questionFiles_.at({&assignment, i}) << "\" title=\""
           << escaped(question.shown) << "\">" << escaped(question.label()) << "</a></th>";
    }
    body << "</tr>\n";
    for (const StudentView& student : students) {
      body << "<tr><td><a href=\"" << studentFiles_.at(student) << "\">" << escaped(student.label())
           << "</a>" << rosterNote(student) << "</td>";
      const auto found = counts.find(student);
      for (std::size_t i = 0; i < assignment.questions.size(); ++i) {
        // A student or question with no entry counts as 0 and is marked missing.
        std::size_t count = 0;
        if (found != counts.end() && found->second.contains(i)) count = found->second.at(i);
        if (count == 0) {
          body << "<td class=\"mark missing\" title=\"missing\">&ndash;</td>";
        } else if (count == 1) {
          body << "<td class=\"mark once\" title=\"answered\">&#10003;</td>";
        } else {
          body << "<td class=\"mark more\" title=\"answered " << count << " times\">&#10003;"
               << count << "</td>";
        }
      }
      body << "</tr>\n";
    }
    body << "</table>\n<p class=\"when\">&#10003; answered, &#10003;2 answered twice, &ndash; "
            "missing.</p>\n</section>\n";
    return body.str();
  }

  // How many students answered each question, as bars.
  static std::string chart(const AssignmentView& assignment,
                           const std::vector<std::size_t>& answeredBy, std::size_t students) {
    // `most` is at least 1, so the division below never divides by zero. Bars are scaled to the
    // larger of the assignment's student count and the busiest question's tally.
    const std::size_t bars = assignment.questions.size();
    const std::size_t most = std::max<std::size_t>(
        {std::size_t{1}, students,
         answeredBy.empty() ? 0 : *std::max_element(answeredBy.begin(), answeredBy.end())});
    constexpr int kBar = 28, kGap = 8, kHeight = 120, kTop = 16, kBottom = 20;
    // Each bar takes its width plus a gap, with one more gap at the right. Three questions give 3
    // × (28 + 8) + 8 = 116 pixels.
    const std::size_t width = bars * (kBar + kGap) + kGap;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
        << kTop + kHeight + kBottom << "\" role=\"img\" aria-label=\"Students who answered each "
        << "question\">\n";
    std::size_t x = kGap;
    for (std::size_t i = 0; i < bars; ++i) {
      const std::string label = escaped(assignment.questions[i].label());
      const std::size_t count = answeredBy[i];
      // Integer scaling, rounded down. With 20 students and 5 answers, the height is 5 × 120 / 20
      // = 30 and the top is y = 16 + 120 − 30 = 106.
      const std::size_t height = count * kHeight / most;
      const std::size_t y = kTop + kHeight - height;
      svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kBar << "\" height=\""
          << height << "\" fill=\"#4a7ab5\"><title>" << label << ": " << count << " of " << students
          << " students</title></rect>";
      // The count sits 3 pixels above the bar's top; the label sits under the baseline.
      svg << "<text x=\"" << x + kBar / 2 << "\" y=\"" << y - 3 << "\" text-anchor=\"middle\">"
          << count << "</text>";
      svg << "<text x=\"" << x + kBar / 2 << "\" y=\"" << kTop + kHeight + 14
          << "\" text-anchor=\"middle\">" << label << "</text>\n";
      x += kBar + kGap;
    }
    svg << "</svg>\n";
    return "<figure>\n" + svg.str() +
           "<figcaption>Students who answered each question.</figcaption>\n</figure>\n";
  }

  // Lists every disagreement in the record, the query not narrowed to one assignment; the section
  // is left out when there are none.
  std::string disagreementsSection() {
    std::ostringstream items;
    std::size_t found = 0;
    forEachDisagreement(db_, std::nullopt, [&](const Disagreement& d) {
      ++found;
      items << "<li>" << escaped(d.path) << ":" << d.line << ": " << escaped(describe(d))
            << "</li>\n";
    });
    if (found == 0) return {};
    return "<section>\n<h2>Disagreements</h2>\n<p>Where a student's master file and send file "
           "of one run do not hold the same blocks, one of them was edited or damaged after the "
           "run. Both versions are kept.</p>\n<ul>\n" +
           items.str() + "</ul>\n</section>\n";
  }

  // The date and time line, then the text escaped, or "(empty)" in grey for a blank answer.
  static std::string answerBlock(const Answer& a) {
    const std::string text =
        a.text.empty() ? std::string("<span class=\"when\">(empty)</span>") : escaped(a.text);
    return "<p class=\"when\">" + escaped(a.date) + " " + escaped(a.time) +
           "</p>\n<div class=\"text\">" + text + "</div>\n";
  }

  // One question's page: its text, each student's answers, then those of the assignment's students
  // who gave no response.
  void questionPage(const AssignmentView& assignment, std::size_t index, PageBody& page) {
    const QuestionView& question = assignment.questions[index];
    const std::string title = assignment.heading() + ", question " + question.label();
    std::ostringstream& body = page.out();
    body << pageHead(title) << "<nav><a href=\"index.html\">Course report</a></nav>\n";
    body << "<h1>" << escaped(title) << "</h1>\n<p class=\"question\">" << escaped(question.shown)
         << "</p>\n";
    // One student's answers come together, oldest first; the latest is shown, the earlier ones
    // folded away.
    std::set<StudentView> answered;
    std::optional<StudentView> current;
    std::vector<Answer> answers;
    // Writes the gathered group: the latest answer (the last, as they come oldest first) in full,
    // and the earlier ones inside a folded details element. The student is marked as having
    // answered. Flushing the page buffer when full keeps a large class from being held whole in
    // memory.
    const auto flush = [&] {
      if (!current) return;
      body << "<section>\n<h2><a href=\"" << studentFiles_.at(*current) << "\">"
           << escaped(current->label()) << "</a></h2>\n";
      body << answerBlock(answers.back());
      if (answers.size() > 1) {
        body << "<details><summary>" << answers.size() - 1 << " earlier answer"
             << (answers.size() > 2 ? "s" : "") << "</summary>\n";
        // Counts down from the second last to the first. With three answers, the summary reads "2
        // earlier answers" and shows answers[1] then answers[0].
        for (std::size_t i = answers.size() - 1; i-- > 0;) body << answerBlock(answers[i]);
        body << "</details>\n";
      }
      body << "</section>\n";
      answered.insert(*current);
      answers.clear();
      page.flushIfFull();
    };
    view_.forEachAnswerTo(assignment.assignment, index, [&](const Answer& a) {
      // Notes are left off question pages; only responses count as answering.
      if (a.kind != "response") return;
      const StudentView student{a.name, a.initials, true, false};
      if (!current || !(*current == student)) {
        flush();
        current = student;
      }
      answers.push_back(a);
    });
    flush();
    // Only a named assignment has a student list to check against.
    if (!assignment.assignment.empty()) {
      std::ostringstream missing;
      for (const StudentView& student : view_.students(assignment.assignment)) {
        if (answered.contains(student)) continue;
        missing << "<li><a href=\"" << studentFiles_.at(student) << "\">"
                << escaped(student.label()) << "</a>" << rosterNote(student) << "</li>\n";
      }
      if (!missing.str().empty()) {
        body << "<section>\n<h2>Not answered by</h2>\n<ul>\n"
             << missing.str() << "</ul>\n</section>\n";
      }
    }
  }

  // Every block the student handed in, notes and responses alike, in the order `forEachAnswerOf`
  // yields them.
  void studentPage(const StudentView& student, PageBody& page) {
    std::ostringstream& body = page.out();
    body << pageHead(student.label()) << "<nav><a href=\"index.html\">Course report</a></nav>\n";
    body << "<h1>" << escaped(student.label()) << rosterNote(student) << "</h1>\n";
    std::size_t blocks = 0;
    view_.forEachAnswerOf(student, std::nullopt, [&](const Answer& a) {
      ++blocks;
      // An assignment the view does not know falls back on the answer's own assignment name and
      // question text.
      const AssignmentView* assignment = view_.assignment(a.assignment);
      body << "<section>\n<h3>"
           << escaped(assignment != nullptr ? assignment->heading() : a.assignment) << ", "
           << (a.kind == "note" ? "note" : "response");
      if (a.number) body << " to question " << *a.number;
      const std::string shown =
          assignment != nullptr ? assignment->questions[a.question].shown : a.questionText;
      body << "</h3>\n<p class=\"question\">" << escaped(shown) << "</p>\n"
           << answerBlock(a) << "</section>\n";
      page.flushIfFull();
    });
    if (blocks == 0) body << "<p>Nothing handed in.</p>\n";
  }

  Database& db_;
  CourseView& view_;
  const std::vector<StudentView> students_;
  // Keyed by assignment address and question index, as set in the constructor.
  std::map<std::pair<const AssignmentView*, std::size_t>, std::string> questionFiles_;
  std::map<StudentView, std::string> studentFiles_;
  std::map<std::string, PageTarget> targets_;
};

}  // namespace

// Opens the course record read-only and writes every page into the report folder. A folder that
// cannot be used, a page that cannot be written, or any exception gives 1 after the error count is
// printed. `writePages` is given the full name set, the finished index and a callback that writes
// each other page by name. It reports how many pages of an earlier report it removed.
int writeReport(const ReportRequest& request, std::ostream& out, std::ostream& err) {
  Diagnostics diagnostics(err);
  try {
    Database db(request.database, Database::Mode::readOnly);
    CourseView view(db, request.banks);
    std::string why;
    std::optional<ReportFolder> folder = ReportFolder::open(request.folder, why);
    if (!folder) {
      diagnostics.error(request.folder, 0, "cannot write the report here: " + why);
      diagnostics.printCount("report");
      return 1;
    }
    Report report(db, view);
    // The names are taken before the index is built, and both come from the same Report, so every
    // link in the index has a page.
    const std::set<std::string> names = report.pageNames();
    const std::optional<std::size_t> removed = folder->writePages(
        names, report.index(),
        [&](const std::string& name, const ReportFolder::PageWriter& write) {
          report.page(name, write);
        },
        why);
    if (!removed) {
      diagnostics.error(request.folder, 0, why);
      diagnostics.printCount("report");
      return 1;
    }
    std::string summary = "wrote " + std::to_string(names.size()) + " pages to " + request.folder +
                          " (open " +
                          (std::filesystem::path(request.folder) / kReportIndex).string() + ")";
    if (*removed > 0) {
      summary += "; removed " + std::to_string(*removed) + (*removed == 1 ? " page" : " pages") +
                 " of the earlier report";
    }
    // A summary that cannot be written to standard output still counts as an error and makes the
    // exit status 1.
    const bool written = writeOutput(out, summary + "\n", "report", "standard output", err);
    if (!written) diagnostics.countError();
    diagnostics.printCount("report");
    return written ? 0 : 1;
  } catch (const std::exception& failure) {
    diagnostics.failure(targetName(request.database), failure.what());
    diagnostics.printCount("report");
    return 1;
  }
}

// Parses the report command's options. It returns 2 for wrong usage, or whatever
// `parseCommandLine` returns when it stops early, such as for help or a bad option.
int reportCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Writes a static HTML report of the collected answers into OUT_FOLDER: an index per "
      "assignment, a page per question and a page per student.");
  parser.addOption(helpOption());
  const QCommandLineOption database = databaseOption();
  const QCommandLineOption bank = bankOption();
  parser.addOption(bank);
  parser.addOption(database);
  parser.addPositionalArgument("OUT_FOLDER", "Where the report's pages go.");
  if (const std::optional<int> status = parseCommandLine(
          parser, "report", "labdesk-course report OUT_FOLDER [--bank FILE|FOLDER] [--db FILE|URI]",
          "0 written, 1 the course record could not be read or a page could not "
          "be written, 2 wrong usage.",
          arguments)) {
    return *status;
  }
  // Exactly one folder; none or several is wrong usage.
  if (parser.positionalArguments().size() != 1) {
    std::cerr << "labdesk-course report: name one folder for the report\n";
    return 2;
  }
  ReportRequest request;
  request.database = parser.value(database).toStdString();
  request.folder = parser.positionalArguments().first().toStdString();
  // `bankNamed` clears this when the --bank value cannot be used; that too is wrong usage.
  bool bankUsable = true;
  request.banks.bank = bankNamed(parser, bank, "report", bankUsable);
  if (!bankUsable) return 2;
  request.banks.bankFolders = assignmentFolders();
  return writeReport(request, std::cout, std::cerr);
}

}  // namespace labdesk::course
