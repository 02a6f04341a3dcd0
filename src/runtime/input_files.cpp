// Opening and reading files given by name.
#include "runtime/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace labdesk {

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

long InputFile::read(char* into, std::size_t size) {
  long got;
  do {
    got = ::read(fd_, into, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

namespace {

std::optional<InputFile> openInputFileAt(int folder, const std::string& path, int flags,
                                         std::string& why) {
  // O_NONBLOCK: a FIFO in the file's place must not hold the open until a writer comes.
  const int fd =
      ::openat(folder, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags);
  if (fd < 0) {
    why = errno == ELOOP && (flags & O_NOFOLLOW) != 0 ? "it is a symbolic link"
                                                      : std::strerror(errno);
    return std::nullopt;
  }
  struct stat status {};
  const bool statusRead = ::fstat(fd, &status) == 0;
  if (!statusRead) why = std::strerror(errno);
  InputFile file(fd, statusRead ? static_cast<std::size_t>(status.st_size) : 0);
  if (!statusRead) return std::nullopt;
  if (!S_ISREG(status.st_mode)) {
    why = S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file";
    return std::nullopt;
  }
  // A regular file never blocks; reads go on as usual. Of the flags F_SETFL sets, the open above
  // sets O_NONBLOCK alone: one call clears it (collect opens thousands of files).
  ::fcntl(fd, F_SETFL, 0);
  return file;
}

}  // namespace

std::optional<InputFile> openInputFile(const std::string& path, std::string& why) {
  return openInputFileAt(AT_FDCWD, path, 0, why);
}

std::optional<InputFile> openInputFileIn(int folder, const std::string& name, std::string& why) {
  return openInputFileAt(folder, name, O_NOFOLLOW, why);
}

namespace {

template <class Bytes>
bool readInto(const std::string& path, std::size_t limit, std::string& why, Bytes& bytes) {
  bytes.clear();
  std::optional<InputFile> file = openInputFile(path, why);
  if (!file) return false;
  // Read straight into room for the whole file as large as it was, and one byte more to see its
  // end (or that it has grown).
  const std::size_t room = std::min(file->sizeWhenOpened(), limit) + 1;
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(std::max(room, 2 * size));
    const long got = file->read(bytes.data() + size, bytes.size() - size);
    if (got < 0) {
      why = std::strerror(errno);
      bytes.clear();
      return false;
    }
    size += static_cast<std::size_t>(got);
    if (size > limit) {
      why = "it is larger than " + std::to_string(limit) + " bytes";
      bytes.clear();
      return false;
    }
    if (got == 0) {
      bytes.resize(size);
      return true;
    }
  }
}

}  // namespace

std::optional<std::string> readInputFile(const std::string& path, std::size_t limit,
                                         std::string& why) {
  std::string bytes;
  if (!readInto(path, limit, why, bytes)) return std::nullopt;
  return bytes;
}

bool readInputFile(const std::string& path, std::size_t limit, std::string& why, FileBytes& bytes) {
  return readInto(path, limit, why, bytes);
}

}  // namespace labdesk
