// Opening and reading files given by name.
#include "runtime/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  InputFile file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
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

std::optional<std::string> readInputFile(const std::string& path, std::size_t limit,
                                         std::string& why) {
  std::optional<InputFile> file = openInputFile(path, why);
  if (!file) return std::nullopt;
  std::string bytes;
  char block[1 << 16];
  for (;;) {
    const long got = file->read(block, sizeof block);
    if (got < 0) {
      why = std::strerror(errno);
      return std::nullopt;
    }
    if (got == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      why = "it is larger than " + std::to_string(limit) + " bytes";
      return std::nullopt;
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace labdesk
