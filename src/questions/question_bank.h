// The question bank the program carries: the heading and question paragraphs of one assignment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace labdesk {

// The built-in bank's lines in order (the bank file data/assignments/001.txt); loadQuestionBank
// puts them in entries 1 to 12.
std::vector<std::u16string> storedQuestionBank();

// How question marker lines ("`q007 ...") and routine lines ("`routine graph1") begin, in lower
// case; a line is compared after lower-casing its beginning.
inline constexpr std::u16string_view kQuestionMarker = u"`q";
inline constexpr std::u16string_view kRoutineMarker = u"`routine";

// The routines a routine line may name, after spaces and hyphens are removed and the name is
// lower-cased: the graphing routines draw nothing and the run goes on; "exitprog" ends the run
// on purpose; any other name ends it too.
inline constexpr std::u16string_view kGraphRoutines[] = {u"graph1", u"graph2", u"graph3"};
inline constexpr std::u16string_view kExitRoutine = u"exitprog";
bool isGraphRoutine(std::u16string_view name);

// The text with every space and hyphen removed (remSpaces).
std::u16string withoutSpacesAndHyphens(std::u16string_view text);

}  // namespace labdesk
