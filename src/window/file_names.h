// The record files' names: the student's name as they hold it, and the names themselves.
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

// The record files of a student, in the working folder: the master file, the send file of the
// day (the month and day of `date`, mm-dd-yyyy, in front of the name) and the notes file.
struct RecordFileNames {
  std::u16string master;
  std::u16string send;
  std::u16string notes;
};
RecordFileNames recordFileNames(std::u16string_view workFolder, std::u16string_view studentName,
                                std::u16string_view date);

// Whether a program path is one that recordFileNames can give, in one of the two working
// folders: the start-up recovery completes no other file, whatever an intent on the disk names.
bool isRecordFilePath(std::u16string_view path);

}  // namespace labdesk
