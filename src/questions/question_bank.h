// The question bank the program carries: the heading and question paragraphs of one assignment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace labdesk {

// The stored bank's lines in order; loadQuestionBank puts them in entries 1 to 12.
std::vector<std::u16string> storedQuestionBank();

// How question marker lines ("`q007 ...") and routine lines ("`routine graph1") begin, in lower
// case; a line is compared after lower-casing its beginning.
inline constexpr std::u16string_view kQuestionMarker = u"`q";
inline constexpr std::u16string_view kRoutineMarker = u"`routine";

}  // namespace labdesk
