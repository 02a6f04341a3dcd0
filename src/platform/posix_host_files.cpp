// The host's real files: the program's paths mapped under the data root, the system-call hooks,
// and reading and replacing whole files.
#include "platform/posix_host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/drive_paths.h"
#include "platform/posix_io.h"

namespace labdesk {

// The data root alone puts the state under <dataRoot>/.labdesk-state. stateRoot_ is built from the
// member dataRoot_, not from the moved-from parameter; that works only because dataRoot_ is
// declared before stateRoot_ and so is initialised first.
PosixHostFiles::PosixHostFiles(std::string dataRoot, std::chrono::milliseconds lockTimeout)
    : dataRoot_(std::move(dataRoot)),
      stateRoot_(dataRoot_ + "/.labdesk-state"),
      lockTimeout_(lockTimeout) {}

PosixHostFiles::PosixHostFiles(std::string dataRoot, std::string stateRoot,
                               std::chrono::milliseconds lockTimeout)
    : dataRoot_(std::move(dataRoot)), stateRoot_(std::move(stateRoot)), lockTimeout_(lockTimeout) {}

PosixHostFiles::~PosixHostFiles() {
  // Closing a block that could not be taken back out lets its locks go, but its intent stays for
  // the next start's recovery.
  if (unsettled_) release(*unsettled_);
  closeIntentFile();
}

std::string PosixHostFiles::hostPathOf(std::u16string_view path) const {
  return mapWindowsPath(path, dataRoot_);
}

int PosixHostFiles::sysOpen(const char* path, int flags, unsigned mode) {
  int fd = -1;
  do {
    // O_CLOEXEC is added to every open made through this hook, and an open cut short by a signal
    // is retried.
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

int PosixHostFiles::sysTruncate(int fd, std::uint64_t size) {
  return ::ftruncate(fd, static_cast<off_t>(size));
}

// Returns the descriptor or minus errno. With `create`, a missing file is made and `created`
// reports it; without it, the file must already exist. O_NONBLOCK keeps a FIFO from blocking the
// open.
int PosixHostFiles::openRecordFile(const std::string& hostPath, bool create, bool& created) {
  const auto hookedOpen = [this](const char* p, int f, unsigned m) { return sysOpen(p, f, m); };
  created = false;
  const int fd = create ? posix::openForAppend(hostPath, hookedOpen, created)
                        : sysOpen(hostPath.c_str(), O_RDWR | O_APPEND | O_NONBLOCK, 0u);
  if (fd < 0) return -errno;
  // refuseUnlessRegular has already closed the descriptor when it refuses.
  if (const int refused = posix::refuseUnlessRegular(fd); refused != 0) return -refused;
  return fd;
}

void PosixHostFiles::syncFolderOf(const std::string& path) {
  posix::syncFolderOf(path, [this](const char* p, int f, unsigned m) { return sysOpen(p, f, m); });
}

void PosixHostFiles::createFolder(std::u16string_view path) {
  std::error_code ignored;
  std::filesystem::create_directories(hostPathOf(path), ignored);
}

// Returns 0 or a positive errno, flipping the sign openRecordFile uses.
int PosixHostFiles::ensureFile(std::u16string_view path) {
  const std::string hostPath = hostPathOf(path);
  bool created = false;
  const int fd = openRecordFile(hostPath, true, created);
  if (fd < 0) return -fd;
  ::close(fd);
  // Only a file this call created adds a folder entry that needs syncing.
  if (created) syncFolderOf(hostPath);
  return 0;
}

int PosixHostFiles::readWhole(std::u16string_view path, std::string& bytes) {
  const int fd = sysOpen(hostPathOf(path).c_str(), O_RDONLY | O_NONBLOCK, 0u);
  // A refused file's descriptor is closed by refuseUnlessRegular.
  if (fd < 0) return errno;
  if (const int refused = posix::refuseUnlessRegular(fd); refused != 0) return refused;
  // Read where it is to stay: a notes file of megabytes is not copied again as it grows. The size
  // is only a guess; a file that grows meanwhile is read to its end. The byte of room past it
  // lets the read that finds the end find it without growing the room first.
  struct stat status {};
  // The extra byte gives the end-finding read room of its own. For a 10-byte file the room is 11:
  // the first read returns 10, the next gets 1 byte of room, returns 0 and ends the loop without a
  // resize. If fstat fails, the room starts at 0.
  std::string content(::fstat(fd, &status) == 0 ? static_cast<std::size_t>(status.st_size) + 1 : 0,
                      '\0');
  std::size_t done = 0;
  for (;;) {
    // The room doubles when full, to at least 64 KiB, so a file that grows is still read whole.
    if (done == content.size()) content.resize(std::max<std::size_t>(content.size() * 2, 65536));
    const ssize_t count = ::read(fd, content.data() + done, content.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const posix::SavedErrno error;
      ::close(fd);
      return error.value();
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  // The room is cut back to the bytes actually read.
  content.resize(done);
  ::close(fd);
  bytes = std::move(content);
  return 0;
}

// Calls `take` once for each non-empty piece, in file order, and returns 0 at the end or the errno
// of the open, the refusal or a read.
int PosixHostFiles::readInPieces(std::u16string_view path,
                                 const std::function<void(std::string_view piece)>& take) {
  const int fd = sysOpen(hostPathOf(path).c_str(), O_RDONLY | O_NONBLOCK, 0u);
  if (fd < 0) return errno;
  if (const int refused = posix::refuseUnlessRegular(fd); refused != 0) return refused;
  // Small enough that the same room is used again for every piece, and for every read.
  constexpr std::size_t kPieceBytes = 64 * 1024;
  // Closed however the reading ends, `take` throwing included.
  const std::unique_ptr<const int, void (*)(const int*)> closed(
      &fd, [](const int* open) { ::close(*open); });
  const std::unique_ptr<char[]> piece(new char[kPieceBytes]);
  for (;;) {
    const ssize_t count = ::read(fd, piece.get(), kPieceBytes);
    if (count < 0 && errno == EINTR) continue;
    // errno is taken into the return value before the guard's close can change it.
    if (count < 0) return errno;
    if (count == 0) return 0;
    take(std::string_view(piece.get(), static_cast<std::size_t>(count)));
  }
}

// Returns 0 when the folder exists, is a folder, and is writable and searchable, and the file is
// either absent or a writable regular file. Otherwise it returns errno, EISDIR, ENOTDIR or
// kNotARegularFile.
int PosixHostFiles::checkReplaceable(std::u16string_view path) {
  const std::string hostPath = hostPathOf(path);
  const std::string folder = posix::folderOf(hostPath);
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  if (::stat(hostPath.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode)) return kNotARegularFile;
    if (::access(hostPath.c_str(), W_OK) != 0) return errno;
  } else if (errno != ENOENT) {
    return errno;
  }
  return 0;
}

// The bytes go to a temporary file in the same folder, which is then renamed over the target, so a
// reader sees either the old content whole or the new.
int PosixHostFiles::replaceWhole(std::u16string_view path, std::string_view bytes) {
  const std::string hostPath = hostPathOf(path);
  const int problem = checkReplaceable(path);
  if (problem != 0) return problem;

  static std::atomic<unsigned> counter{0};
  const std::string folder = posix::folderOf(hostPath);
  const std::string name = hostPath.substr(folder.size() + 1);
  std::string temporary;
  int fd = -1;
  // O_EXCL never reuses an existing file. The pid and the shared counter make each name differ
  // between processes and calls, and after ten names that already exist it gives up with EEXIST.
  for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
    temporary = folder + "/." + name + "." + std::to_string(::getpid()) + "-" +
                std::to_string(counter++) + ".tmp";
    fd = sysOpen(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644u);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  // The replacement keeps the permissions of the file it replaces.
  struct stat status {};
  // When there is no old file, the temporary keeps 0644 as the umask leaves it.
  if (::stat(hostPath.c_str(), &status) == 0) ::fchmod(fd, status.st_mode & 07777);

  int result = 0;
  if (!bytes.empty()) {
    // A single write: any short write is reported as ENOSPC rather than continued.
    const long written = sysWrite(fd, bytes.data(), bytes.size());
    if (written < 0) {
      result = errno;
    } else if (static_cast<std::size_t>(written) < bytes.size()) {
      result = ENOSPC;
    }
  }
  // The content is synced before the rename, so the new name never points at bytes that are not on
  // the disk.
  if (result == 0 && sysFsync(fd) != 0) result = errno;
  ::close(fd);
  if (result == 0 && ::rename(temporary.c_str(), hostPath.c_str()) != 0) result = errno;
  // On any failure the temporary is removed and the old file is left as it was.
  if (result != 0) {
    ::unlink(temporary.c_str());
    return result;
  }
  // The folder sync makes the rename itself durable.
  syncFolderOf(hostPath);
  return 0;
}

}  // namespace labdesk
