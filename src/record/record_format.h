// The fixed texts of the record files' blocks and the file numbers they are written under.
#pragma once

#include <string_view>

namespace labdesk::record {

inline constexpr int kMasterFile = 1;
inline constexpr int kSendFile = 2;
inline constexpr int kNotesFile = 3;

inline constexpr std::u16string_view kSeparatorLine =
    u"......!!!!!!!!...................................";
inline constexpr std::u16string_view kClosingLine =
    u".................................................";
inline constexpr std::u16string_view kTimeIndent = u"                                    ";
inline constexpr std::u16string_view kResponseLabel = u"RESPONSE -->  ";
inline constexpr std::u16string_view kNotesPrefix = u"NOTES -------> ";
inline constexpr std::u16string_view kMarkerKeyword = u"`questionNumber";
inline constexpr std::u16string_view kNameLabel = u"Student Name:  ";
inline constexpr std::u16string_view kAssignmentLabel = u"assignment #";
inline constexpr std::u16string_view kInitialsLabel = u"Initials:  ";
inline constexpr std::u16string_view kDateLabel = u"Date and Time ";

inline constexpr std::u16string_view kNoNotesMessage = u"No notes have been saved yet.";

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
//       " <assignment * 10000 + question number> "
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
//   kClosingLine                      (send and notes files: followed by blanks to the next
//                                      14-column print zone and no line end)
//
// Characters Windows-1252 lacks are written as "&#N;" (N the code point).

static_assert(kSeparatorLine.size() == 49 && kClosingLine.size() == 49);
static_assert(kTimeIndent.size() == 36);

}  // namespace labdesk::record
