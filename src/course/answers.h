// The collected responses and notes as export and report read them: ordered by student, then
// date and time, each with its question number worked out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "course/course_store.h"

namespace labdesk::course {

struct Answer {
  std::string name;
  std::string initials;    // empty when known only from a notes file
  std::string assignment;  // likewise
  std::optional<double> question;
  std::string questionText;
  std::string kind;  // "response" or "note"
  std::string date;  // YYYY-MM-DD, or empty
  std::string time;
  std::string text;
};

// `assignment` as a student types it ("1" or "001"), or nothing for all of them. A question's
// number is that of its marker line when it is not 0, else the question line's place in its
// assignment in the bank the program would use, with the bank files of `bankFolders`.
std::vector<Answer> loadAnswers(Database& db, const std::optional<std::string>& assignment,
                                const std::vector<std::filesystem::path>& bankFolders);

// A question number as text: 7, or 7.5.
std::string questionLabel(double question);

}  // namespace labdesk::course
