// A block appended to its files as one: the files locked, the intent made durable, each file
// appended to and synced, and on a failure only the block's own bytes taken back out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/file_locks.h"
#include "platform/intent_record.h"
#include "platform/posix_host_files.h"
#include "platform/posix_io.h"
#include "runtime/stable_hash.h"

namespace labdesk {

namespace {

// The intent file is made once per process, filled to kIntentSpace, and overwritten in place: an
// intent that fits changes no file size, so making it durable writes data only (fdatasync), the
// cheapest durable write there is. A larger block grows the file once, and it keeps that size
// until the program ends, so the next large block is overwritten in place too. A block is only
// written once its intent is whole on the disk.
constexpr std::size_t kIntentSpace = 64 * 1024;

}  // namespace

int PosixHostFiles::appendTogether(std::span<const BlockPart> parts) {
  if (unsettled_) {
    if (const int error = settleUnsettled(); error != 0) return error;
  }
  std::vector<HeldFile> held;
  for (const BlockPart& part : parts) {
    if (part.bytes.empty()) continue;
    HeldFile file{std::u16string(part.path), hostPathOf(part.path), part.bytes, nullptr};
    for (const HeldFile& other : held) {
      if (other.hostPath == file.hostPath) return EINVAL;  // one file twice in a block
    }
    held.push_back(std::move(file));
  }
  if (held.empty()) return 0;

  std::vector<std::string> createdFiles;
  const auto fail = [&](int error) {
    release(held);
    return error;
  };
  for (HeldFile& file : held) {
    bool created = false;
    const int fd = openRecordFile(file.hostPath, true, created);
    if (fd < 0) return fail(-fd);
    file.fd = fd;
    if (created) createdFiles.push_back(file.hostPath);
  }
  if (const int error = lockAll(held); error != 0) return fail(error);
  for (HeldFile& file : held) {
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return fail(errno);
    file.sizeBefore = static_cast<std::uint64_t>(status.st_size);
  }
  // Without a usable state folder the block is still written, with its rollback but without
  // the record that would let the next start finish it after a kill.
  const bool intentWritten = writeIntent(held) == 0;

  int result = 0;
  for (const HeldFile& file : held) {
    result = appendDurably(file.fd, file.bytes);
    if (result != 0) break;
  }
  if (result != 0 && settleBlock(held, true, nullptr) != 0) {
    // Keep the files locked so that nothing lands behind the block, and the intent for the next
    // start in case the program ends first. The caller's bytes are gone once this returns.
    for (HeldFile& file : held) {
      file.kept = std::make_shared<const std::string>(file.bytes);
      file.bytes = *file.kept;
    }
    unsettled_ = std::move(held);
    return result;
  }
  if (intentWritten) clearIntent();
  release(held);
  for (const std::string& path : createdFiles) syncFolderOf(path);
  return result;
}

int PosixHostFiles::appendDurably(int fd, std::string_view bytes) {
  const long written = sysWrite(fd, bytes.data(), bytes.size());
  if (written < 0) return errno;
  if (static_cast<std::size_t>(written) < bytes.size()) return ENOSPC;
  if (sysFsync(fd) != 0) return errno;
  return 0;
}

int PosixHostFiles::settleUnsettled() {
  if (const int error = settleBlock(*unsettled_, true, nullptr); error != 0) return error;
  release(*unsettled_);
  unsettled_.reset();
  clearIntent();
  return 0;
}

int PosixHostFiles::writeIntent(const std::vector<HeldFile>& held) {
  if (intentFd_ >= 0 && intentOwner_ != static_cast<long>(::getpid())) {
    // A forked child shares its parent's descriptor and lock: it needs an intent of its own.
    ::close(intentFd_);
    intentFd_ = -1;
  }
  if (intentFd_ < 0) {
    const std::string folder = intentFolder();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::random_device random;
    for (int attempt = 0; attempt < 10 && intentFd_ < 0; ++attempt) {
      intentPath_ = folder + "/" + std::to_string(::getpid()) + "-" + hexDigits(random()) +
                    std::string(kIntentSuffix);
      const int fd = sysOpen(intentPath_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600u);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return errno;
      }
      // Another start's recovery may have taken the new file for an abandoned one.
      if (posix::lockedByAnother(fd)) {
        ::close(fd);
        continue;
      }
      // Filled once, so that later intents overwrite data and change no size.
      if (const int error = posix::writeAllAt(fd, std::string(kIntentSpace, '\n')); error != 0) {
        ::close(fd);
        ::unlink(intentPath_.c_str());
        return error;
      }
      static_cast<void>(posix::writeAllAt(fd, kClearedIntent));
      if (::fsync(fd) != 0) {
        const posix::SavedErrno error;
        ::close(fd);
        ::unlink(intentPath_.c_str());
        return error.value();
      }
      intentFd_ = fd;
      intentOwner_ = static_cast<long>(::getpid());
      syncFolderOf(intentPath_);
    }
    if (intentFd_ < 0) return EEXIST;
  }
  std::vector<IntentFileView> files;
  files.reserve(held.size());
  for (const HeldFile& file : held) {
    files.push_back({file.path, file.hostPath, file.sizeBefore, file.bytes});
  }
  const EncodedIntent intent = encodeIntent(files);
  if (const int error = posix::writeAllAt(intentFd_, intent.runs); error != 0) {
    clearIntent();
    return error;
  }
  if (::fdatasync(intentFd_) != 0) {
    const posix::SavedErrno error;
    clearIntent();
    return error.value();
  }
  return 0;
}

void PosixHostFiles::closeIntentFile() {
  // A forked child's copy of the descriptor is its parent's file.
  if (intentFd_ < 0 || intentOwner_ != static_cast<long>(::getpid())) return;
  if (!unsettled_) ::unlink(intentPath_.c_str());
  ::close(intentFd_);
  intentFd_ = -1;
}

void PosixHostFiles::clearIntent() {
  // No sync: an intent that outlives its block finds the block whole in every file.
  if (intentFd_ < 0) return;
  static_cast<void>(posix::writeAllAt(intentFd_, kClearedIntent));
}

}  // namespace labdesk
