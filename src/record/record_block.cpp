// The record block: its parts printed under file numbers of its own, committed together.
#include "record/record_block.h"

#include "runtime/failure.h"

namespace labdesk::record {

// Each path is opened for appending under number index + 1, so the first path given is file number
// 1.
RecordBlock::RecordBlock(HostFiles& host, std::initializer_list<std::u16string_view> paths)
    : files_(host), paths_(paths.begin(), paths.end()) {
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    files_.open(static_cast<int>(i) + 1, paths_[i], FileMode::append);
  }
}

RecordBlock& RecordBlock::to(std::u16string_view path) {
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (paths_[i] == path) {
      current_ = static_cast<int>(i) + 1;
      return *this;
    }
  }
  throw Failure(failure::kBadFileNumber);
}

// Call to() first: until then current_ is 0, a number the constructor never opens.
RecordBlock& RecordBlock::line(std::initializer_list<PrintItem> items, PrintEnd end) {
  files_.print(current_, items, end);
  return *this;
}

// Closing every number together is the one step that writes the parts; a block never committed
// lands nothing.
void RecordBlock::commit() {
  files_.closeAllTogether();
}

}  // namespace labdesk::record
