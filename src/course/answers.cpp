// Reading the collected answers back.
#include "course/answers.h"

#include "formats/bank_files.h"
#include "formats/bank_lines.h"
#include "runtime/text.h"

namespace labdesk::course {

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
  // The run headers hold the number as the student's program padded it.
  query.bind(1, assignment ? std::optional<std::string>(
                                 toUtf8(paddedAssignmentNumber(fromUtf8(*assignment))))
                           : std::nullopt);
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
