// Question numbers from the block's own question line and the bank.
#include "course/question_numbers.h"

#include <algorithm>
#include <system_error>

#include "formats/bank_files.h"
#include "formats/bank_lines.h"
#include "runtime/text.h"

namespace labdesk::course {

namespace fs = std::filesystem;

// Only the first 16 bytes are looked at, since the marker and its number start the line. The
// number must be a whole number of at least 1: 0, 2.5 and NaN all give nullopt. For 2.5, the cast
// gives 2, and 2.0 != 2.5.
std::optional<int> markedQuestionOf(std::string_view questionLine) {
  const std::u16string line = fromUtf8(questionLine.substr(0, 16));
  if (!isQuestionMarkerLine(line)) return std::nullopt;
  const double number = numericValue(markedQuestionNumber(line));
  if (!(number >= 1) || number != static_cast<double>(static_cast<int>(number))) {
    return std::nullopt;
  }
  return static_cast<int>(number);
}

// The marker's bytes are skipped, then the digits of its number, then the spaces after them. So a
// marked line whose number is followed by two spaces and "Why?" shows only "Why?". A line without
// a valid mark is returned whole.
std::string shownQuestion(std::string_view questionLine) {
  if (!markedQuestionOf(questionLine)) return std::string(questionLine);
  std::size_t start = kQuestionMarker.size();
  while (start < questionLine.size() && questionLine[start] >= '0' && questionLine[start] <= '9') {
    ++start;
  }
  while (start < questionLine.size() && questionLine[start] == ' ') ++start;
  return std::string(questionLine.substr(start));
}

// With no path given, the folders are searched for bank files. A directory is searched alone.
// Anything else is taken as a single bank file, including a path whose directory check failed,
// since the error_code is not read.
BankSource::BankSource(const std::optional<fs::path>& named, const std::vector<fs::path>& folders) {
  std::error_code error;
  if (!named) {
    files_ = bankFilesIn(folders);
  } else if (fs::is_directory(*named, error)) {
    files_ = bankFilesIn({*named});
  } else {
    files_ = {*named};
  }
}

// The title is the heading with its first four characters and the spaces after them removed.
// Questions are counted by place from 1, and each takes its marked number or else its place. With
// three lines where only the second is marked 7, the numbers are 1, 7 and 3.
std::optional<BankAssignment> BankSource::find(std::string_view assignment) const {
  const std::u16string number = paddedAssignmentNumber(fromUtf8(assignment));
  const BankChoice choice = chooseBank(files_, number);
  const auto heading =
      std::find_if(choice.lines.begin(), choice.lines.end(),
                   [&](const std::u16string& line) { return isHeadingOf(line, number); });
  if (heading == choice.lines.end()) return std::nullopt;
  BankAssignment found;
  found.assignment = toUtf8(number);
  std::u16string_view title(*heading);
  title.remove_prefix(4);
  while (!title.empty() && title.front() == u' ') title.remove_prefix(1);
  found.title = toUtf8(title);
  found.source = choice.file ? choice.file->string() : std::string("built-in");
  int place = 0;
  for (const std::u16string& line : questionLinesOf(choice.lines, number)) {
    BankQuestion question;
    question.place = ++place;
    question.line = toUtf8(line);
    question.number = markedQuestionOf(question.line).value_or(place);
    found.questions.push_back(std::move(question));
  }
  return found;
}

// Gives nullopt when the assignment has no row, and otherwise its questions in the order of their
// place.
std::optional<BankAssignment> storedBank(Database& db, std::string_view assignment) {
  Statement head(db, "SELECT title, source FROM assignments WHERE assignment = ?1");
  head.bind(1, assignment);
  if (!head.step()) return std::nullopt;
  // The assignment is kept as the caller spelled it, not padded as find() does.
  BankAssignment bank{std::string(assignment), head.text(0), head.text(1), {}};
  Statement questions(db,
                      "SELECT place, number, line FROM questions WHERE assignment = ?1 "
                      "ORDER BY place");
  questions.bind(1, assignment);
  while (questions.step()) {
    bank.questions.push_back({static_cast<int>(questions.integer(0)),
                              static_cast<int>(questions.integer(1)), questions.text(2)});
  }
  return bank;
}

// The assignment's row is deleted and inserted again, so storing the same bank twice leaves a
// single assignments row.
void storeBank(Database& db, const BankAssignment& bank) {
  Statement remove(db, "DELETE FROM assignments WHERE assignment = ?1");
  remove.bind(1, bank.assignment);
  remove.step();
  Statement head(db, "INSERT INTO assignments (assignment, title, source) VALUES (?1, ?2, ?3)");
  head.bind(1, bank.assignment).bind(2, bank.title).bind(3, bank.source);
  head.step();
  Statement insert(db,
                   "INSERT INTO questions (assignment, place, number, line) "
                   "VALUES (?1, ?2, ?3, ?4)");
  for (const BankQuestion& question : bank.questions) {
    // One prepared statement serves every question. Resetting it after each step lets it run again
    // with the next question's values.
    insert.bind(1, bank.assignment).bind(2, static_cast<std::int64_t>(question.place));
    insert.bind(3, static_cast<std::int64_t>(question.number)).bind(4, question.line);
    insert.step();
    insert.reset();
  }
}

}  // namespace labdesk::course
