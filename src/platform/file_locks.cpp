// The files' locks, and the held files of a block locked and let go together.
#include "platform/file_locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/posix_host_files.h"

namespace labdesk {

namespace posix {

int lockWholeFile(int fd, std::chrono::milliseconds timeout) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    const int error = errno;
    if (error == EINTR) continue;
    if (error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS) return 0;
    if (error != EAGAIN && error != EACCES) return error;
    if (std::chrono::steady_clock::now() >= deadline) return EAGAIN;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool lockedByAnother(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return errno == EAGAIN || errno == EACCES;
  }
  return false;
}

}  // namespace posix

int PosixHostFiles::lockAll(std::vector<HeldFile>& held) {
  // Always in the order of the host paths, so that two writers never wait for each other.
  std::vector<HeldFile*> order;
  for (HeldFile& file : held) {
    if (file.fd >= 0) order.push_back(&file);
  }
  std::sort(order.begin(), order.end(),
            [](const HeldFile* a, const HeldFile* b) { return a->hostPath < b->hostPath; });
  for (HeldFile* file : order) {
    if (const int error = posix::lockWholeFile(file->fd, lockTimeout_); error != 0) return error;
  }
  return 0;
}

void PosixHostFiles::release(std::vector<HeldFile>& held) {
  for (HeldFile& file : held) {
    if (file.fd >= 0) ::close(file.fd);  // closing drops the lock
    file.fd = -1;
  }
}

}  // namespace labdesk
