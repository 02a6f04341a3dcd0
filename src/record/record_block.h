// One way to write a record: the handlers say which lines go to which file, the block commits
// them to all its files as one.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host_files.h"
#include "runtime/numbered_files.h"

namespace labdesk::record {

// A block of the record files, with one part for each of its files. The files are opened at once
// (a missing one is created, as the student's first record has always done); each part takes its
// lines; commit() appends every part to its file as one (HostFiles::appendTogether): all the files
// receive their parts or none does. Failures are raised as Failure, for the dispatcher to report;
// nothing of a block that was not committed ever lands.
class RecordBlock {
 public:
  RecordBlock(HostFiles& host, std::initializer_list<std::u16string_view> paths);

  // The part that goes to the file at `path` (one of the block's); the lines that follow go to it.
  RecordBlock& to(std::u16string_view path);
  // One line of the current part, ended as `end` says.
  RecordBlock& line(std::initializer_list<PrintItem> items, PrintEnd end = PrintEnd::lineEnd);

  void commit();

 private:
  FileTable files_;
  std::vector<std::u16string> paths_;  // the part under number n is paths_[n - 1]
  int current_ = 0;
};

}  // namespace labdesk::record
