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

static_assert(kSeparatorLine.size() == 49 && kClosingLine.size() == 49);
static_assert(kTimeIndent.size() == 36);

}  // namespace labdesk::record
