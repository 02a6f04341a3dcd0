// Where a question line stands among its assignment's question lines in the bank the program
// would use: 1 for the first question shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace labdesk::course {

// Nothing when the bank has no such assignment or the line is not among its questions.
std::optional<int> questionPosition(std::u16string_view assignment, std::u16string_view line);

// The same over given bank lines: the lines after the assignment's heading up to its stop line,
// counting every non-empty line that is not a routine line.
std::optional<int> questionPositionIn(const std::vector<std::u16string>& bank,
                                      std::u16string_view assignment, std::u16string_view line);

}  // namespace labdesk::course
