// libFuzzer target: the record-file reader on any bytes. It must not crash or hang, and what it
// reports must point into the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "course/record_reader.h"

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
  return 0;
}
