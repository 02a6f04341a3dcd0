// A question line's position in its assignment.
#include "course/question_position.h"

#include <cstdio>
#include <exception>

#include "questions/question_bank.h"
#include "runtime/text.h"

namespace labdesk::course {

std::optional<int> questionPosition(std::u16string_view assignment, std::u16string_view line) {
  // The built-in bank; bank files join it once the shared bank search is in place.
  static const std::vector<std::u16string> bank = storedQuestionBank();
  return questionPositionIn(bank, assignment, line);
}

std::optional<int> questionPositionIn(const std::vector<std::u16string>& bank,
                                      std::u16string_view assignment, std::u16string_view line) {
  if (line.empty()) return std::nullopt;
  const std::u16string heading = std::u16string(assignment) + u".";
  std::size_t i = 0;
  while (i < bank.size() && leftChars(bank[i], 4) != heading) ++i;
  if (i == bank.size()) return std::nullopt;
  // The reader stops at the line that begins with the next assignment's number.
  double number = 0;
  try {
    number = numericValue(assignment);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  char next[32];
  std::snprintf(next, sizeof next, "%03.0f", number + 1);
  const std::u16string stop = fromUtf8(next);
  int position = 0;
  for (++i; i < bank.size(); ++i) {
    const std::u16string_view candidate = bank[i];
    if (candidate.empty()) continue;
    if (leftChars(candidate, 3) == stop) break;
    if (lowerCase(leftChars(candidate, kRoutineMarker.size())) == kRoutineMarker) continue;
    ++position;
    if (candidate == line) return position;
  }
  return std::nullopt;
}

}  // namespace labdesk::course
