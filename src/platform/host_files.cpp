// The host's real files: durable appends and replacements under the data root.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/drive_paths.h"
#include "platform/posix_host_files.h"
#include "runtime/stable_hash.h"
#include "xxhash.h"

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

// Closes the descriptor and returns kNotARegularFile unless it is a regular file's: a FIFO, a
// socket or a device in place of a file would block or swallow what is written to it.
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

}  // namespace

PosixHostFiles::PosixHostFiles(std::string dataRoot, std::chrono::milliseconds lockTimeout)
    : dataRoot_(std::move(dataRoot)),
      stateRoot_(dataRoot_ + "/.labdesk-state"),
      lockTimeout_(lockTimeout) {}

PosixHostFiles::PosixHostFiles(std::string dataRoot, std::string stateRoot,
                               std::chrono::milliseconds lockTimeout)
    : dataRoot_(std::move(dataRoot)), stateRoot_(std::move(stateRoot)), lockTimeout_(lockTimeout) {}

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

// Opens a file for appending (and reading back what was appended), creating it when missing;
// `created` tells whether this call made it. O_EXCL tells the two cases apart without a race
// against another writer; O_NONBLOCK keeps a FIFO in the file's place from blocking the open.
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

}  // namespace

int PosixHostFiles::ensureFile(std::u16string_view path) {
  const auto hookedOpen = [this](const char* p, int f, unsigned m) { return sysOpen(p, f, m); };
  const std::string hostPath = hostPathOf(path);
  bool created = false;
  const int fd = openRecordFile(hostPath, true, created);
  if (fd < 0) return -fd;
  ::close(fd);
  if (created) syncFolderOf(hostPath, hookedOpen);
  return 0;
}

namespace {

// ---- Locks ----------------------------------------------------------------------------------

// An open-file-description lock on the whole file, polled until the deadline. File systems that
// keep no locks (the call is refused as unsupported) are written without one.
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

// Whether another process holds the file's lock (without waiting for it).
bool lockedByAnother(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return errno == EAGAIN || errno == EACCES;
  }
  return false;
}

// ---- Intents ----------------------------------------------------------------------------------
// An intent begins with a line giving the length of what follows: a header line, the number of
// files, one line per file (length before, block length, host path length, program path length in
// UTF-16 units, and how many of the block's first and last bytes are the first file's first and
// last bytes), then each file's host path, program path (UTF-16LE) and the rest of its block
// bytes, and last a line with a hash of everything before it since the header. The master and
// send files' blocks differ in a line or two; a response of megabytes is made durable once, not
// once per file. Bytes after it are left from earlier intents. A length of 0 is a cleared intent;
// a torn or foreign one fails to parse and is ignored: a block is only written once its intent is
// whole on the disk.
//
// The file is made once per process, filled to kIntentSpace, and overwritten in place: an intent
// that fits changes no file size, so making it durable writes data only (fdatasync), the cheapest
// durable write there is. A larger block grows the file once, and it keeps that size until the
// program ends, so the next large block is overwritten in place too.

constexpr std::size_t kIntentSpace = 64 * 1024;
constexpr std::string_view kClearedIntent = "0\n";

constexpr std::string_view kIntentHeader = "labdesk intent 2\n";
constexpr std::string_view kIntentSuffix = ".intent";

std::uint64_t intentHash(std::string_view body) {
  return XXH3_64bits(body.data(), body.size());
}

// How many bytes `a` and `b` share at their start, and then at their end within what is left; a
// block of megabytes is compared a page at a time.
struct SharedEnds {
  std::size_t prefix = 0;
  std::size_t suffix = 0;
};

SharedEnds sharedEnds(std::string_view a, std::string_view b) {
  constexpr std::size_t kPage = 4096;
  const std::size_t shorter = std::min(a.size(), b.size());
  SharedEnds ends;
  std::size_t& prefix = ends.prefix;
  while (prefix + kPage <= shorter &&
         std::memcmp(a.data() + prefix, b.data() + prefix, kPage) == 0) {
    prefix += kPage;
  }
  while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
  const std::size_t left = shorter - prefix;
  std::size_t& suffix = ends.suffix;
  while (suffix + kPage <= left && std::memcmp(a.data() + a.size() - suffix - kPage,
                                               b.data() + b.size() - suffix - kPage, kPage) == 0) {
    suffix += kPage;
  }
  while (suffix < left && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
  return ends;
}

// An intent as the runs of bytes written one after another: its own lines, and the paths and
// block bytes it names, which are not copied for it.
struct IntentRuns {
  std::deque<std::string> made;  // lines and paths made for the intent; a deque keeps them in place
  std::vector<std::string_view> runs;
};

IntentRuns encodeIntent(const std::vector<PosixHostFiles::HeldFile>& held) {
  std::vector<SharedEnds> shared(held.size());
  std::string head(kIntentHeader);
  head += std::to_string(held.size()) + "\n";
  for (std::size_t i = 0; i < held.size(); ++i) {
    const auto& file = held[i];
    if (i > 0) shared[i] = sharedEnds(file.bytes, held[0].bytes);
    head += std::to_string(file.sizeBefore) + " " + std::to_string(file.bytes.size()) + " " +
            std::to_string(file.hostPath.size()) + " " + std::to_string(file.path.size()) + " " +
            std::to_string(shared[i].prefix) + " " + std::to_string(shared[i].suffix) + "\n";
  }
  IntentRuns intent;
  intent.runs.emplace_back();  // the length line, once the length is known
  intent.runs.push_back(intent.made.emplace_back(std::move(head)));
  for (std::size_t i = 0; i < held.size(); ++i) {
    const auto& file = held[i];
    intent.runs.push_back(file.hostPath);
    std::string& path = intent.made.emplace_back();
    for (const char16_t unit : file.path) {
      path += static_cast<char>(unit & 0xff);
      path += static_cast<char>(unit >> 8);
    }
    intent.runs.push_back(path);
    intent.runs.push_back(file.bytes.substr(
        shared[i].prefix, file.bytes.size() - shared[i].prefix - shared[i].suffix));
  }
  XXH3_state_t* const state = XXH3_createState();
  XXH3_64bits_reset(state);
  std::size_t size = 0;
  for (const std::string_view run : intent.runs) {
    XXH3_64bits_update(state, run.data(), run.size());
    size += run.size();
  }
  const std::uint64_t hash = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  intent.runs.push_back(intent.made.emplace_back("\n" + hexDigits(hash) + "\n"));
  size += intent.runs.back().size();
  intent.runs.front() = intent.made.emplace_back(std::to_string(size) + "\n");
  return intent;
}

bool readNumber(std::string_view& text, std::uint64_t& value, char end) {
  std::size_t i = 0;
  value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 20) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++i;
  }
  if (i == 0 || i >= text.size() || text[i] != end) return false;
  text.remove_prefix(i + 1);
  return true;
}

std::optional<std::vector<PosixHostFiles::HeldFile>> decodeIntent(std::string_view framed) {
  std::uint64_t length = 0;
  if (!readNumber(framed, length, '\n') || length > framed.size()) return std::nullopt;
  const std::string_view content = framed.substr(0, length);
  constexpr std::size_t kTrailer = 18;  // "\n" + 16 hex digits + "\n"
  if (content.size() < kIntentHeader.size() + kTrailer) return std::nullopt;
  const std::string_view body = content.substr(0, content.size() - kTrailer);
  if (!body.starts_with(kIntentHeader)) return std::nullopt;
  if (content.substr(body.size()) != "\n" + hexDigits(intentHash(body)) + "\n") return std::nullopt;
  std::string_view rest = body.substr(kIntentHeader.size());
  std::uint64_t count = 0;
  if (!readNumber(rest, count, '\n') || count == 0 || count > 64) return std::nullopt;
  std::vector<PosixHostFiles::HeldFile> held(count);
  struct Lengths {
    std::uint64_t block = 0, hostPath = 0, pathUnits = 0, prefix = 0, suffix = 0;
  };
  std::vector<Lengths> lengths(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    Lengths& of = lengths[i];
    if (!readNumber(rest, held[i].sizeBefore, ' ') || !readNumber(rest, of.block, ' ') ||
        !readNumber(rest, of.hostPath, ' ') || !readNumber(rest, of.pathUnits, ' ') ||
        !readNumber(rest, of.prefix, ' ') || !readNumber(rest, of.suffix, '\n')) {
      return std::nullopt;
    }
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const Lengths& of = lengths[i];
    if (of.hostPath > rest.size()) return std::nullopt;
    held[i].hostPath = rest.substr(0, of.hostPath);
    rest.remove_prefix(of.hostPath);
    if (of.pathUnits > rest.size() / 2) return std::nullopt;
    for (std::uint64_t unit = 0; unit < of.pathUnits; ++unit) {
      held[i].path += static_cast<char16_t>(static_cast<unsigned char>(rest[unit * 2]) |
                                            static_cast<unsigned char>(rest[unit * 2 + 1]) << 8);
    }
    rest.remove_prefix(of.pathUnits * 2);
    // Shared ends are the first file's, and only a later file's.
    const std::string_view firstBytes = i == 0 ? std::string_view() : held[0].bytes;
    if (of.prefix > firstBytes.size() || of.suffix > firstBytes.size() - of.prefix ||
        of.prefix + of.suffix > of.block) {
      return std::nullopt;
    }
    const std::uint64_t literal = of.block - of.prefix - of.suffix;
    if (literal > rest.size()) return std::nullopt;
    auto bytes = std::make_shared<std::string>();
    bytes->reserve(of.block);
    *bytes += firstBytes.substr(0, of.prefix);
    *bytes += rest.substr(0, literal);
    *bytes += firstBytes.substr(firstBytes.size() - of.suffix);
    rest.remove_prefix(literal);
    held[i].bytes = *bytes;
    held[i].kept = std::move(bytes);
    if (held[i].hostPath.empty() || held[i].bytes.empty()) return std::nullopt;
  }
  if (!rest.empty()) return std::nullopt;
  return held;
}

// Writes the runs one after another from the start of the file, in as few calls as the system
// takes. Returns errno.
int writeAllAt(int fd, std::span<const std::string_view> runs) {
  std::vector<iovec> left;
  for (const std::string_view run : runs) {
    if (!run.empty()) left.push_back({const_cast<char*>(run.data()), run.size()});
  }
  std::uint64_t offset = 0;
  std::size_t first = 0;
  while (first < left.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
    const ssize_t written = ::pwritev(fd, left.data() + first, count, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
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
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// Where a block stands in one of its files.
struct Standing {
  enum class Kind {
    absent,        // none of it
    torn,          // a first part of it ends the file
    whole,         // all of it, maybe followed by other blocks
    tornFollowed,  // a first part of it, and then bytes that are not its own
    foreign,       // what stands where it would begin is not its own
  } kind = Kind::foreign;
  std::uint64_t present = 0;  // bytes of the block in the file
  bool atEnd = false;         // nothing follows the block's bytes
};

Standing standingOf(const PosixHostFiles::HeldFile& file) {
  Standing standing;
  struct stat status {};
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0) return standing;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size < file.sizeBefore) return standing;
  const std::uint64_t after = size - file.sizeBefore;
  if (after == 0) return {Standing::Kind::absent, 0, true};
  const auto compared = static_cast<std::size_t>(std::min<std::uint64_t>(after, file.bytes.size()));
  std::string found;
  if (!readAt(file.fd, file.sizeBefore, compared, found)) return standing;
  std::size_t same = 0;
  while (same < compared && found[same] == file.bytes[same]) ++same;
  if (same == 0) return standing;
  if (same < compared) return {Standing::Kind::tornFollowed, same, false};
  if (compared < file.bytes.size()) return {Standing::Kind::torn, compared, true};
  return {Standing::Kind::whole, compared, after == compared};
}

}  // namespace

// ---- Blocks ------------------------------------------------------------------------------------

int PosixHostFiles::sysTruncate(int fd, std::uint64_t size) {
  return ::ftruncate(fd, static_cast<off_t>(size));
}

int PosixHostFiles::openRecordFile(const std::string& hostPath, bool create, bool& created) {
  const auto hookedOpen = [this](const char* p, int f, unsigned m) { return sysOpen(p, f, m); };
  created = false;
  const int fd = create ? openForAppend(hostPath, hookedOpen, created)
                        : sysOpen(hostPath.c_str(), O_RDWR | O_APPEND | O_NONBLOCK, 0u);
  if (fd < 0) return -errno;
  if (const int refused = refuseUnlessRegular(fd); refused != 0) return -refused;
  return fd;
}

int PosixHostFiles::lockAll(std::vector<HeldFile>& held) {
  // Always in the order of the host paths, so that two writers never wait for each other.
  std::vector<HeldFile*> order;
  for (HeldFile& file : held) {
    if (file.fd >= 0) order.push_back(&file);
  }
  std::sort(order.begin(), order.end(),
            [](const HeldFile* a, const HeldFile* b) { return a->hostPath < b->hostPath; });
  for (HeldFile* file : order) {
    if (const int error = lockWholeFile(file->fd, lockTimeout_); error != 0) return error;
  }
  return 0;
}

void PosixHostFiles::release(std::vector<HeldFile>& held) {
  for (HeldFile& file : held) {
    if (file.fd >= 0) ::close(file.fd);  // closing drops the lock
    file.fd = -1;
  }
}

int PosixHostFiles::writeIntent(const std::vector<HeldFile>& held) {
  if (intentFd_ >= 0 && intentOwner_ != static_cast<long>(::getpid())) {
    // A forked child shares its parent's descriptor and lock: it needs an intent of its own.
    ::close(intentFd_);
    intentFd_ = -1;
  }
  if (intentFd_ < 0) {
    const std::string folder = stateRoot_ + "/intents";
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
      if (lockedByAnother(fd)) {
        ::close(fd);
        continue;
      }
      // Filled once, so that later intents overwrite data and change no size.
      if (const int error = writeAllAt(fd, std::string(kIntentSpace, '\n')); error != 0) {
        ::close(fd);
        ::unlink(intentPath_.c_str());
        return error;
      }
      static_cast<void>(writeAllAt(fd, kClearedIntent));
      if (::fsync(fd) != 0) {
        const SavedErrno error;
        ::close(fd);
        ::unlink(intentPath_.c_str());
        return error.value();
      }
      intentFd_ = fd;
      intentOwner_ = static_cast<long>(::getpid());
      const auto hookedOpen = [this](const char* p, int f, unsigned m) { return sysOpen(p, f, m); };
      syncFolderOf(intentPath_, hookedOpen);
    }
    if (intentFd_ < 0) return EEXIST;
  }
  const IntentRuns intent = encodeIntent(held);
  if (const int error = writeAllAt(intentFd_, intent.runs); error != 0) {
    clearIntent();
    return error;
  }
  if (::fdatasync(intentFd_) != 0) {
    const SavedErrno error;
    clearIntent();
    return error.value();
  }
  return 0;
}

void PosixHostFiles::clearIntent() {
  // No sync: an intent that outlives its block finds the block whole in every file.
  if (intentFd_ < 0) return;
  static_cast<void>(writeAllAt(intentFd_, kClearedIntent));
}

namespace {

// Takes the block's bytes back out of a file whose end they are. Returns errno.
template <typename Truncate>
int cutBack(const PosixHostFiles::HeldFile& file, Truncate&& truncate) {
  if (truncate(file.fd, file.sizeBefore) != 0 || ::fsync(file.fd) != 0) return errno;
  return 0;
}

}  // namespace

// Settles a block in its held files. Preferring the cut-back, a block whose bytes end each file
// they reached is taken out; otherwise a block that reached any file is completed in every file
// where it stands absent or torn. Bytes that are not the block's own are never touched.
int PosixHostFiles::resolve(std::vector<HeldFile>& held, bool preferCutBack,
                            std::vector<RepairedFile>* report) {
  std::vector<Standing> standings;
  bool reached = false;
  bool canCutBack = true;
  for (const HeldFile& file : held) {
    standings.push_back(standingOf(file));
    const Standing& standing = standings.back();
    if (standing.present > 0) {
      reached = true;
      if (!standing.atEnd) canCutBack = false;
    }
  }
  if (!reached) return 0;
  const auto note = [&](const HeldFile& file, RepairedFile::Outcome outcome) {
    if (report != nullptr) report->push_back({file.path, outcome});
  };
  const auto truncate = [this](int fd, std::uint64_t size) { return sysTruncate(fd, size); };
  int result = 0;
  for (std::size_t i = 0; i < held.size(); ++i) {
    const HeldFile& file = held[i];
    const Standing& standing = standings[i];
    if (standing.kind == Standing::Kind::foreign || standing.kind == Standing::Kind::tornFollowed) {
      note(file, RepairedFile::Outcome::leftAlone);
      continue;
    }
    if (preferCutBack && canCutBack) {
      if (standing.kind == Standing::Kind::absent) continue;
      if (const int error = cutBack(file, truncate); error != 0) {
        result = error;
        continue;
      }
      note(file, RepairedFile::Outcome::cutBack);
      continue;
    }
    if (standing.kind == Standing::Kind::whole) continue;
    const std::string_view rest = std::string_view(file.bytes).substr(standing.present);
    const long written = sysWrite(file.fd, rest.data(), rest.size());
    int error = 0;
    if (written < 0) {
      error = errno;
    } else if (static_cast<std::size_t>(written) < rest.size()) {
      error = ENOSPC;
    } else if (sysFsync(file.fd) != 0) {
      error = errno;
    }
    if (error != 0) {
      result = error;
      continue;
    }
    note(file, RepairedFile::Outcome::completed);
  }
  return result;
}

int PosixHostFiles::settleUnsettled() {
  if (const int error = resolve(*unsettled_, true, nullptr); error != 0) return error;
  release(*unsettled_);
  unsettled_.reset();
  clearIntent();
  return 0;
}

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
  for (HeldFile& file : held) {
    const long written = sysWrite(file.fd, file.bytes.data(), file.bytes.size());
    if (written < 0) {
      result = errno;
    } else if (static_cast<std::size_t>(written) < file.bytes.size()) {
      result = ENOSPC;
    } else if (sysFsync(file.fd) != 0) {
      result = errno;
    }
    if (result != 0) break;
  }
  if (result != 0 && resolve(held, true, nullptr) != 0) {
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
  const auto hookedOpen = [this](const char* p, int f, unsigned m) { return sysOpen(p, f, m); };
  for (const std::string& path : createdFiles) syncFolderOf(path, hookedOpen);
  return result;
}

std::vector<RepairedFile> PosixHostFiles::recoverUnfinishedBlocks() {
  std::vector<RepairedFile> report;
  const std::string folder = stateRoot_ + "/intents";
  std::error_code error;
  std::vector<std::string> intents;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string path = entry.path().string();
    if (path.ends_with(kIntentSuffix) && path != intentPath_) intents.push_back(path);
  }
  std::sort(intents.begin(), intents.end());
  for (const std::string& intentPath : intents) {
    const int fd = sysOpen(intentPath.c_str(), O_RDWR | O_NONBLOCK, 0u);
    if (fd < 0) continue;
    struct stat status {};
    // A running program's intent is locked; a removed one has no name left.
    if (refuseUnlessRegular(fd) != 0) continue;
    if (lockedByAnother(fd) || ::fstat(fd, &status) != 0 || status.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    std::string content;
    if (!readAt(fd, 0, static_cast<std::size_t>(status.st_size), content)) {
      ::close(fd);
      continue;
    }
    std::optional<std::vector<HeldFile>> held = decodeIntent(content);
    int result = 0;
    if (held) {
      for (HeldFile& file : *held) {
        bool created = false;
        const int fileFd = openRecordFile(file.hostPath, false, created);
        file.fd = fileFd >= 0 ? fileFd : -1;
      }
      result = lockAll(*held);
      if (result == 0) result = resolve(*held, false, &report);
      release(*held);
    }
    // An intent that failed to parse was torn before its block began.
    if (result == 0) ::unlink(intentPath.c_str());
    ::close(fd);
  }
  return report;
}

PosixHostFiles::~PosixHostFiles() {
  if (unsettled_) release(*unsettled_);
  if (intentFd_ >= 0 && intentOwner_ == static_cast<long>(::getpid())) {
    // An unsettled block's intent stays for the next start.
    if (!unsettled_) ::unlink(intentPath_.c_str());
    ::close(intentFd_);
  }
}

int PosixHostFiles::readWhole(std::u16string_view path, std::string& bytes) {
  const int fd = sysOpen(hostPathOf(path).c_str(), O_RDONLY | O_NONBLOCK, 0u);
  if (fd < 0) return errno;
  if (const int refused = refuseUnlessRegular(fd); refused != 0) return refused;
  // Read where it is to stay: a notes file of megabytes is not copied again as it grows. The size
  // is only a guess; a file that grows meanwhile is read to its end.
  struct stat status {};
  std::string content(::fstat(fd, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0,
                      '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == content.size()) content.resize(std::max<std::size_t>(content.size() * 2, 65536));
    const ssize_t count = ::read(fd, content.data() + done, content.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const SavedErrno error;
      ::close(fd);
      return error.value();
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  content.resize(done);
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
    if (!S_ISREG(status.st_mode)) return kNotARegularFile;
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
