// The system calls the host's files are written with, wrapped where a plain call would block, be
// cut short or lose errno. Each says on its line what it returns on failure.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace labdesk::posix {

// The folder a host path lies in ("." for a bare name).
std::string folderOf(const std::string& path);

// Makes a new folder entry durable (the folder is opened through the given hook). Some file systems
// cannot sync a folder; that is no reason to report a failure for a file whose content is already
// on the disk.
template <typename Open>
void syncFolderOf(const std::string& path, Open&& open) {
  const int fd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY, 0u);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Keeps errno across the clean-up calls that follow a failure.
class SavedErrno {
 public:
  SavedErrno() : error_(errno) {}
  int value() const { return error_; }

 private:
  int error_;
};

// Closes the descriptor and returns kNotARegularFile unless it is a regular file's: a FIFO, a
// socket or a device in place of a file would block or swallow what is written to it.
int refuseUnlessRegular(int fd);

// Opens a file for appending (and reading back what was appended), creating it when missing;
// `created` tells whether this call made it. O_EXCL tells the two cases apart without a race
// against another writer; O_NONBLOCK keeps a FIFO in the file's place from blocking the open.
// Returns the descriptor, or -1 with errno set.
template <typename Open>
int openForAppend(const std::string& path, Open&& open, bool& created) {
  constexpr int kFlags = O_RDWR | O_APPEND | O_NONBLOCK;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644u);
    if (fd >= 0) {
      created = true;
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = open(path.c_str(), kFlags, 0u);
    if (fd >= 0 || errno != ENOENT) {
      created = false;
      return fd;
    }
    // Removed between the two opens: try again.
  }
  errno = EIO;
  return -1;
}

// Writes the runs one after another from the start of the file, in as few calls as the system
// takes. Returns errno.
int writeAllAt(int fd, std::span<const std::string_view> runs);
int writeAllAt(int fd, std::string_view bytes);

// Reads `size` bytes from `offset` into `out`; false when the file ends before them or the read
// fails.
bool readAt(int fd, std::uint64_t offset, std::size_t size, std::string& out);

}  // namespace labdesk::posix
