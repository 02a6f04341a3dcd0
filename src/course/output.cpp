// Checking what the instructor's commands write to standard output.
#include "course/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace labdesk::course {

// An earlier failure is noted before writing because the stream would stay failed either way, and
// the message must be given even when this write added nothing new to go wrong.
bool writeOutput(std::ostream& out, std::string_view bytes, std::string_view command,
                 std::string_view what, std::ostream& err) {
  const bool failedEarlier = !out;
  // Cleared so that a nonzero errno afterwards comes from this write or flush; if it is still
  // zero, the message says "a write failed".
  errno = 0;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (out && !failedEarlier) return true;
  err << "labdesk-course " << command << ": cannot write " << what << ": "
      << (errno != 0 ? std::strerror(errno) : "a write failed") << '\n';
  return false;
}

// After the first failure, pieces are still cleared but no longer written, so memory stays at one
// piece. reason_ keeps the errno of that first failed write for finish().
void CheckedOutput::flush() {
  if (!failed_) {
    errno = 0;
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    out_.flush();
    if (!out_) {
      failed_ = true;
      reason_ = errno;
    }
  }
  buffer_.clear();
}

bool CheckedOutput::finish() {
  flush();
  if (!failed_) return true;
  err_ << "labdesk-course " << command_ << ": cannot write " << what_ << ": "
       << (reason_ != 0 ? std::strerror(reason_) : "a write failed") << '\n';
  return false;
}

void holdStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // Only a descriptor that fcntl rejects with EBADF is closed; any other result leaves the
    // descriptor as it is.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number, which is this one.
    ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
  }
}

bool closeStandardOutput(std::string& why) {
  // Both std::cout and the C stream stdout are checked, since output may have gone through either.
  const bool failedEarlier = !std::cout || std::ferror(stdout) != 0;
  errno = 0;
  std::cout.flush();
  const bool flushed = std::cout && std::fflush(stdout) == 0;
  if (!flushed || failedEarlier) {
    why = errno != 0 ? std::strerror(errno) : "a write failed";
    return false;
  }
  // The close is checked on its own: a flush that worked can still be followed by a close that
  // fails.
  if (std::fclose(stdout) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace labdesk::course
