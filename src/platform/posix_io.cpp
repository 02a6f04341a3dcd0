// The wrapped system calls of the host's files.
#include "platform/posix_io.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <algorithm>
#include <vector>

#include "runtime/host_files.h"

namespace labdesk::posix {

// For example, "/data/a.txt" gives "/data", "/a" gives "/", and "a.txt" gives ".".
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Returns 0 and leaves the descriptor open only for a regular file. Otherwise it closes the
// descriptor and returns fstat's errno, EISDIR or kNotARegularFile.
int refuseUnlessRegular(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const SavedErrno error;
    ::close(fd);
    return error.value();
  }
  if (S_ISREG(status.st_mode)) return 0;
  ::close(fd);
  return S_ISDIR(status.st_mode) ? EISDIR : kNotARegularFile;
}

int writeAllAt(int fd, std::span<const std::string_view> runs) {
  std::vector<iovec> left;
  for (const std::string_view run : runs) {
    // Empty runs are left out, so every iovec still to write has bytes in it.
    if (!run.empty()) left.push_back({const_cast<char*>(run.data()), run.size()});
  }
  std::uint64_t offset = 0;
  std::size_t first = 0;
  while (first < left.size()) {
    // The runs go at most IOV_MAX at a time.
    const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
    const ssize_t written = ::pwritev(fd, left.data() + first, count, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes would never advance, so it is reported as ENOSPC.
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    offset += static_cast<std::uint64_t>(written);
    // Past the runs written whole, into the one written in part.
    for (auto done = static_cast<std::size_t>(written); done > 0;) {
      iovec& run = left[first];
      const std::size_t taken = std::min(done, run.iov_len);
      run.iov_base = static_cast<char*>(run.iov_base) + taken;
      run.iov_len -= taken;
      done -= taken;
      if (run.iov_len == 0) ++first;
    }
  }
  return 0;
}

int writeAllAt(int fd, std::string_view bytes) {
  return writeAllAt(fd, std::span(&bytes, 1));
}

bool readAt(int fd, std::uint64_t offset, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count =
        ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (count < 0 && errno == EINTR) continue;
    // A read of 0 means the file ended before `size` bytes.
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace labdesk::posix
