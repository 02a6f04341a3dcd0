// The student's name as the record file names hold it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace labdesk {

// The longest file name the host's file systems take, in bytes of UTF-8.
inline constexpr std::size_t kLongestFileName = 255;
// The most any record file name adds to the name part: "masterFile_" and ".txt".
inline constexpr std::size_t kRecordFileNameFrame = 15;

// Each blank becomes "_", and so does every character that a file name cannot hold or that would
// lead out of the working folder. A name too long for the record file names to fit
// kLongestFileName is cut at a whole character and given "~" and eight hex digits of a hash of
// the whole name part, so two long names never share files and one name always finds its own.
std::u16string nameInFileNames(std::u16string_view name);

}  // namespace labdesk
