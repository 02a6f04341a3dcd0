// The instructors' marks: points and a comment for a student's answer to one question, each
// with who gave it, when, and a version raised by every change, so that a grader never saves
// over a mark someone else changed since it was shown.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "course/course_store.h"

namespace labdesk::course {

// The overall comment on a student's assignment is kept as the mark of question 0.
inline constexpr int kOverallComment = 0;

struct MarkKey {
  std::string assignment;  // "001"
  int question = 0;        // the question's number, or kOverallComment
  std::string student;     // the name as the record files spell it
};

struct Mark {
  double points = 0;
  std::string comment;
  std::string markedBy;
  std::string markedAt;  // YYYY-MM-DD hh:mm:ss UTC
  std::int64_t version = 0;
};

std::optional<Mark> loadMark(Database& db, const MarkKey& key);

// Every mark of an assignment, by question and student, and the points its questions are out of
// (question 0: the default), read once for a listing of all of them.
struct AssignmentMarks {
  std::map<std::pair<int, std::string>, Mark> marks;
  std::map<int, double> outOf;
  const Mark* find(int question, const std::string& student) const;
  std::optional<double> pointsPossible(int question) const;
};
AssignmentMarks loadAssignmentMarks(Database& db, const std::string& assignment);

struct SavedMark {
  bool saved = false;
  Mark mark;  // the mark saved; when not saved, the one that is there (version 0: none)
};

// Saves the mark in one transaction, with the points the question is out of when given. With
// `shownVersion` (0 for "there was none"), a mark whose version is another by now is left as it
// is and returned unsaved.
SavedMark saveMark(Database& db, const MarkKey& key, double points, const std::string& comment,
                   const std::string& grader, std::optional<std::int64_t> shownVersion,
                   std::optional<double> outOf = std::nullopt);

// The points a question is out of: its own, else the assignment's default (question 0).
std::optional<double> pointsPossible(Database& db, const std::string& assignment, int question);
void setPointsPossible(Database& db, const std::string& assignment, int question, double points);

// Each question's bank of reusable comments, in the order they were kept: the comments a grader
// gives again and again ("Show the units."), given by a key in the grading window.
std::vector<std::string> loadCommentBank(Database& db, const std::string& assignment, int question);
// Every question's bank of an assignment, read once.
std::map<int, std::vector<std::string>> loadCommentBanks(Database& db,
                                                         const std::string& assignment);
// Keeps a comment in the question's bank: false when it was there already (or is empty).
bool addToCommentBank(Database& db, const std::string& assignment, int question,
                      const std::string& text);
// Takes a comment out of the bank: false when it was not there. Marks that gave it keep it.
bool removeFromCommentBank(Database& db, const std::string& assignment, int question,
                           const std::string& text);

// Who marks unless told: the login name.
std::string defaultGrader();

// A number of points as the marks show it: "4", "4.5", "0.25".
std::string pointsText(double points);

}  // namespace labdesk::course
