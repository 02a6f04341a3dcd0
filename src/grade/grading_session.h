// What the grading window shows and changes, without a widget: one assignment of a course record
// read once (every student's answers and notes to every numbered question, newest first, the
// marks and the banks of reusable comments), the order the grader goes through it in, and the
// marks saved over the version shown, so that another grader's change is never saved over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "course/answers.h"
#include "course/course_store.h"
#include "course/marks.h"

namespace labdesk::grade {

// A response or a note as the student gave it.
struct Block {
  std::string when;  // "2026-12-08 09:31:10"
  std::string text;  // as typed, line breaks as LF
};

// One student's blocks answering one question, newest first.
struct Cell {
  std::vector<Block> responses;
  std::vector<Block> notes;
};

// One student's answer to one question: indexes into questions() and students().
struct Place {
  std::size_t question = 0;
  std::size_t student = 0;
  bool operator==(const Place&) const = default;
};

// By question: every student's answer to the first question, then to the next. By student: all
// questions of the first student, then of the next.
enum class Order { byQuestion, byStudent };

struct SaveOutcome {
  bool saved = false;
  course::Mark mark;  // the mark saved; when not saved, the other grader's (version 0: none)
};

class GradingSession {
 public:
  // Opens the course record (a SQLite file or a PostgreSQL URI); `grader` names who marks.
  // Throws what the store throws when it cannot be opened.
  GradingSession(const std::string& target, std::string grader);

  const std::string& recordName() const { return db_->name(); }
  const std::string& grader() const { return grader_; }
  // The assignments with a numbered question: their numbers ("001") and headings.
  std::vector<std::pair<std::string, std::string>> assignments() const;

  // Reads one assignment; false when the record holds no numbered question of it.
  bool open(const std::string& assignment);
  const std::string& assignment() const { return assignment_; }
  const std::vector<course::QuestionView>& questions() const { return questions_; }
  const std::vector<course::StudentView>& students() const { return students_; }
  std::size_t placeCount() const { return questions_.size() * students_.size(); }
  const Cell& cell(Place place) const {
    return cells_[place.question * students_.size() + place.student];
  }

  // The mark as last read or saved here; nullptr when there is none.
  const course::Mark* mark(Place place) const;
  // Reads the mark again: another grader may have changed it since.
  const course::Mark* refresh(Place place);
  std::optional<double> outOf(std::size_t question) const;

  // Saves over the version shown (the one mark() holds, 0 for none); a mark another grader
  // changed since is left as it is and returned.
  SaveOutcome save(Place place, double points, const std::string& comment);
  // Saves over the other grader's mark, version `theirs`, which the grader has seen.
  SaveOutcome replace(Place place, double points, const std::string& comment, std::int64_t theirs);
  // Takes the other grader's mark as the one shown.
  void keep(Place place, const course::Mark& theirs);

  std::size_t markedCount() const { return marked_; }
  std::size_t markedOfQuestion(std::size_t question) const;
  std::size_t markedOfStudent(std::size_t student) const;

  const std::vector<std::string>& commentBank(std::size_t question) const;
  bool addToCommentBank(std::size_t question, const std::string& text);
  bool removeFromCommentBank(std::size_t question, const std::string& text);

  // The next place after `from` (or before it, `step` -1) in the order, skipping those marked
  // when `onlyUnmarked`; nothing past the end.
  std::optional<Place> step(Place from, Order order, int step, bool onlyUnmarked) const;
  // The first place (in the order) of that question or student, or the first not marked.
  std::optional<Place> first(Order order, bool onlyUnmarked) const;
  // The first student from `from` on, round the list, whose label holds `typed` (any capitals).
  std::optional<std::size_t> findStudent(const std::string& typed, std::size_t from = 0) const;

 private:
  course::MarkKey keyOf(Place place) const;
  std::size_t indexOf(Place place, Order order) const;
  Place placeAt(std::size_t index, Order order) const;
  SaveOutcome saveOver(Place place, double points, const std::string& comment,
                       std::int64_t version);
  void remember(Place place, const std::optional<course::Mark>& mark);

  std::unique_ptr<course::Database> db_;
  std::string grader_;
  std::unique_ptr<course::CourseView> view_;
  std::string assignment_;
  std::vector<course::QuestionView> questions_;
  std::vector<course::StudentView> students_;
  std::vector<Cell> cells_;
  // What mark() shows, a slot per place.
  std::vector<std::optional<course::Mark>> marks_;
  std::size_t marked_ = 0;
  course::AssignmentMarks outOf_;
  std::map<int, std::vector<std::string>> banks_;
};

}  // namespace labdesk::grade
