// The intent of a block, as it is made durable before the block goes to its files: which files,
// their lengths before, and the block's bytes. Only the format: no file is touched here.
//
// An intent begins with a line giving the length of what follows: a header line, the number of
// files, one line per file (length before, block length, host path length, program path length in
// UTF-16 units, and how many of the block's first and last bytes are the first file's first and
// last bytes), then each file's host path, program path (UTF-16LE) and the rest of its block
// bytes, and last a line with a hash of everything before it since the header. The master and
// send files' blocks differ in a line or two; a response of megabytes is made durable once, not
// once per file. Bytes after it are left from earlier intents. A length of 0 is a cleared intent.
// An intent is read only in the one encoding the writer gives it: anything else is none.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace labdesk {

// What an intent holds for one file of its block, for writing: views of what the writer holds.
struct IntentFileView {
  std::u16string_view path;  // the program's path
  std::string_view hostPath;
  std::uint64_t sizeBefore = 0;  // the file's length before the block
  std::string_view bytes;        // the block's bytes for this file
};

// The same, read back from an intent: it owns what it names.
struct IntentFile {
  std::u16string path;
  std::string hostPath;
  std::uint64_t sizeBefore = 0;
  std::string bytes;

  IntentFileView view() const { return {path, hostPath, sizeBefore, bytes}; }
  bool operator==(const IntentFile&) const = default;
};

// An intent as the runs of bytes to write one after another: its own lines, and the paths and
// block bytes it names, which are not copied for it (the runs point into the files' views).
struct EncodedIntent {
  std::deque<std::string> made;  // lines and paths made for the intent; a deque keeps them in place
  std::vector<std::string_view> runs;
};

// What a cleared intent file begins with: a length of 0.
inline constexpr std::string_view kClearedIntent = "0\n";

EncodedIntent encodeIntent(std::span<const IntentFileView> files);

// The intent at the start of `framed` (what follows it is ignored). nullopt for anything that is
// not an intent whole as written: cleared, torn, foreign or malformed.
std::optional<std::vector<IntentFile>> decodeIntent(std::string_view framed);

}  // namespace labdesk
