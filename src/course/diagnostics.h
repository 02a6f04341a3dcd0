// What the instructor's commands tell about the files they read: problems as FILE:LINE: error or
// warning lines, and a progress bar for long work, both on standard error.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace labdesk::course {

// A bar that appears only on a terminal and only once the work has taken a second, so short
// runs and redirected output stay clean.
class ProgressBar {
 public:
  ProgressBar(std::ostream& err, bool enabled);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void start(std::string_view what, std::uint64_t total);
  void update(std::uint64_t done);
  void clear();  // takes the bar off its line, to print something else

  static bool standardErrorIsTerminal();

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  bool enabled_;
  bool shown_ = false;
  std::string what_;
  std::uint64_t total_ = 0;
  Clock::time_point started_;
  Clock::time_point drawn_;
};

// A name or text from a hand-in as a terminal may show it: control characters (those of Unicode's
// C1 range and the bidirectional overrides too) as "\n", "\x1b" or "\u202e", and bytes that are
// not UTF-8 as "\xff", so that no name can end a problem line, forge another or recolour the
// terminal.
std::string escapedForTerminal(std::string_view text);

// Every line goes through escapedForTerminal: what the commands print about a file is safe
// whatever the file is called and whatever it holds.
class Diagnostics {
 public:
  Diagnostics(std::ostream& err, ProgressBar* progress = nullptr)
      : err_(err), progress_(progress) {}

  // Line 0 stands for the file as a whole.
  void error(std::string_view file, std::size_t line, std::string_view text);
  void warning(std::string_view file, std::size_t line, std::string_view text);

  // A failure of the file or database `name` as its problem line: the message without the name it
  // may begin with ("labdesk-course.sqlite: database is locked" is told as "database is
  // locked"), and `then` after it.
  void failure(std::string_view name, std::string_view message, std::string_view then = {});

  // Counts an error told in words of its own, such as a write to standard output that failed.
  void countError() { ++errors_; }

  std::size_t errors() const { return errors_; }
  std::size_t warnings() const { return warnings_; }

  // The closing count every command prints on standard error, "2 errors, 1 warning", also when
  // both are 0, so a script or a tired instructor sees at once that the run was clean.
  void printCount(std::string_view command);

 private:
  void print(std::string_view file, std::size_t line, std::string_view severity,
             std::string_view text);
  std::ostream& err_;
  ProgressBar* progress_;
  std::size_t errors_ = 0;
  std::size_t warnings_ = 0;
};

}  // namespace labdesk::course
