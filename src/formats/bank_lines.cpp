// The kinds of bank line.
#include "formats/bank_lines.h"

#include <algorithm>
#include <iterator>

#include "runtime/text.h"

namespace labdesk {

bool isGraphRoutine(std::u16string_view name) {
  return std::find(std::begin(kGraphRoutines), std::end(kGraphRoutines), name) !=
         std::end(kGraphRoutines);
}

std::u16string withoutSpacesAndHyphens(std::u16string_view text) {
  std::u16string kept;
  kept.reserve(text.size());
  for (const char16_t c : text) {
    if (c != u' ' && c != u'-') kept += c;
  }
  return kept;
}

// Takes the name from the tenth character on, so "`routine graph-1" gives "graph1" whatever the
// ninth character is.
std::u16string routineNameOf(std::u16string_view routineLine) {
  return lowerCase(withoutSpacesAndHyphens(midChars(routineLine, 10)));
}

bool namesNoGraphRoutine(std::u16string_view routineLine) {
  return !isGraphRoutine(routineNameOf(routineLine));
}

// Characters 3 to 5 go through a number and back, which drops leading zeros: "`q007" gives "007",
// then 7, then "7".
std::u16string markedQuestionNumber(std::u16string_view markerLine) {
  return numberText(numericValue(midChars(markerLine, 3, 3)));
}

// The number should already be padded, so that "007" plus the period gives the four characters
// compared, "007.".
bool isHeadingOf(std::u16string_view line, std::u16string_view assignmentNumber) {
  const std::u16string heading = std::u16string(assignmentNumber) + u".";
  return leftChars(line, 4) == heading;
}

std::u16string paddedAssignmentNumber(std::u16string_view typed) {
  if (typed.size() == 1) return u"00" + std::u16string(typed);
  if (typed.size() == 2) return u"0" + std::u16string(typed);
  return std::u16string(typed);
}

// Through a number and back, then padded again: "007" gives 7, then 8, then "008".
std::u16string stopNumberOf(std::u16string_view assignmentNumber) {
  return paddedAssignmentNumber(numberText(numericValue(assignmentNumber) + 1));
}

}  // namespace labdesk
