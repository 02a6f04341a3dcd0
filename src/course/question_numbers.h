// Which question of its assignment a block answers. A block records the question line it
// answers; a question marker line ("`q007 Why?") carries its number, and any other question is
// numbered by its place among its assignment's questions in the bank, 1 for the first a run
// reaches. The question-number line of the master file is not asked: it keeps the number of the
// last marker, so it is wrong for an unmarked question after a marked one, and the send file
// has none.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "course/course_store.h"

namespace labdesk::course {

// The number a question marker line gives its question, read as the student's program reads it;
// nothing for another line or a marker that reads as 0.
std::optional<int> markedQuestionOf(std::string_view questionLine);

// The question as an instructor reads it: a marker line without its marker and the blanks after.
std::string shownQuestion(std::string_view questionLine);

struct BankQuestion {
  int place = 0;
  int number = 0;
  std::string line;  // as a block records it
  bool operator==(const BankQuestion&) const = default;
};

// An assignment as its bank holds it.
struct BankAssignment {
  std::string assignment;  // "002"
  std::string title;       // the heading after its number and blanks
  std::string source;      // the bank file, or "built-in"
  std::vector<BankQuestion> questions;
  bool operator==(const BankAssignment&) const = default;
};

// Where the banks come from: the bank files of a file or folder the instructor names, else those
// the student's program would find on this machine, with the built-in assignment 1 after them as
// the program has it.
class BankSource {
 public:
  // `named` when the instructor names a bank file or folder; otherwise the bank files of
  // `folders`.
  BankSource(const std::optional<std::filesystem::path>& named,
             const std::vector<std::filesystem::path>& folders);
  // Nothing when no bank holds the assignment's heading.
  std::optional<BankAssignment> find(std::string_view assignment) const;

 private:
  std::vector<std::filesystem::path> files_;
};

// The bank kept in the course record for the assignment, if any.
std::optional<BankAssignment> storedBank(Database& db, std::string_view assignment);
// Keeps the bank in the course record, over the one kept before.
void storeBank(Database& db, const BankAssignment& bank);

}  // namespace labdesk::course
