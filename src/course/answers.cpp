// Reading the collected answers back.
#include "course/answers.h"

#include <cstdio>

#include "questions/bank_files.h"
#include "runtime/text.h"

namespace labdesk::course {

std::optional<double> questionOf(const std::optional<double>& marked, const std::string& assignment,
                                 const std::string& questionText) {
  if (marked && *marked != 0) return marked;
  const std::optional<int> position =
      questionPosition(fromUtf8(assignment), fromUtf8(questionText));
  if (position) return *position;
  return std::nullopt;
}

std::string assignmentAsWritten(const std::string& typed) {
  if (typed.empty() || typed.size() > 3 ||
      typed.find_first_not_of("0123456789") != std::string::npos) {
    return typed;
  }
  char written[8];
  std::snprintf(written, sizeof written, "%03d", std::stoi(typed));
  return written;
}

std::string questionLabel(double question) {
  return toUtf8(numberText(question));
}

std::vector<Answer> loadAnswers(Database& db, const std::optional<std::string>& assignment,
                                const std::vector<std::filesystem::path>& bankFolders) {
  QuestionOrder order(bankFolders);
  Statement query(db,
                  "SELECT name, initials, assignment, question_number, question_text, kind, date, "
                  "time, text FROM entries WHERE ?1 IS NULL OR assignment = ?1 "
                  "ORDER BY name, date, time, file_id, line");
  query.bind(
      1, assignment ? std::optional<std::string>(assignmentAsWritten(*assignment)) : std::nullopt);
  std::vector<Answer> answers;
  while (query.step()) {
    Answer answer;
    answer.name = query.text(0);
    answer.initials = query.text(1);
    answer.assignment = query.text(2);
    std::optional<double> marked;
    if (!query.isNull(3)) marked = query.real(3);
    answer.questionText = query.text(4);
    if (marked && *marked != 0) {
      answer.question = marked;
    } else if (const std::optional<int> position =
                   order.position(fromUtf8(answer.assignment), fromUtf8(answer.questionText))) {
      answer.question = *position;
    }
    answer.kind = query.text(5);
    answer.date = query.text(6);
    answer.time = query.text(7);
    answer.text = query.text(8);
    answers.push_back(std::move(answer));
  }
  return answers;
}

}  // namespace labdesk::course
