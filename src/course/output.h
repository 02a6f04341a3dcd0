// Checking what the instructor's commands write to standard output: a CSV, a bank file, the
// checker's findings. A full disk or a closed pipe ends the command with the reason, never with
// the exit status of a command that did its work.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace labdesk::course {

// Writes the bytes to `out` and flushes it. When that or an earlier write to it failed, prints
// "labdesk-course COMMAND: cannot write WHAT: reason" on `err` and returns false. The bytes go out
// in one write, so that the reason is that of the write that failed.
bool writeOutput(std::ostream& out, std::string_view bytes, std::string_view command,
                 std::string_view what, std::ostream& err);

// Output written as it is made, in pieces of a bounded size, each write checked: a CSV of any
// length costs the memory of one piece. After a failed write the rest is dropped, and finish()
// tells the reason once.
class CheckedOutput {
 public:
  CheckedOutput(std::ostream& out, std::string_view command, std::string_view what,
                std::ostream& err)
      : out_(out), command_(command), what_(what), err_(err) {}
  // Where the next piece is made; it goes out once it has grown past a piece's size.
  std::string& buffer() { return buffer_; }
  void flushIfFull() {
    if (buffer_.size() >= kPiece) flush();
  }
  // Writes what is left; false when a write failed, with the reason on `err`.
  bool finish();

 private:
  static constexpr std::size_t kPiece = 256 * 1024;
  void flush();

  std::ostream& out_;
  std::string command_;
  std::string what_;
  std::ostream& err_;
  std::string buffer_;
  bool failed_ = false;
  int reason_ = 0;
};

// Holds standard input, output and error open: one the program was started without is opened on
// /dev/null the wrong way round, so that a write to it fails (and is told) instead of landing in
// whatever file the program opens next, which would take its number.
void holdStandardStreams();

// Flushes and closes standard output (std::cout and stdout); false with the reason when a write
// failed, or the close did (a network file system may report a full disk only there).
bool closeStandardOutput(std::string& why);

}  // namespace labdesk::course
