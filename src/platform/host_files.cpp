// The host's real files: durable appends and replacements under the data root.
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/drive_paths.h"

namespace labdesk {

namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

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

}  // namespace

PosixHostFiles::PosixHostFiles(std::string dataRoot) : dataRoot_(std::move(dataRoot)) {}

std::string PosixHostFiles::hostPathOf(std::u16string_view path) const {
  return mapWindowsPath(path, dataRoot_);
}

int PosixHostFiles::sysOpen(const char* path, int flags, unsigned mode) {
  int fd = -1;
  do {
    fd = ::open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

long PosixHostFiles::sysWrite(int fd, const char* data, std::size_t size) {
  long written = -1;
  do {
    written = static_cast<long>(::write(fd, data, size));
  } while (written < 0 && errno == EINTR);
  return written;
}

int PosixHostFiles::sysFsync(int fd) {
  return ::fsync(fd);
}

void PosixHostFiles::createFolder(std::u16string_view path) {
  std::error_code ignored;
  std::filesystem::create_directories(hostPathOf(path), ignored);
}

namespace {

// Opens a file for appending, creating it when missing; `created` tells whether this call made
// it. O_EXCL tells the two cases apart without a race against another writer.
template <typename Open>
int openForAppend(const std::string& path, Open&& open, bool& created) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0644u);
    if (fd >= 0) {
      created = true;
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = open(path.c_str(), O_WRONLY | O_APPEND, 0u);
    if (fd >= 0 || errno != ENOENT) {
      created = false;
      return fd;
    }
    // Removed between the two opens: try again.
  }
  errno = EIO;
  return -1;
}

}  // namespace

int PosixHostFiles::ensureFile(std::u16string_view path) {
  const auto hookedOpen = [this](const char* p, int f, unsigned m) { return sysOpen(p, f, m); };
  const std::string hostPath = hostPathOf(path);
  bool created = false;
  const int fd = openForAppend(hostPath, hookedOpen, created);
  if (fd < 0) return errno;
  ::close(fd);
  if (created) syncFolderOf(hostPath, hookedOpen);
  return 0;
}

int PosixHostFiles::appendBlock(std::u16string_view path, std::string_view bytes,
                                std::uint64_t& sizeBefore) {
  const auto hookedOpen = [this](const char* p, int f, unsigned m) { return sysOpen(p, f, m); };
  const std::string hostPath = hostPathOf(path);
  bool created = false;
  const int fd = openForAppend(hostPath, hookedOpen, created);
  if (fd < 0) return errno;

  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const SavedErrno error;
    ::close(fd);
    return error.value();
  }
  sizeBefore = static_cast<std::uint64_t>(status.st_size);

  int result = 0;
  if (!bytes.empty()) {
    const long written = sysWrite(fd, bytes.data(), bytes.size());
    if (written < 0) {
      result = errno;  // nothing was written
    } else {
      // Where the block really began: another writer may have appended since the fstat.
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      if (end >= written) sizeBefore = static_cast<std::uint64_t>(end - written);
      if (static_cast<std::size_t>(written) < bytes.size()) {
        result = ENOSPC;
      } else if (sysFsync(fd) != 0) {
        result = errno;
      }
      if (result != 0) {
        // A block is never left half-written: cut the file back to where it began.
        if (::ftruncate(fd, static_cast<off_t>(sizeBefore)) == 0) ::fsync(fd);
      }
    }
  }
  ::close(fd);
  if (created) syncFolderOf(hostPath, hookedOpen);
  return result;
}

int PosixHostFiles::truncateTo(std::u16string_view path, std::uint64_t size) {
  const int fd = sysOpen(hostPathOf(path).c_str(), O_WRONLY, 0u);
  if (fd < 0) return errno;
  int result = 0;
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || sysFsync(fd) != 0) result = errno;
  ::close(fd);
  return result;
}

int PosixHostFiles::readWhole(std::u16string_view path, std::string& bytes) {
  const int fd = sysOpen(hostPathOf(path).c_str(), O_RDONLY, 0u);
  if (fd < 0) return errno;
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const SavedErrno error;
      ::close(fd);
      return error.value();
    }
    if (count == 0) break;
    content.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  bytes = std::move(content);
  return 0;
}

int PosixHostFiles::checkReplaceable(std::u16string_view path) {
  const std::string hostPath = hostPathOf(path);
  const std::string folder = folderOf(hostPath);
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  if (::stat(hostPath.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (::access(hostPath.c_str(), W_OK) != 0) return errno;
  } else if (errno != ENOENT) {
    return errno;
  }
  return 0;
}

int PosixHostFiles::replaceWhole(std::u16string_view path, std::string_view bytes) {
  const auto hookedOpen = [this](const char* p, int f, unsigned m) { return sysOpen(p, f, m); };
  const std::string hostPath = hostPathOf(path);
  const int problem = checkReplaceable(path);
  if (problem != 0) return problem;

  static std::atomic<unsigned> counter{0};
  const std::string folder = folderOf(hostPath);
  const std::string name = hostPath.substr(folder.size() + 1);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
    temporary = folder + "/." + name + "." + std::to_string(::getpid()) + "-" +
                std::to_string(counter++) + ".tmp";
    fd = sysOpen(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644u);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  // The replacement keeps the permissions of the file it replaces.
  struct stat status {};
  if (::stat(hostPath.c_str(), &status) == 0) ::fchmod(fd, status.st_mode & 07777);

  int result = 0;
  if (!bytes.empty()) {
    const long written = sysWrite(fd, bytes.data(), bytes.size());
    if (written < 0) {
      result = errno;
    } else if (static_cast<std::size_t>(written) < bytes.size()) {
      result = ENOSPC;
    }
  }
  if (result == 0 && sysFsync(fd) != 0) result = errno;
  ::close(fd);
  if (result == 0 && ::rename(temporary.c_str(), hostPath.c_str()) != 0) result = errno;
  if (result != 0) {
    ::unlink(temporary.c_str());
    return result;
  }
  syncFolderOf(hostPath, hookedOpen);
  return 0;
}

}  // namespace labdesk
