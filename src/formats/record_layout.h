// The record files' layouts: the fixed texts of their blocks, the shapes of their dates, times and
// question numbers, and the file numbers they are written under. The writers in record/ print
// these blocks and labdesk-course's reader recognises them by the same texts.
#pragma once

#include <cstddef>
#include <string_view>

namespace labdesk::record {

inline constexpr int kMasterFile = 1;
inline constexpr int kSendFile = 2;
inline constexpr int kNotesFile = 3;

// A fixed text of the blocks. Each is ASCII, so its bytes in the Windows-1252 files are its
// characters: the writers print text(), the reader compares bytes().
template <std::size_t N>
class LayoutText {
 public:
  consteval LayoutText(const char (&text)[N]) {  // NOLINT(google-explicit-constructor)
    for (std::size_t i = 0; i < N; ++i) {
      if (static_cast<unsigned char>(text[i]) >= 0x80) throw "a record layout text is not ASCII";
      wide_[i] = static_cast<char16_t>(text[i]);
      bytes_[i] = text[i];
    }
  }
  constexpr std::u16string_view text() const { return {wide_, N - 1}; }
  constexpr std::string_view bytes() const { return {bytes_, N - 1}; }
  constexpr std::size_t size() const { return N - 1; }

 private:
  char16_t wide_[N]{};
  char bytes_[N]{};
};

inline constexpr LayoutText kSeparatorLine = "......!!!!!!!!...................................";
inline constexpr LayoutText kClosingLine = ".................................................";
inline constexpr LayoutText kTimeIndent = "                                    ";
inline constexpr LayoutText kResponseLabel = "RESPONSE -->  ";
inline constexpr LayoutText kNotesPrefix = "NOTES -------> ";
inline constexpr LayoutText kMarkerKeyword = "`questionNumber";
inline constexpr LayoutText kNameLabel = "Student Name:  ";
inline constexpr LayoutText kAssignmentLabel = "assignment #";
inline constexpr LayoutText kInitialsLabel = "Initials:  ";
inline constexpr LayoutText kDateLabel = "Date and Time ";

// The clock's texts as the blocks hold them: '9' stands for a digit.
inline constexpr std::string_view kDateShape = "99-99-9999";  // mm-dd-yyyy
inline constexpr std::string_view kTimeShape = "99:99:99";    // hh:mm:ss

// A note's closing line in the send and notes files is followed by blanks up to the next
// 14-column print zone, here column 56, and by no line end: what is written next continues it.
inline constexpr std::size_t kZoneClosingWidth = 56;

// The number item of a response's question-number line: the assignment number times 10000 plus
// the question number ("005" and question 7 give 50007).
inline constexpr double kMarkerAssignmentFactor = 10000;
constexpr double markerNumberOf(double assignment, double question) {
  return assignment * kMarkerAssignmentFactor + question;
}
constexpr double questionOfMarker(double marker, double assignment) {
  return marker - assignment * kMarkerAssignmentFactor;
}

// The blocks, line by line (each line ends in CR LF unless said otherwise; <time> is hh:mm:ss,
// <date> mm-dd-yyyy, each file's read from the clock on its own):
//
// Run header, master and send files:
//   <noise line>
//   kNameLabel <student name as typed>
//   kAssignmentLabel <assignment number, padded to three>
//   <assignment heading line of the bank>
//   kInitialsLabel <initials>
//   kDateLabel <date><time>           (send file: kDateLabel <date> <time>)
//
// Response, master and send files:
//   kSeparatorLine
//   kTimeIndent <time>
//   (master file only) an empty line, an empty line, then kMarkerKeyword and the number item
//       " <markerNumberOf(assignment, question)> "
//   <the question line answered>
//   kSeparatorLine
//   kResponseLabel
//   <the answer, its line breaks as CR LF>
//   kClosingLine
//
// Note, master, send and notes files:
//   kSeparatorLine
//   kTimeIndent <time>
//   kTimeIndent <date><time>
//   <the question line on show>
//   kSeparatorLine
//   kNotesPrefix <the note>
//   kClosingLine                      (send and notes files: followed by blanks to
//                                      kZoneClosingWidth and no line end)
//
// Characters Windows-1252 lacks are written as "&#N;" (N the code point).

static_assert(kSeparatorLine.size() == 49 && kClosingLine.size() == 49);
static_assert(kTimeIndent.size() == 36);
static_assert(kZoneClosingWidth % 14 == 0 && kZoneClosingWidth - kClosingLine.size() <= 14);

}  // namespace labdesk::record
