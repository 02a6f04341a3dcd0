// The collected responses and notes as export and report read them, each under the question of
// its assignment it answers, read from the course record as a stream.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "course/course_store.h"
#include "course/question_numbers.h"
#include "course/roster.h"

namespace labdesk::course {

// A question of an assignment as the instructor's views show it.
struct QuestionView {
  std::optional<int> number;  // nothing for an answer to a line no bank numbers
  std::string line;           // the question line as blocks record it
  std::string shown;          // without its marker
  bool inBank = false;        // a question of the assignment's bank; else only answered
  std::vector<std::string> answeredLines{};  // the question lines of the blocks that answer it
  std::string label() const;                 // "3", or "?" for an unnumbered one
};

struct AssignmentView {
  std::string assignment;  // "001"; empty for blocks known only from a notes file
  std::string title;       // from its bank; empty without one
  // The bank's questions in its order, then those answered that it lacks: numbered ones by
  // number, then the others by their text.
  std::vector<QuestionView> questions;
  std::string heading() const;  // "Assignment 001: Part D"
};

struct Answer {
  std::string name;
  std::string initials;      // empty when known only from a notes file
  std::string assignment;    // likewise
  std::size_t question = 0;  // the index of its question in its AssignmentView
  std::optional<int> number;
  std::string questionText;
  std::string kind;  // "response" or "note"
  std::string date;  // YYYY-MM-DD, or empty
  std::string time;
  std::string text;
};

// A student as the views list them: everyone with a block, and everyone on the roster.
struct StudentView {
  std::string name;      // as the record files spell it, or as the roster does for one
                         // who handed in nothing
  std::string initials;  // empty when known only from a notes file, or not at all
  bool handedIn = false;
  bool onRoster = false;      // false too when there is no roster
  std::string label() const;  // "Ann Lee (AL)"
  auto operator<=>(const StudentView& other) const {
    return std::tie(name, initials) <=> std::tie(other.name, other.initials);
  }
  bool operator==(const StudentView& other) const {
    return name == other.name && initials == other.initials;
  }
};

struct BankChoiceRequest {
  std::optional<std::filesystem::path> bank;       // named with --bank: it numbers every assignment
  std::vector<std::filesystem::path> bankFolders;  // for assignments with no bank kept
};
// The banks kept, else those labdesk finds on this machine.
BankChoiceRequest installedBanks();

class CourseView {
 public:
  // Numbers the questions with the banks named, else those kept in the course record, else those
  // found in the bank folders.
  CourseView(Database& db, const BankChoiceRequest& banks);

  // Every assignment with a block, in order (one of notes-only blocks last).
  const std::vector<AssignmentView>& assignments() const { return assignments_; }
  const AssignmentView* assignment(const std::string& number) const;
  bool hasRoster() const { return !roster_.empty(); }
  const std::vector<RosterStudent>& roster() const { return roster_; }
  // The students of one assignment (with a block in it, or on the roster), or of all of them.
  const std::vector<StudentView>& students(const std::optional<std::string>& assignment);

  // Every block, ordered by name, date and time.
  void forEachAnswer(const std::optional<std::string>& assignment,
                     const std::function<void(const Answer&)>& each);
  // One student's blocks, of one assignment or all, ordered by date and time.
  void forEachAnswerOf(const StudentView& student, const std::optional<std::string>& assignment,
                       const std::function<void(const Answer&)>& each);
  // Each student of the assignment (as students() lists them) with their blocks of it, oldest
  // first; none for one who handed in nothing. Read as one stream, a student at a time.
  void forEachStudentOf(
      const std::string& assignment,
      const std::function<void(const StudentView&, const std::vector<Answer>&)>& each);
  // How many responses each student gave to each question of the assignment.
  void forEachResponseCount(
      const std::string& assignment,
      const std::function<void(const StudentView&, std::size_t question, std::size_t count)>& each);
  // The blocks that answer one question, ordered by student, then date and time.
  void forEachAnswerTo(const std::string& assignment, std::size_t question,
                       const std::function<void(const Answer&)>& each);

 private:
  Answer answerFrom(Statement& row) const;

  Database& db_;
  std::vector<AssignmentView> assignments_;
  std::vector<RosterStudent> roster_;
  Statement byStudent_;
  Statement byQuestion_;
  Statement byQuestionLine_;
  Statement byQuestionOfNone_;  // blocks known only from a notes file
  std::map<std::optional<std::string>, std::vector<StudentView>> students_;
};

// The one assignment a command about one assignment is for: the one asked for ("001"; nullptr
// when the record holds none of it), or the only one there is. Nothing, with the usage error told
// on `err`, when the record holds several and none was asked for.
std::optional<const AssignmentView*> oneAssignmentOf(const CourseView& view,
                                                     const std::optional<std::string>& asked,
                                                     const char* command, std::ostream& err);

}  // namespace labdesk::course
