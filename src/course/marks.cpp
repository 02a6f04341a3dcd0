// Marks in the course record, in either store.
#include "course/marks.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace labdesk::course {

// %.10g drops trailing zeros: 3 gives "3", 2.5 gives "2.5" and 1.0/3 gives "0.3333333333".
std::string pointsText(double points) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", points);
  return text;
}

std::string defaultGrader() {
  const char* user = std::getenv("USER");
  // An unset or empty USER gives "instructor".
  return user != nullptr && *user != '\0' ? user : "instructor";
}

std::optional<Mark> loadMark(Database& db, const MarkKey& key) {
  Statement query(db,
                  "SELECT points, comment, marked_by, marked_at, version FROM marks "
                  "WHERE assignment = ?1 AND question = ?2 AND student = ?3");
  query.bind(1, key.assignment).bind(2, static_cast<std::int64_t>(key.question));
  query.bind(3, key.student);
  // No row means the answer has no mark yet, which callers read as version 0.
  if (!query.step()) return std::nullopt;
  return Mark{query.real(0), query.text(1), query.text(2), query.text(3), query.integer(4)};
}

const Mark* AssignmentMarks::find(int question, const std::string& student) const {
  const auto found = marks.find({question, student});
  // The pointer points into this object's map, so it is valid only while the AssignmentMarks lives
  // and its map is unchanged.
  return found == marks.end() ? nullptr : &found->second;
}

// Question 0's row is the assignment-wide value. With outOf {0: 10, 3: 5}, question 3 gives 5,
// question 2 gives 10, and an empty map gives nullopt.
std::optional<double> AssignmentMarks::pointsPossible(int question) const {
  auto found = outOf.find(question);
  if (found == outOf.end()) found = outOf.find(0);
  if (found == outOf.end()) return std::nullopt;
  return found->second;
}

AssignmentMarks loadAssignmentMarks(Database& db, const std::string& assignment) {
  AssignmentMarks all;
  Statement marks(db,
                  "SELECT question, student, points, comment, marked_by, marked_at, version "
                  "FROM marks WHERE assignment = ?1");
  marks.bind(1, assignment);
  // The map is keyed by (question, student), so each answer keeps one Mark.
  while (marks.step()) {
    all.marks[{static_cast<int>(marks.integer(0)), marks.text(1)}] =
        Mark{marks.real(2), marks.text(3), marks.text(4), marks.text(5), marks.integer(6)};
  }
  Statement possible(db, "SELECT question, points FROM points_possible WHERE assignment = ?1");
  possible.bind(1, assignment);
  while (possible.step()) all.outOf[static_cast<int>(possible.integer(0))] = possible.real(1);
  return all;
}

SavedMark saveMark(Database& db, const MarkKey& key, double points, const std::string& comment,
                   const std::string& grader, std::optional<std::int64_t> shownVersion,
                   std::optional<double> outOf) {
  // The writer's lock of the transaction keeps another grader out between the look and the save.
  Transaction transaction(db);
  // The read of the current version and the write below are in one transaction, so the version
  // check and the save happen as one step.
  const std::optional<Mark> there = loadMark(db, key);
  const std::int64_t version = there ? there->version : 0;
  // When the shown version is stale, this returns before the commit, with the current mark or a
  // default Mark when none is there, and nothing is written.
  if (shownVersion && *shownVersion != version) return {false, there.value_or(Mark{})};
  // The out-of value is stored only once the version check has passed, in the same transaction as
  // the mark.
  if (outOf) setPointsPossible(db, key.assignment, key.question, *outOf);
  // Each save raises the version by one: a first mark gets 1, and replacing version 3 gives 4.
  const Mark mark{points, comment, grader, recordTimestamp(), version + 1};
  Statement save(db,
                 "INSERT INTO marks (assignment, question, student, points, comment, marked_by, "
                 "marked_at, version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                 "ON CONFLICT (assignment, question, student) DO UPDATE SET points = ?4, "
                 "comment = ?5, marked_by = ?6, marked_at = ?7, version = ?8");
  save.bind(1, key.assignment).bind(2, static_cast<std::int64_t>(key.question));
  save.bind(3, key.student).bind(4, mark.points).bind(5, mark.comment).bind(6, mark.markedBy);
  save.bind(7, mark.markedAt).bind(8, mark.version);
  // One step runs the insert or the update, and the commit then makes it last.
  save.step();
  transaction.commit();
  return {true, mark};
}

std::optional<double> pointsPossible(Database& db, const std::string& assignment, int question) {
  Statement query(db,
                  "SELECT points FROM points_possible WHERE assignment = ?1 AND question IN "
                  "(?2, 0) ORDER BY question DESC LIMIT 1");
  query.bind(1, assignment).bind(2, static_cast<std::int64_t>(question));
  if (!query.step()) return std::nullopt;
  return query.real(0);
}

void setPointsPossible(Database& db, const std::string& assignment, int question, double points) {
  Statement save(db,
                 "INSERT INTO points_possible (assignment, question, points) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT (assignment, question) DO UPDATE SET points = ?3");
  save.bind(1, assignment).bind(2, static_cast<std::int64_t>(question)).bind(3, points);
  save.step();
}

std::vector<std::string> loadCommentBank(Database& db, const std::string& assignment,
                                         int question) {
  Statement query(db,
                  "SELECT text FROM comment_bank WHERE assignment = ?1 AND question = ?2 "
                  "ORDER BY id");
  query.bind(1, assignment).bind(2, static_cast<std::int64_t>(question));
  std::vector<std::string> bank;
  while (query.step()) bank.push_back(query.text(0));
  return bank;
}

std::map<int, std::vector<std::string>> loadCommentBanks(Database& db,
                                                         const std::string& assignment) {
  Statement query(db, "SELECT question, text FROM comment_bank WHERE assignment = ?1 ORDER BY id");
  query.bind(1, assignment);
  std::map<int, std::vector<std::string>> banks;
  while (query.step()) banks[static_cast<int>(query.integer(0))].push_back(query.text(1));
  return banks;
}

namespace {

// Runs a statement on one comment of a question's bank that yields the rows it changed: whether
// it changed any. Every row is stepped through, so the change is whole.
bool changesComment(Database& db, const char* sql, const std::string& assignment, int question,
                    const std::string& text) {
  Statement change(db, sql);
  change.bind(1, assignment).bind(2, static_cast<std::int64_t>(question)).bind(3, text);
  bool changed = false;
  while (change.step()) changed = true;
  return changed;
}

}  // namespace

bool addToCommentBank(Database& db, const std::string& assignment, int question,
                      const std::string& text) {
  // Empty text is never added. A duplicate hits DO NOTHING, returns no row, and so gives false.
  return !text.empty() &&
         changesComment(db,
                        "INSERT INTO comment_bank (assignment, question, text) VALUES (?1, ?2, ?3) "
                        "ON CONFLICT (assignment, question, text) DO NOTHING RETURNING id",
                        assignment, question, text);
}

bool removeFromCommentBank(Database& db, const std::string& assignment, int question,
                           const std::string& text) {
  // Removal gives false when the bank holds no such comment for that question.
  return changesComment(db,
                        "DELETE FROM comment_bank WHERE assignment = ?1 AND question = ?2 AND "
                        "text = ?3 RETURNING id",
                        assignment, question, text);
}

}  // namespace labdesk::course
