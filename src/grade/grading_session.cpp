// One assignment of the course record as the grader goes through it.
#include "grade/grading_session.h"

#include <algorithm>
#include <cctype>

namespace labdesk::grade {
namespace {

// Copies the text and lowers it byte by byte; the cast to unsigned char keeps bytes above 127 from
// reaching std::tolower as negative values, which it does not accept.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The empty list that commentBank returns by reference for a question with no bank, so it has to
// outlive every call.
const std::vector<std::string> kNoComments;

}  // namespace

// The view is built from *db_ in the same initializer list, so db_ must be declared before view_
// in the class; members are initialized in declaration order.
GradingSession::GradingSession(const std::string& target, std::string grader)
    : db_(std::make_unique<course::Database>(target, course::Database::Mode::write)),
      grader_(std::move(grader)),
      view_(std::make_unique<course::CourseView>(*db_, course::installedBanks())) {}

// Lists each assignment as its name and heading, and only those that have a name and at least one
// numbered question, since open refuses an assignment without one.
std::vector<std::pair<std::string, std::string>> GradingSession::assignments() const {
  std::vector<std::pair<std::string, std::string>> numbered;
  for (const course::AssignmentView& a : view_->assignments()) {
    const bool marks = std::any_of(a.questions.begin(), a.questions.end(),
                                   [](const course::QuestionView& q) { return q.number; });
    if (!a.assignment.empty() && marks) numbered.emplace_back(a.assignment, a.heading());
  }
  return numbered;
}

// Everything is built in locals and the members are only assigned at the end, so a false return,
// or an exception thrown before then, leaves the assignment already open untouched.
bool GradingSession::open(const std::string& assignment) {
  const course::AssignmentView* view = view_->assignment(assignment);
  if (view == nullptr) return false;
  // Only a numbered question can be marked: a mark names the question by its number.
  std::vector<std::optional<std::size_t>> indexOfQuestion(view->questions.size());
  std::vector<course::QuestionView> questions;
  for (std::size_t i = 0; i < view->questions.size(); ++i) {
    if (!view->questions[i].number) continue;
    indexOfQuestion[i] = questions.size();
    questions.push_back(view->questions[i]);
  }
  if (questions.empty()) return false;

  std::vector<course::StudentView> students = view_->students(assignment);
  // The cells are laid out question by question: with 3 students, question 1 of student 2 is at
  // 1*3+2 = 5; marks_ and mark() use the same layout.
  std::vector<Cell> cells(questions.size() * students.size());
  // The student index is counted by the callbacks, so students must be visited in the same order
  // that students() returned them.
  std::size_t student = 0;
  view_->forEachStudentOf(
      assignment, [&](const course::StudentView&, const std::vector<course::Answer>& answers) {
        // Oldest first as they come: each is put in front of those before it.
        for (auto answer = answers.rbegin(); answer != answers.rend(); ++answer) {
          // at() throws for a question position the view does not have, and answers to unnumbered
          // questions are skipped.
          const std::optional<std::size_t> question = indexOfQuestion.at(answer->question);
          if (!question) continue;
          Cell& cell = cells[*question * students.size() + student];
          // The label is the time alone when there is no date, else the date, a space and the
          // time.
          Block block{answer->date.empty() ? answer->time : answer->date + " " + answer->time,
                      answer->text};
          (answer->kind == "note" ? cell.notes : cell.responses).push_back(std::move(block));
        }
        ++student;
      });

  const course::AssignmentMarks given = course::loadAssignmentMarks(*db_, assignment);
  std::vector<std::optional<course::Mark>> marks(cells.size());
  std::size_t marked = 0;
  for (std::size_t q = 0; q < questions.size(); ++q) {
    for (std::size_t s = 0; s < students.size(); ++s) {
      if (const course::Mark* mark = given.find(*questions[q].number, students[s].name)) {
        marks[q * students.size() + s] = *mark;
        ++marked;
      }
    }
  }
  banks_ = course::loadCommentBanks(*db_, assignment);
  assignment_ = assignment;
  questions_ = std::move(questions);
  students_ = std::move(students);
  cells_ = std::move(cells);
  marks_ = std::move(marks);
  marked_ = marked;
  outOf_ = given;
  return true;
}

const course::Mark* GradingSession::mark(Place place) const {
  const std::optional<course::Mark>& mark =
      marks_[place.question * students_.size() + place.student];
  return mark ? &*mark : nullptr;
}

course::MarkKey GradingSession::keyOf(Place place) const {
  return {assignment_, *questions_[place.question].number, students_[place.student].name};
}

// Keeps marked_ in step with the slots: one is taken off if the slot held a mark and one added if
// it holds one after, so replacing a mark leaves the count unchanged. A mark with version 0 or
// below is kept as no mark.
void GradingSession::remember(Place place, const std::optional<course::Mark>& mark) {
  std::optional<course::Mark>& slot = marks_[place.question * students_.size() + place.student];
  marked_ -= slot.has_value();
  slot = mark && mark->version > 0 ? mark : std::nullopt;
  marked_ += slot.has_value();
}

// Reads this one mark from the record again, which picks up a change made by another grader.
const course::Mark* GradingSession::refresh(Place place) {
  remember(place, course::loadMark(*db_, keyOf(place)));
  return mark(place);
}

std::optional<double> GradingSession::outOf(std::size_t question) const {
  return outOf_.pointsPossible(*questions_[question].number);
}

// Saves only if the record still holds `version`; the local copy changes only on success, and the
// mark returned with a refusal is passed back to the caller.
SaveOutcome GradingSession::saveOver(Place place, double points, const std::string& comment,
                                     std::int64_t version) {
  const course::SavedMark saved =
      course::saveMark(*db_, keyOf(place), points, comment, grader_, version);
  if (saved.saved) remember(place, saved.mark);
  return {saved.saved, saved.mark};
}

// Saves over the version held here, or over version 0 when the place is unmarked.
SaveOutcome GradingSession::save(Place place, double points, const std::string& comment) {
  const course::Mark* shown = mark(place);
  return saveOver(place, points, comment, shown ? shown->version : 0);
}

// Saves over the version the caller names, such as the one returned with a refused save.
SaveOutcome GradingSession::replace(Place place, double points, const std::string& comment,
                                    std::int64_t theirs) {
  return saveOver(place, points, comment, theirs);
}

// Takes the other mark as the one held here, writing nothing to the record.
void GradingSession::keep(Place place, const course::Mark& theirs) {
  remember(place, theirs);
}

std::size_t GradingSession::markedOfQuestion(std::size_t question) const {
  std::size_t marked = 0;
  for (std::size_t s = 0; s < students_.size(); ++s) marked += mark({question, s}) != nullptr;
  return marked;
}

std::size_t GradingSession::markedOfStudent(std::size_t student) const {
  std::size_t marked = 0;
  for (std::size_t q = 0; q < questions_.size(); ++q) marked += mark({q, student}) != nullptr;
  return marked;
}

const std::vector<std::string>& GradingSession::commentBank(std::size_t question) const {
  const auto found = banks_.find(*questions_[question].number);
  return found == banks_.end() ? kNoComments : found->second;
}

bool GradingSession::addToCommentBank(std::size_t question, const std::string& text) {
  const int number = *questions_[question].number;
  if (!course::addToCommentBank(*db_, assignment_, number, text)) return false;
  banks_[number] = course::loadCommentBank(*db_, assignment_, number);
  return true;
}

bool GradingSession::removeFromCommentBank(std::size_t question, const std::string& text) {
  const int number = *questions_[question].number;
  const bool removed = course::removeFromCommentBank(*db_, assignment_, number, text);
  // Read again either way: another grader may have changed the bank.
  banks_[number] = course::loadCommentBank(*db_, assignment_, number);
  return removed;
}

// By question, all students of a question come before the next question. With 4 students,
// Place{1,2} is 1*4+2 = 6; by student with 3 questions it is 2*3+1 = 7.
std::size_t GradingSession::indexOf(Place place, Order order) const {
  return order == Order::byQuestion ? place.question * students_.size() + place.student
                                    : place.student * questions_.size() + place.question;
}

// Inverts indexOf: index 7 by student with 3 questions gives Place{1,2}.
Place GradingSession::placeAt(std::size_t index, Order order) const {
  return order == Order::byQuestion ? Place{index / students_.size(), index % students_.size()}
                                    : Place{index % questions_.size(), index / questions_.size()};
}

// Only the sign of `step` counts: positive moves forward one place at a time, anything else
// backward. Marked places are skipped when asked. Returns nothing at either end rather than
// wrapping.
std::optional<Place> GradingSession::step(Place from, Order order, int step,
                                          bool onlyUnmarked) const {
  const std::size_t count = placeCount();
  std::size_t index = indexOf(from, order);
  while (true) {
    // The bound is checked before moving, so index 0 is never decremented below zero.
    if (step > 0 ? index + 1 >= count : index == 0) return std::nullopt;
    index = step > 0 ? index + 1 : index - 1;
    const Place place = placeAt(index, order);
    if (!onlyUnmarked || mark(place) == nullptr) return place;
  }
}

// Place{0,0} is index 0 in both orders; when it is marked and only unmarked places are wanted, the
// search starts from it.
std::optional<Place> GradingSession::first(Order order, bool onlyUnmarked) const {
  if (placeCount() == 0) return std::nullopt;
  const Place start{0, 0};
  if (!onlyUnmarked || mark(start) == nullptr) return start;
  return step(start, order, 1, true);
}

// Finds the typed text anywhere in a student's label, ignoring case, starting at `from` itself and
// wrapping around: with 5 students, from 3 tries 3, 4, 0, 1, 2.
std::optional<std::size_t> GradingSession::findStudent(const std::string& typed,
                                                       std::size_t from) const {
  const std::string wanted = lowered(typed);
  if (wanted.empty() || students_.empty()) return std::nullopt;
  for (std::size_t i = 0; i < students_.size(); ++i) {
    const std::size_t s = (from + i) % students_.size();
    if (lowered(students_[s].label()).find(wanted) != std::string::npos) return s;
  }
  return std::nullopt;
}

}  // namespace labdesk::grade
