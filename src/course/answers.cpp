// Reading the collected answers back, each under its question.
#include "course/answers.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "formats/bank_files.h"
#include "formats/bank_lines.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

// Column order here is the order answerFrom reads by index, 0 to 9; coalesce turns a null
// initials, assignment or date into '', so those read back as empty strings; the trailing FROM
// lets sql() append the table source.
constexpr const char* kAnswerColumns =
    "SELECT e.name, coalesce(e.initials, ''), coalesce(e.assignment, ''), k.question, k.number, "
    "e.question_text, e.kind, coalesce(e.date, ''), e.time, e.text FROM ";

// The question of each question line of each assignment, for the queries to join. Blocks known
// only from a notes file have the assignment ''.
Database& withQuestionKeys(Database& db) {
  // Returns the database so it can run first in CourseView's member initializers, before the
  // statements that join answer_keys are built; IF NOT EXISTS lets a second view on the same
  // database reuse the temporary table.
  db.exec((std::string("CREATE TEMP TABLE IF NOT EXISTS answer_keys (assignment ") + db.textType() +
           " NOT NULL, question_text " + db.textType() +
           " NOT NULL, question INTEGER NOT NULL, number INTEGER, "
           "PRIMARY KEY (assignment, question_text))")
              .c_str());
  // Emptied each time, since the constructor inserts every (assignment, question_text) pair again
  // and the primary key would refuse rows left from an earlier view.
  db.exec("DELETE FROM answer_keys");
  return db;
}

// For example, sql(kEntriesWithKeys, "WHERE e.assignment = ?1") gives the ten columns, then FROM
// entries e JOIN answer_keys k ON ..., then the WHERE clause.
std::string sql(const std::string& from, const std::string& rest) {
  return kAnswerColumns + from + " " + rest;
}

// Of two blocks given at the same second (two copies of one block that disagree), the master
// file's comes last and so counts as the latest: the send file is the copy that travels and gets
// edited.
const std::string kMasterLast =
    "(SELECT kind = 'master' FROM files f WHERE f.id = e.file_id), e.file_id, e.line";

// An entry with a null assignment joins the key rows whose assignment is '', through the coalesce;
// because this is an inner join, only entries whose line has a key row come back.
const std::string kEntriesWithKeys =
    "entries e JOIN answer_keys k ON k.assignment = coalesce(e.assignment, '') "
    "AND k.question_text = e.question_text";

}  // namespace

// No bank is named here, so the constructor looks banks up only as stored in the database or
// installed in these folders.
BankChoiceRequest installedBanks() {
  BankChoiceRequest banks;
  banks.bankFolders = assignmentFolders();
  return banks;
}

// A question known only by its text, with no number, is labelled "?".
std::string QuestionView::label() const {
  return number ? std::to_string(*number) : std::string("?");
}

// For an assignment "3" with the title "Loops" this gives "Assignment 3: Loops"; with no title it
// gives just "Assignment 3".
std::string AssignmentView::heading() const {
  if (assignment.empty()) return "Notes of no known assignment";
  return "Assignment " + assignment + (title.empty() ? std::string() : ": " + title);
}

// Initials, where there are any, follow the name in parentheses.
std::string StudentView::label() const {
  return initials.empty() ? name : name + " (" + initials + ")";
}

// db_ is initialized first, through withQuestionKeys, so answer_keys exists for the four
// statements after it; a null ?3 in byStudent_ selects every assignment, and byQuestionOfNone_
// matches entries whose assignment is null against the keys stored under ''.
CourseView::CourseView(Database& db, const BankChoiceRequest& banks)
    : db_(withQuestionKeys(db)),
      roster_(loadRoster(db)),
      byStudent_(db,
                 sql(kEntriesWithKeys,
                     "WHERE e.name = ?1 AND coalesce(e.initials, '') = ?2 AND "
                     "(CAST(?3 AS TEXT) IS NULL OR e.assignment = ?3) "
                     "ORDER BY e.date, e.time, " +
                         kMasterLast)
                     .c_str(),
                 Statement::Rows::many),
      byQuestion_(db,
                  sql("answer_keys k JOIN entries e ON e.assignment = k.assignment "
                      "AND e.question_text = k.question_text",
                      "WHERE k.assignment = ?1 AND k.question = ?2 "
                      "ORDER BY e.name, e.initials, e.date, e.time, " +
                          kMasterLast)
                      .c_str(),
                  Statement::Rows::many),
      byQuestionLine_(db,
                      sql(kEntriesWithKeys,
                          "WHERE e.assignment = ?1 AND e.question_text = ?2 "
                          "ORDER BY e.name, e.initials, e.date, e.time, " +
                              kMasterLast)
                          .c_str(),
                      Statement::Rows::many),
      byQuestionOfNone_(db,
                        sql("answer_keys k JOIN entries e ON e.assignment IS NULL "
                            "AND e.question_text = k.question_text",
                            "WHERE k.assignment = ?1 AND k.question = ?2 "
                            "ORDER BY e.name, e.initials, e.date, e.time, " +
                                kMasterLast)
                            .c_str(),
                        Statement::Rows::many) {
  // The question lines answered, assignment by assignment.
  std::map<std::string, std::map<std::string, std::optional<int>>> answered;
  // Each distinct line with its mark; where one line appears with several marks, the map keeps
  // whichever row is stepped last.
  Statement lines(db,
                  "SELECT DISTINCT coalesce(assignment, ''), question_text, marked_question "
                  "FROM entries");
  while (lines.step()) {
    std::optional<int> marked;
    if (!lines.isNull(2)) marked = static_cast<int>(lines.integer(2));
    answered[lines.text(0)][lines.text(1)] = marked;
  }

  // Present only when a bank was named in the request; it is searched before the stored and
  // installed banks.
  const std::optional<BankSource> named =
      banks.bank ? std::optional<BankSource>(std::in_place, banks.bank, banks.bankFolders)
                 : std::nullopt;
  const BankSource installed(std::nullopt, banks.bankFolders);
  Statement insert(db,
                   "INSERT INTO answer_keys (assignment, question_text, question, number) "
                   "VALUES (?1, ?2, ?3, ?4)");
  // Every assignment with a bank kept is shown, answered or not.
  Statement kept(db, "SELECT assignment FROM assignments");
  while (kept.step()) answered.try_emplace(kept.text(0));

  // answered is a std::map, so assignments come out in byte order of their names, with '' first.
  for (const auto& [assignment, texts] : answered) {
    AssignmentView view;
    view.assignment = assignment;
    std::optional<BankAssignment> bank;
    if (!assignment.empty()) {
      // The first of named, stored and installed that has the assignment wins; the '' notes view
      // never gets a bank.
      if (named) bank = named->find(assignment);
      if (!bank) bank = storedBank(db, assignment);
      if (!bank) bank = installed.find(assignment);
    }
    // The bank's questions in its order, then those only answered: by number, then by text.
    std::map<int, std::size_t> indexOfNumber;
    // bankNumbers keeps the first number given to a line, and indexOfNumber keeps only the first
    // bank question with a given number.
    std::map<std::string, int> bankNumbers;
    if (bank) {
      view.title = bank->title;
      for (const BankQuestion& question : bank->questions) {
        bankNumbers.try_emplace(question.line, question.number);
        if (indexOfNumber.try_emplace(question.number, view.questions.size()).second) {
          view.questions.push_back(
              {question.number, question.line, shownQuestion(question.line), true});
        }
      }
    }
    // Both maps are ordered, so questions known only from marks follow the bank's in number order,
    // and unnumbered ones then follow in text order.
    std::map<int, QuestionView> markedOnly;
    std::map<std::string, QuestionView> unnumbered;
    std::map<std::string, std::optional<int>> numberOf;
    for (const auto& [line, marked] : texts) {
      // A mark on the entry decides the number; the bank's number for the same line is used only
      // when there is no mark.
      std::optional<int> number = marked;
      if (!number) {
        const auto found = bankNumbers.find(line);
        if (found != bankNumbers.end()) number = found->second;
      }
      numberOf[line] = number;
      if (!number) {
        unnumbered.try_emplace(line, QuestionView{std::nullopt, line, shownQuestion(line), false});
      } else if (!indexOfNumber.contains(*number)) {
        markedOnly.try_emplace(*number, QuestionView{number, line, shownQuestion(line), false});
      }
    }
    for (auto& [number, question] : markedOnly) {
      indexOfNumber[number] = view.questions.size();
      view.questions.push_back(std::move(question));
    }
    std::map<std::string, std::size_t> indexOfText;
    for (auto& [line, question] : unnumbered) {
      indexOfText[line] = view.questions.size();
      view.questions.push_back(std::move(question));
    }
    // Each line was placed in indexOfNumber or indexOfText above, so at() finds it. For example,
    // with bank questions 1 and 2 at indexes 0 and 1, a line marked 5 goes to index 2 and an
    // unnumbered line to index 3; that index is stored as the key's question.
    for (const auto& [line, number] : numberOf) {
      const std::size_t index = number ? indexOfNumber.at(*number) : indexOfText.at(line);
      view.questions[index].answeredLines.push_back(line);
      insert.bind(1, assignment).bind(2, line).bind(3, static_cast<std::int64_t>(index));
      if (number) {
        insert.bind(4, static_cast<std::int64_t>(*number));
      } else {
        insert.bindNull(4);
      }
      insert.step();
      // Reset so the same insert can be bound and stepped again for the next line.
      insert.reset();
    }
    assignments_.push_back(std::move(view));
  }
  // Notes that no run header places come after the assignments.
  if (!assignments_.empty() && assignments_.front().assignment.empty()) {
    // Moves the '' view from the front, where map order put it, to the end.
    std::rotate(assignments_.begin(), assignments_.begin() + 1, assignments_.end());
  }
}

// A linear search; asking for '' returns the notes view, if there is one.
const AssignmentView* CourseView::assignment(const std::string& number) const {
  for (const AssignmentView& view : assignments_) {
    if (view.assignment == number) return &view;
  }
  return nullptr;
}

// Cached per argument in students_, with nullopt covering all assignments; the returned reference
// is into that map, and the list is not rebuilt on later calls.
const std::vector<StudentView>& CourseView::students(const std::optional<std::string>& assignment) {
  const auto known = students_.find(assignment);
  if (known != students_.end()) return known->second;
  // Roster and entries are matched by rosterKey of the name, not by the name itself.
  std::map<std::string, bool> rosterKeys;  // key, whether anyone of it handed in
  for (const RosterStudent& student : roster_) rosterKeys.emplace(rosterKey(student.name), false);
  std::vector<StudentView> students;
  Statement names(db_,
                  "SELECT DISTINCT name, coalesce(initials, '') FROM entries "
                  "WHERE CAST(?1 AS TEXT) IS NULL OR assignment = ?1 ORDER BY name, 2");
  names.bind(1, assignment);
  while (names.step()) {
    // A name from the entries starts off the roster; onRoster is set when its key matches a roster
    // entry.
    StudentView student{names.text(0), names.text(1), true, false};
    const auto found = rosterKeys.find(rosterKey(student.name));
    if (found != rosterKeys.end()) {
      student.onRoster = true;
      found->second = true;
    }
    students.push_back(std::move(student));
  }
  // Roster students whose key matched no entry are added once each.
  for (const RosterStudent& student : roster_) {
    bool& handedIn = rosterKeys.at(rosterKey(student.name));
    if (handedIn) continue;
    handedIn = true;  // a name twice on the roster is one student
    students.push_back({student.name, student.initials, false, true});
  }
  std::sort(students.begin(), students.end());
  return students_[assignment] = std::move(students);
}

// A null number leaves answer.number empty; question is the index given in answer_keys.
Answer CourseView::answerFrom(Statement& row) const {
  Answer answer;
  answer.name = row.text(0);
  answer.initials = row.text(1);
  answer.assignment = row.text(2);
  answer.question = static_cast<std::size_t>(row.integer(3));
  if (!row.isNull(4)) answer.number = static_cast<int>(row.integer(4));
  answer.questionText = row.text(5);
  answer.kind = row.text(6);
  answer.date = row.text(7);
  answer.time = row.text(8);
  answer.text = row.text(9);
  return answer;
}

void CourseView::forEachAnswer(const std::optional<std::string>& assignment,
                               const std::function<void(const Answer&)>& each) {
  Statement query(db_,
                  sql(kEntriesWithKeys,
                      "WHERE CAST(?1 AS TEXT) IS NULL OR e.assignment = ?1 "
                      "ORDER BY e.name, e.date, e.time, e.file_id, e.line")
                      .c_str(),
                  Statement::Rows::many);
  query.bind(1, assignment);
  while (query.step()) each(answerFrom(query));
}

void CourseView::forEachAnswerOf(const StudentView& student,
                                 const std::optional<std::string>& assignment,
                                 const std::function<void(const Answer&)>& each) {
  // A nullopt assignment reads the student's answers across all assignments; the reset afterwards
  // lets the next call bind again.
  byStudent_.bind(1, student.name).bind(2, student.initials).bind(3, assignment);
  while (byStudent_.step()) each(answerFrom(byStudent_));
  byStudent_.reset();
}

void CourseView::forEachStudentOf(
    const std::string& assignment,
    const std::function<void(const StudentView&, const std::vector<Answer>&)>& each) {
  const std::vector<StudentView> students = this->students(assignment);
  // In the students' order: both stores sort these texts byte by byte, as std::string does.
  Statement query(db_,
                  sql(kEntriesWithKeys,
                      "WHERE e.assignment = ?1 ORDER BY e.name, "
                      "coalesce(e.initials, ''), e.date, e.time, " +
                          kMasterLast)
                      .c_str(),
                  Statement::Rows::many);
  query.bind(1, assignment);
  std::optional<Answer> next;
  // Keeps one row of lookahead; next is empty once the rows run out.
  const auto advance = [&] {
    next.reset();
    if (query.step()) next = answerFrom(query);
  };
  advance();
  std::vector<Answer> answers;
  // A merge of two lists sorted by name, then initials: rows sorting before the current student
  // are stepped past, that student's rows are gathered, and a roster student with no rows gets an
  // empty vector.
  for (const StudentView& student : students) {
    answers.clear();
    while (next &&
           std::tie(next->name, next->initials) < std::tie(student.name, student.initials)) {
      advance();  // a student the list does not hold: none, since it is made of these rows
    }
    while (next && next->name == student.name && next->initials == student.initials) {
      answers.push_back(std::move(*next));
      advance();
    }
    each(student, answers);
  }
}

void CourseView::forEachResponseCount(
    const std::string& assignment,
    const std::function<void(const StudentView&, std::size_t, std::size_t)>& each) {
  // Counts only response entries, grouped by student and by question index from answer_keys.
  Statement counts(
      db_,
      ("SELECT e.name, coalesce(e.initials, ''), k.question, count(*) FROM " + kEntriesWithKeys +
       " WHERE e.assignment = ?1 AND e.kind = 'response' GROUP BY 1, 2, 3")
          .c_str(),
      Statement::Rows::many);
  counts.bind(1, assignment);
  while (counts.step()) {
    each(StudentView{counts.text(0), counts.text(1), true, false},
         static_cast<std::size_t>(counts.integer(2)), static_cast<std::size_t>(counts.integer(3)));
  }
}

void CourseView::forEachAnswerTo(const std::string& assignment, std::size_t question,
                                 const std::function<void(const Answer&)>& each) {
  const AssignmentView* view = this->assignment(assignment);
  // A question most blocks answer with one line: read in the order of the index that holds it.
  if (!assignment.empty() && view != nullptr && question < view->questions.size() &&
      view->questions[question].answeredLines.size() == 1) {
    byQuestionLine_.bind(1, assignment).bind(2, view->questions[question].answeredLines.front());
    while (byQuestionLine_.step()) each(answerFrom(byQuestionLine_));
    byQuestionLine_.reset();
    return;
  }
  // The '' notes view's answers have a null assignment, so they need the query that joins on it.
  Statement& query = assignment.empty() ? byQuestionOfNone_ : byQuestion_;
  query.bind(1, assignment).bind(2, static_cast<std::int64_t>(question));
  while (query.step()) each(answerFrom(query));
  query.reset();
}

std::optional<const AssignmentView*> oneAssignmentOf(const CourseView& view,
                                                     const std::optional<std::string>& asked,
                                                     const char* command, std::ostream& err) {
  // The outer optional is filled even when the asked assignment is not found; it then holds
  // nullptr.
  if (asked) return view.assignment(*asked);
  std::vector<const AssignmentView*> numbered;
  for (const AssignmentView& assignment : view.assignments()) {
    if (!assignment.assignment.empty()) numbered.push_back(&assignment);
  }
  // The '' notes view is never picked on its own; with no numbered assignment the result is
  // nullptr, and only with several is the message written and nullopt returned.
  if (numbered.size() <= 1) return numbered.empty() ? nullptr : numbered.front();
  std::string names;
  for (const AssignmentView* assignment : numbered) {
    names += (names.empty() ? "" : ", ") + assignment->assignment;
  }
  err << "labdesk-course " << command << ": the course record holds assignments " << names
      << "; choose one with --assignment N\n";
  return std::nullopt;
}

}  // namespace labdesk::course
