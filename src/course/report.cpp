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
#include "course/output.h"
#include "course/report_folder.h"
#include "formats/bank_files.h"

namespace labdesk::course {
namespace {

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Letters and digits only, for file names made from record texts.
std::string fileSafe(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    out += plain ? c : '_';
  }
  return out;
}

constexpr const char* kStyle = R"css(
body { font-family: sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em; color: #111; }
h1, h2, h3 { font-weight: 600; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #999; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
td.mark { text-align: center; }
td.once { background: #dff0d8; }
td.more { background: #c5e1f5; }
td.missing { color: #a00; }
.text { white-space: pre-wrap; font-family: serif; border-left: 3px solid #ccc;
        padding-left: 0.6em; margin: 0.3em 0 1em 0; }
.when { color: #555; font-size: 90%; }
.question { white-space: pre-wrap; font-style: italic; }
nav { margin-bottom: 1em; }
svg text { font-family: sans-serif; font-size: 11px; }
@media print {
  nav { display: none; }
  a { color: inherit; text-decoration: none; }
  td.once, td.more { background: none; }
  section { break-inside: avoid-page; }
}
)css";

std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         escaped(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" + body +
         "</body>\n</html>\n";
}

struct Student {
  std::string name;
  std::string initials;
  auto operator<=>(const Student&) const = default;
};

std::string studentLabel(const Student& student) {
  return student.initials.empty() ? student.name : student.name + " (" + student.initials + ")";
}

// A question of an assignment: its number, or for a line without one, the line itself.
struct QuestionKey {
  std::optional<double> number;
  std::string text;
  auto operator<=>(const QuestionKey& other) const {
    // Numbered questions first, in order; then the others by their text.
    if (number.has_value() != other.number.has_value()) return number.has_value() ? -1 : 1;
    if (number && *number != *other.number) return *number < *other.number ? -1 : 1;
    if (number) return 0;
    return text < other.text ? -1 : (text == other.text ? 0 : 1);
  }
  bool operator==(const QuestionKey& other) const { return (*this <=> other) == 0; }
};

struct Question {
  std::string label;  // "3", or "other 1"
  std::string file;
  std::string text;  // the question line as the latest answer has it
  std::map<Student, std::vector<const Answer*>> answers;  // oldest first
};

struct Assignment {
  std::map<QuestionKey, Question> questions;
  std::set<Student> students;
};

class Report {
 public:
  explicit Report(const std::vector<Answer>& answers) : answers_(answers) {
    for (const Answer& a : answers) {
      const Student student{a.name, a.initials};
      students_.insert(student);
      if (a.kind != "response") continue;
      Assignment& assignment = assignments_[a.assignment];
      assignment.students.insert(student);
      Question& question =
          assignment
              .questions[QuestionKey{a.question, a.question ? std::string() : a.questionText}];
      question.answers[student].push_back(&a);
      question.text = a.questionText;
    }
    for (auto& [name, assignment] : assignments_) {
      int others = 0;
      for (auto& [key, question] : assignment.questions) {
        question.label =
            key.number ? questionLabel(*key.number) : "other " + std::to_string(++others);
        question.file = "a" + fileSafe(name) + "-q" + fileSafe(question.label) + ".html";
      }
    }
    int number = 0;
    for (const Student& student : students_) {
      studentFiles_[student] = "student-" + std::to_string(++number) + ".html";
    }
  }

  std::map<std::string, std::string> pages() const {
    std::map<std::string, std::string> files;
    files[kReportIndex] = index();
    for (const auto& [name, assignment] : assignments_) {
      for (const auto& [key, question] : assignment.questions) {
        files[question.file] = questionPage(name, question);
      }
    }
    for (const Student& student : students_) {
      files[studentFiles_.at(student)] = studentPage(student);
    }
    return files;
  }

 private:
  static std::string assignmentTitle(const std::string& name) {
    return name.empty() ? std::string("No assignment known") : "Assignment " + name;
  }

  std::string index() const {
    std::ostringstream body;
    body << "<h1>Course report</h1>\n";
    body << "<p>" << answers_.size()
         << (answers_.size() == 1 ? " response or note" : " responses and notes") << " from "
         << students_.size() << (students_.size() == 1 ? " student" : " students") << ".</p>\n";
    for (const auto& [name, assignment] : assignments_) {
      body << "<section>\n<h2>" << escaped(assignmentTitle(name)) << "</h2>\n";
      body << chart(assignment);
      body << "<table>\n<tr><th>Student</th>";
      for (const auto& [key, question] : assignment.questions) {
        body << "<th><a href=\"" << question.file << "\" title=\"" << escaped(question.text)
             << "\">" << escaped(question.label) << "</a></th>";
      }
      body << "</tr>\n";
      for (const Student& student : assignment.students) {
        body << "<tr><td><a href=\"" << studentFiles_.at(student) << "\">"
             << escaped(studentLabel(student)) << "</a></td>";
        for (const auto& [key, question] : assignment.questions) {
          const auto found = question.answers.find(student);
          const std::size_t count = found == question.answers.end() ? 0 : found->second.size();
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
    }
    body << "<section>\n<h2>Students</h2>\n<ul>\n";
    for (const Student& student : students_) {
      body << "<li><a href=\"" << studentFiles_.at(student) << "\">"
           << escaped(studentLabel(student)) << "</a></li>\n";
    }
    body << "</ul>\n</section>\n";
    return page("Course report", body.str());
  }

  // How many students answered each question, as bars.
  static std::string chart(const Assignment& assignment) {
    const std::size_t bars = assignment.questions.size();
    const std::size_t most = std::max<std::size_t>(1, assignment.students.size());
    constexpr int kBar = 28, kGap = 8, kHeight = 120, kTop = 16, kBottom = 20;
    const std::size_t width = bars * (kBar + kGap) + kGap;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
        << kTop + kHeight + kBottom << "\" role=\"img\" aria-label=\"Students who answered each "
        << "question\">\n";
    std::size_t x = kGap;
    for (const auto& [key, question] : assignment.questions) {
      const std::size_t count = question.answers.size();
      const std::size_t height = count * kHeight / most;
      const std::size_t y = kTop + kHeight - height;
      svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kBar << "\" height=\""
          << height << "\" fill=\"#4a7ab5\"><title>" << escaped(question.label) << ": " << count
          << " of " << assignment.students.size() << " students</title></rect>";
      svg << "<text x=\"" << x + kBar / 2 << "\" y=\"" << y - 3 << "\" text-anchor=\"middle\">"
          << count << "</text>";
      svg << "<text x=\"" << x + kBar / 2 << "\" y=\"" << kTop + kHeight + 14
          << "\" text-anchor=\"middle\">" << escaped(question.label) << "</text>\n";
      x += kBar + kGap;
    }
    svg << "</svg>\n";
    return "<figure>\n" + svg.str() +
           "<figcaption>Students who answered each question.</figcaption>\n</figure>\n";
  }

  static std::string answerBlock(const Answer& a) {
    const std::string text =
        a.text.empty() ? std::string("<span class=\"when\">(empty)</span>") : escaped(a.text);
    return "<p class=\"when\">" + escaped(a.date) + " " + escaped(a.time) +
           "</p>\n<div class=\"text\">" + text + "</div>\n";
  }

  std::string questionPage(const std::string& name, const Question& question) const {
    std::ostringstream body;
    body << "<nav><a href=\"index.html\">Course report</a></nav>\n";
    body << "<h1>" << escaped(assignmentTitle(name)) << ", question " << escaped(question.label)
         << "</h1>\n<p class=\"question\">" << escaped(question.text) << "</p>\n";
    for (const auto& [student, answers] : question.answers) {
      body << "<section>\n<h2><a href=\"" << studentFiles_.at(student) << "\">"
           << escaped(studentLabel(student)) << "</a></h2>\n";
      body << answerBlock(*answers.back());
      if (answers.size() > 1) {
        body << "<details><summary>" << answers.size() - 1 << " earlier answer"
             << (answers.size() > 2 ? "s" : "") << "</summary>\n";
        for (std::size_t i = answers.size() - 1; i-- > 0;) body << answerBlock(*answers[i]);
        body << "</details>\n";
      }
      body << "</section>\n";
    }
    return page(assignmentTitle(name) + ", question " + question.label, body.str());
  }

  std::string studentPage(const Student& student) const {
    std::ostringstream body;
    body << "<nav><a href=\"index.html\">Course report</a></nav>\n";
    body << "<h1>" << escaped(studentLabel(student)) << "</h1>\n";
    for (const Answer& a : answers_) {
      if (a.name != student.name || a.initials != student.initials) continue;
      body << "<section>\n<h3>" << escaped(assignmentTitle(a.assignment)) << ", "
           << (a.kind == "note" ? "note" : "response");
      if (a.question) body << " to question " << escaped(questionLabel(*a.question));
      body << "</h3>\n<p class=\"question\">" << escaped(a.questionText) << "</p>\n"
           << answerBlock(a) << "</section>\n";
    }
    return page(studentLabel(student), body.str());
  }

  const std::vector<Answer>& answers_;
  std::map<std::string, Assignment> assignments_;
  std::set<Student> students_;
  std::map<Student, std::string> studentFiles_;
};

}  // namespace

int writeReport(const ReportRequest& request, std::ostream& out, std::ostream& err) {
  try {
    Database db(request.database, Database::Mode::readOnly);
    const std::vector<Answer> answers = loadAnswers(db, std::nullopt, request.bankFolders);
    std::string why;
    std::optional<ReportFolder> folder = ReportFolder::open(request.folder, why);
    if (!folder) {
      err << "labdesk-course report: cannot write the report into " << request.folder << ": " << why
          << "\n";
      return 1;
    }
    const std::map<std::string, std::string> pages = Report(answers).pages();
    const std::optional<std::size_t> removed = folder->writePages(pages, why);
    if (!removed) {
      err << "labdesk-course report: " << request.folder << ": " << why << "\n";
      return 1;
    }
    std::string summary = "wrote " + std::to_string(pages.size()) + " pages to " + request.folder +
                          " (open " +
                          (std::filesystem::path(request.folder) / kReportIndex).string() + ")";
    if (*removed > 0) {
      summary += "; removed " + std::to_string(*removed) + (*removed == 1 ? " page" : " pages") +
                 " of the earlier report";
    }
    return writeOutput(out, summary + "\n", "report", "standard output", err) ? 0 : 1;
  } catch (const std::exception& failure) {
    err << "labdesk-course report: " << failure.what() << "\n";
    return 1;
  }
}

int reportCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Writes a static HTML report of the collected answers into OUT_FOLDER: an index per "
      "assignment, a page per question and a page per student.");
  parser.addOption(helpOption());
  const QCommandLineOption database = databaseOption();
  parser.addOption(database);
  parser.addPositionalArgument("OUT_FOLDER", "Where the report's pages go.");
  if (const std::optional<int> status =
          parseCommandLine(parser, "report", "labdesk-course report OUT_FOLDER [--db FILE]",
                           "0 written, 1 the course record could not be read or a page could not "
                           "be written, 2 wrong usage.",
                           arguments)) {
    return *status;
  }
  if (parser.positionalArguments().size() != 1) {
    std::cerr << "labdesk-course report: name one folder for the report\n";
    return 2;
  }
  ReportRequest request;
  request.database = parser.value(database).toStdString();
  request.folder = parser.positionalArguments().first().toStdString();
  request.bankFolders = assignmentFolders();
  return writeReport(request, std::cout, std::cerr);
}

}  // namespace labdesk::course
