// The kinds of bank line, told apart the one way that the question reader, the next-question
// command, the locator, the bank checker and labdesk-course's question numbering share.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "runtime/text.h"

namespace labdesk {

// The bank holds entries 1 to 5000 (entry 0 stays empty), so a bank file may have at most this
// many lines.
inline constexpr int kBankLastEntry = 5000;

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

// A routine line: its first eight characters, lower-cased, are the routine marker. Only one
// longer than the marker names a routine; the routine's name starts at its tenth character.
inline bool isRoutineLine(std::u16string_view line) {
  return startsLowered(line, kRoutineMarker);
}
// The same told from the line's UTF-8 bytes, which give the answer its text would (the marker is
// ASCII).
inline bool isRoutineLine(std::string_view utf8Line) {
  return startsLowered(utf8Line, kRoutineMarker);
}

// The routine a routine line names, as the next-question command runs it: from its tenth
// character on (the ninth is skipped), spaces and hyphens removed, lower-cased.
std::u16string routineNameOf(std::u16string_view routineLine);
// The routine a routine line names is no graphing routine.
bool namesNoGraphRoutine(std::u16string_view routineLine);
// A line whose reading ends a student's run: a routine line longer than the marker that names no
// graphing routine ("exitprog", or a name labdesk does not know).
inline bool endsTheRun(std::u16string_view line) {
  return line.size() > kRoutineMarker.size() && isRoutineLine(line) && namesNoGraphRoutine(line);
}

// A question marker line: its first two characters, lower-cased, are the question marker.
inline bool isQuestionMarkerLine(std::u16string_view line) {
  return startsLowered(line, kQuestionMarker);
}
inline bool isQuestionMarkerLine(std::string_view utf8Line) {
  return startsLowered(utf8Line, kQuestionMarker);
}
// The number a question marker line holds, read from its characters 3 to 5 ("`q007" gives "7",
// "`qab" gives "0").
std::u16string markedQuestionNumber(std::u16string_view markerLine);

// True when the line is the assignment's heading to the locator: its first four characters are
// the assignment number followed by ".".
bool isHeadingOf(std::u16string_view line, std::u16string_view assignmentNumber);

// The assignment number as the program holds it: one or two characters are padded with zeros
// to three ("7" -> "007", "a" -> "00a"); anything else stays as typed.
std::u16string paddedAssignmentNumber(std::u16string_view typed);
// The three-digit number of the next assignment, whose heading ends a run of this one. Raises
// Failure when the number is too large for the runtime's number rules.
std::u16string stopNumberOf(std::u16string_view assignmentNumber);
// A stop line: its first three characters are the stop number.
inline bool isStopLine(std::u16string_view line, std::u16string_view stopNumber) {
  return leftChars(line, 3) == stopNumber;
}
// The same told from the line's UTF-8 bytes, for a stop number of ASCII digits: a digit is a byte
// of its own, and no byte of another character is one.
inline bool isStopLine(std::string_view utf8Line, std::u16string_view digits) {
  const std::string_view first = utf8Line.substr(0, 3);
  return std::equal(
      first.begin(), first.end(), digits.begin(), digits.end(),
      [](char byte, char16_t digit) { return static_cast<unsigned char>(byte) == digit; });
}

}  // namespace labdesk
