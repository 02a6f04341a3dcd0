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

// Holds standard input, output and error open: one the program was started without is opened on
// /dev/null the wrong way round, so that a write to it fails (and is told) instead of landing in
// whatever file the program opens next, which would take its number.
void holdStandardStreams();

// Flushes and closes standard output (std::cout and stdout); false with the reason when a write
// failed, or the close did (a network file system may report a full disk only there).
bool closeStandardOutput(std::string& why);

}  // namespace labdesk::course
