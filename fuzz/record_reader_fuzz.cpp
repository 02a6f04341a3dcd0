// libFuzzer target: the record-file reader on any bytes. It must not crash or hang, what it
// reports must point into the input, and the input read in blocks of any size must read as the
// input whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "course/record_reader.h"

namespace {

using labdesk::course::ParsedRecordFile;

// The input in blocks of one size.
class Blocks : public labdesk::course::ByteSource {
 public:
  Blocks(std::string_view bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  std::size_t read(char* into, std::size_t size) override {
    const std::size_t count = std::min({size, size_, bytes_.size()});
    bytes_.copy(into, count);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
  std::size_t size_;
};

bool same(const ParsedRecordFile& a, const ParsedRecordFile& b) {
  if (a.kind != b.kind || a.runs.size() != b.runs.size() || a.entries.size() != b.entries.size() ||
      a.problems.size() != b.problems.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.runs.size(); ++i) {
    if (a.runs[i].name != b.runs[i].name || a.runs[i].line != b.runs[i].line) return false;
  }
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const auto& x = a.entries[i];
    const auto& y = b.entries[i];
    if (x.text != y.text || x.questionLine != y.questionLine || x.line != y.line ||
        x.run != y.run) {
      return false;
    }
  }
  for (std::size_t i = 0; i < a.problems.size(); ++i) {
    if (a.problems[i].line != b.problems[i].line || a.problems[i].text != b.problems[i].text) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const labdesk::course::ParsedRecordFile parsed = labdesk::course::parseRecordFile(bytes);

  std::size_t lines = 1;
  for (const char c : bytes) lines += (c == '\r' || c == '\n') ? 1 : 0;
  const auto inInput = [&](std::size_t line) { return line >= 1 && line <= lines; };
  for (const auto& entry : parsed.entries) {
    if (!inInput(entry.line)) __builtin_trap();
    if (entry.run >= static_cast<int>(parsed.runs.size())) __builtin_trap();
  }
  for (const auto& run : parsed.runs) {
    if (!inInput(run.line)) __builtin_trap();
  }
  for (const auto& problem : parsed.problems) {
    if (!inInput(problem.line)) __builtin_trap();
  }
  // A file is a record file exactly when something was read from it.
  if (parsed.kind.has_value() == (parsed.entries.empty() && parsed.runs.empty())) __builtin_trap();

  Blocks blocks(bytes, 1 + (size > 0 ? data[size - 1] % 17 : 0));
  if (!same(labdesk::course::parseRecordFile(blocks), parsed)) __builtin_trap();
  return 0;
}
