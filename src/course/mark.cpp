// labdesk-course mark and marks: marking answers from the command line, for scripts and batch
// work, through the same store functions as the grading window.
#include <QCommandLineParser>
#include <cstdlib>
#include <iostream>

#include "course/answers.h"
#include "course/command_line.h"
#include "course/commands.h"
#include "course/csv.h"
#include "course/diagnostics.h"
#include "course/marks.h"
#include "course/output.h"
#include "formats/bank_files.h"

namespace labdesk::course {
namespace {

// A number of points as typed: a decimal, not negative, nothing after it.
std::optional<double> pointsOf(const QString& typed) {
  bool ok = false;
  const double points = typed.trimmed().toDouble(&ok);
  // The comparison !(points >= 0) is true for NaN as well as for negatives, so NaN is refused. The
  // 1e9 cap also refuses infinity. For example, " 2.5 " is trimmed and gives 2.5.
  if (!ok || !(points >= 0) || points > 1e9) return std::nullopt;
  return points;
}

// The student a name typed on the command line means among the assignment's: the name as the
// record spells it, or the one student whose name matches it as the roster's names match.
std::optional<StudentView> studentNamed(const std::vector<StudentView>& students,
                                        const std::string& typed) {
  // An exact spelling wins at once, even if another student's name would also match by roster key.
  for (const StudentView& student : students) {
    if (student.name == typed) return student;
  }
  // The second pass matches by roster key. Several rows of the same name are one student. Two
  // different names with the same key give nullopt, so an unclear name is refused rather than
  // guessed.
  std::optional<StudentView> found;
  for (const StudentView& student : students) {
    if (rosterKey(student.name) != rosterKey(typed)) continue;
    if (found && found->name != student.name) return std::nullopt;  // two students: say which
    found = student;
  }
  return found;
}

// Every usage failure returns 2. This covers an assignment, question or student the record does
// not hold, checked after the database is opened.
int usage(const char* command, const std::string& text) {
  std::cerr << "labdesk-course " << command << ": " << escapedForTerminal(text) << "\n";
  return 2;
}

}  // namespace

int markCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Gives a student's answer to one question its points and a comment, saved at once in the "
      "course record with who gave them and when. A mark that another grader changed since "
      "--if-version names it is left as it is.");
  parser.addOption(helpOption());
  const QCommandLineOption assignment("assignment", "The assignment (1 to 100).", "N");
  const QCommandLineOption question("question", "The question's number.", "Q");
  const QCommandLineOption student("student", "The student, as named in the record or roster.",
                                   "NAME");
  const QCommandLineOption points("points", "The points given (a decimal, 0 or more).", "P");
  const QCommandLineOption comment("comment", "A comment for the student.", "TEXT");
  const QCommandLineOption outOf("out-of", "The points the question is out of, kept for it.", "M");
  const QCommandLineOption grader("grader", "Who marks (default: the login name).", "NAME");
  const QCommandLineOption overall(
      "overall",
      "The --comment is the overall comment on the student's assignment (no "
      "--question or --points).");
  const QCommandLineOption ifVersion(
      "if-version", "Save only over this version of the mark (0: none yet), as marks lists it.",
      "V");
  const QCommandLineOption keepComment(
      "keep-comment", "Also keep the --comment in the question's bank of reusable comments.");
  const QCommandLineOption database = databaseOption();
  parser.addOptions({assignment, question, student, points, comment, keepComment, overall, outOf,
                     grader, ifVersion, database});
  if (const std::optional<int> status = parseCommandLine(
          parser, "mark",
          "labdesk-course mark --assignment N (--question Q --points P | --overall) --student NAME "
          "[--comment TEXT [--keep-comment]] [--out-of M] [--grader NAME] [--if-version V] "
          "[--db FILE|URI]",
          "0 saved, 1 not saved (another grader's change, or the record could not be written), 2 "
          "wrong usage (also an assignment, question or student the record does not hold).",
          arguments)) {
    return *status;
  }
  const bool isOverall = parser.isSet(overall);
  // --keep-comment needs a question's mark with a --comment. An overall comment has no question
  // bank to keep it in.
  if (parser.isSet(keepComment) && (isOverall || !parser.isSet(comment))) {
    return usage("mark", "--keep-comment keeps the --comment of a question's mark");
  }
  if (isOverall && (parser.isSet(question) || parser.isSet(points) || parser.isSet(outOf))) {
    return usage("mark", "--overall takes no --question, --points or --out-of");
  }
  // The options that must be given depend on the mode. An overall comment needs a comment but no
  // question or points.
  for (const QCommandLineOption* needed :
       isOverall
           ? std::vector<const QCommandLineOption*>{&assignment, &student, &comment}
           : std::vector<const QCommandLineOption*>{&assignment, &question, &student, &points}) {
    if (!parser.isSet(*needed)) {
      // The first name of an option is its long name, so the message reads, for example, "--points
      // is needed".
      return usage("mark", "--" + needed->names().front().toStdString() + " is needed");
    }
  }
  if (!assignmentNumberOf(parser.value(assignment))) {
    return usage("mark", assignmentNumberError(parser.value(assignment)));
  }
  // numbered starts true for an overall comment, because toInt is not called then and
  // kOverallComment stands in for the question's number.
  bool numbered = isOverall;
  const int questionNumber = isOverall ? kOverallComment : parser.value(question).toInt(&numbered);
  // For a question's mark a number below 1 is refused, so --question 0 or --question -2 is a usage
  // error.
  if (!numbered || (!isOverall && questionNumber < 1)) {
    return usage("mark",
                 "--question takes a question's number: " + parser.value(question).toStdString());
  }
  // An overall comment stores 0 points and never reads --points.
  const std::optional<double> given = isOverall ? 0.0 : pointsOf(parser.value(points));
  if (!given) return usage("mark", "--points takes a number of 0 or more");
  std::optional<double> possible;
  if (parser.isSet(outOf)) {
    possible = pointsOf(parser.value(outOf));
    // pointsOf accepts 0, so the extra check keeps an out-of of 0 from being saved.
    if (!possible || *possible <= 0) return usage("mark", "--out-of takes a number above 0");
  }
  std::optional<std::int64_t> shown;
  if (parser.isSet(ifVersion)) {
    bool ok = false;
    // Version 0 stands for no mark yet, as marks prints for an unmarked answer. Negative versions
    // are refused.
    shown = parser.value(ifVersion).toLongLong(&ok);
    if (!ok || *shown < 0) return usage("mark", "--if-version takes a version as marks lists it");
  }

  const std::string target = parser.value(database).toStdString();
  const std::string number = recordedAssignmentNumber(parser.value(assignment));
  Diagnostics diagnostics(std::cerr);
  try {
    Database db(target, Database::Mode::write);
    CourseView view(db, installedBanks());
    const AssignmentView* marked = view.assignment(number);
    if (marked == nullptr) return usage("mark", "the course record holds no assignment " + number);
    // An overall comment has no question to look for, so it always passes this check.
    const bool isQuestion =
        isOverall || std::any_of(marked->questions.begin(), marked->questions.end(),
                                 [&](const QuestionView& q) { return q.number == questionNumber; });
    if (!isQuestion) {
      return usage("mark",
                   "assignment " + number + " has no question " + std::to_string(questionNumber));
    }
    const std::string typed = parser.value(student).toStdString();
    const std::optional<StudentView> who = studentNamed(view.students(number), typed);
    if (!who) return usage("mark", "no one student of assignment " + number + " is " + typed);
    // What the question is out of, as the line that tells the mark says it: " of 5", or nothing.
    std::string outOfText;
    if (!isOverall) {
      // A given --out-of is used before the stored value. Otherwise the record's value for the
      // question is used, or the assignment-wide one. For example, --points 6 against a limit of 5
      // is refused with status 2 and nothing is saved.
      const std::optional<double> limit =
          possible ? possible : pointsPossible(db, number, questionNumber);
      if (limit) {
        if (*given > *limit) {
          return usage("mark", "--points " + pointsText(*given) +
                                   " is more than the question is out of (" + pointsText(*limit) +
                                   ")");
        }
        outOfText = " of " + pointsText(*limit);
      }
    }
    // The key holds the student's name as the record spells it, not as it was typed, so a
    // roster-key match saves under the record's name.
    const MarkKey key{number, questionNumber, who->name};
    const std::string by =
        parser.isSet(grader) ? parser.value(grader).toStdString() : defaultGrader();
    // Without --if-version, shown is empty and the mark is saved over whatever version is there.
    const SavedMark saved =
        saveMark(db, key, *given, parser.value(comment).toStdString(), by, shown, possible);
    // When the versions differ, nothing is saved and the status is 1. The message gives the mark
    // that is there now and the version to pass with --if-version to replace it.
    if (!saved.saved) {
      const Mark& theirs = saved.mark;
      diagnostics.error(targetName(target), 0,
                        who->name +
                            (isOverall ? std::string("'s overall comment")
                                       : "'s mark for question " + std::to_string(questionNumber)) +
                            (theirs.version == 0 ? std::string(" was removed")
                                                 : " is version " + std::to_string(theirs.version) +
                                                       " by now: " + pointsText(theirs.points) +
                                                       " points, \"" + theirs.comment + "\", by " +
                                                       theirs.markedBy + " at " + theirs.markedAt) +
                            "; nothing saved (give --if-version " + std::to_string(theirs.version) +
                            " to replace it)");
    } else {
      // The comment joins the bank only after the mark was saved. An empty or duplicate comment
      // adds nothing.
      if (parser.isSet(keepComment)) {
        addToCommentBank(db, number, questionNumber, parser.value(comment).toStdString());
      }
      const std::string version = " (version " + std::to_string(saved.mark.version) + ")\n";
      const std::string line =
          isOverall ? "commented on " + who->name + ", assignment " + number + version
                    : "marked " + who->name + ", assignment " + number + " question " +
                          std::to_string(questionNumber) + ": " + pointsText(*given) + outOfText +
                          version;
      // The line's trailing newline is cut off before escaping, which covers names taken from the
      // record, and added back afterwards, so only the text is escaped.
      if (!writeOutput(std::cout, escapedForTerminal(line.substr(0, line.size() - 1)) + "\n",
                       "mark", "standard output", std::cerr)) {
        diagnostics.countError();
      }
    }
  } catch (const std::exception& failure) {
    diagnostics.failure(targetName(target), failure.what());
  }
  diagnostics.printCount("mark");
  return diagnostics.errors() > 0 ? 1 : 0;
}

// Writes one row for every student against every numbered question of each chosen assignment.
// marked and all count across all of them.
int marksCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Writes to standard output, as CSV, every student against every numbered question with "
      "the mark given or \"not marked\", and says on standard error how many are marked.");
  parser.addOption(helpOption());
  const QCommandLineOption assignment("assignment", "Only this assignment (1 to 100).", "N");
  const QCommandLineOption database = databaseOption();
  parser.addOptions({assignment, database});
  if (const std::optional<int> status = parseCommandLine(
          parser, "marks", "labdesk-course marks [--assignment N] [--db FILE|URI]",
          "0 written, 1 the course record could not be read or the CSV could not be written, 2 "
          "wrong usage.",
          arguments)) {
    return *status;
  }
  std::optional<std::string> only;
  if (parser.isSet(assignment)) {
    if (!assignmentNumberOf(parser.value(assignment))) {
      return usage("marks", assignmentNumberError(parser.value(assignment)));
    }
    only = recordedAssignmentNumber(parser.value(assignment));
  }
  const std::string target = parser.value(database).toStdString();
  Diagnostics diagnostics(std::cerr);
  try {
    Database db(target, Database::Mode::readOnly);
    CourseView view(db, installedBanks());
    // Rows are gathered in the buffer and handed over by flushIfFull once enough has built up.
    // finish writes the rest and tells whether every write succeeded.
    CheckedOutput csv(std::cout, "marks", "the CSV", std::cerr);
    appendCsvRecord(csv.buffer(), {"name", "initials", "assignment", "question", "status", "points",
                                   "out_of", "comment", "marked_by", "marked_at", "version"});
    std::size_t marked = 0, all = 0;
    for (const AssignmentView& a : view.assignments()) {
      // Assignments with an empty number are skipped, and so is every assignment but the one
      // --assignment names.
      if (a.assignment.empty() || (only && a.assignment != *only)) continue;
      const AssignmentMarks given = loadAssignmentMarks(db, a.assignment);
      for (const StudentView& student : view.students(a.assignment)) {
        for (const QuestionView& q : a.questions) {
          // Questions without a number get no row and are not counted in all.
          if (!q.number) continue;
          ++all;
          const Mark* mark = given.find(*q.number, student.name);
          const std::optional<double> outOf = given.pointsPossible(*q.number);
          std::vector<std::string> row = {student.name, student.initials, a.assignment, q.label()};
          if (mark) {
            ++marked;
            row.insert(row.end(), {"marked", pointsText(mark->points),
                                   outOf ? pointsText(*outOf) : std::string(), mark->comment,
                                   mark->markedBy, mark->markedAt, std::to_string(mark->version)});
          } else {
            // An unmarked answer gets version "0", the value to pass as --if-version to give it
            // its first mark.
            row.insert(row.end(), {"not marked", "", outOf ? pointsText(*outOf) : std::string(), "",
                                   "", "", "0"});
          }
          appendCsvRecord(csv.buffer(), row);
          csv.flushIfFull();
        }
      }
    }
    if (!csv.finish()) diagnostics.countError();
    // The tally is printed even when the CSV could not be written, because that failure is only
    // counted.
    std::cerr << "labdesk-course marks: " << marked << " of " << all << " marked\n";
  } catch (const std::exception& failure) {
    diagnostics.failure(targetName(target), failure.what());
  }
  diagnostics.printCount("marks");
  return diagnostics.errors() > 0 ? 1 : 0;
}

}  // namespace labdesk::course
