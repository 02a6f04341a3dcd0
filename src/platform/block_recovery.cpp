// The start-up recovery: the blocks that earlier runs left unfinished, found through their intents
// and settled in their files.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_locks.h"
#include "platform/intent_record.h"
#include "platform/posix_host_files.h"
#include "platform/posix_io.h"
#include "runtime/text.h"

namespace labdesk {

namespace {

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
  if (!posix::readAt(file.fd, file.sizeBefore, compared, found)) return standing;
  std::size_t same = 0;
  while (same < compared && found[same] == file.bytes[same]) ++same;
  if (same == 0) return standing;
  if (same < compared) return {Standing::Kind::tornFollowed, same, false};
  if (compared < file.bytes.size()) return {Standing::Kind::torn, compared, true};
  return {Standing::Kind::whole, compared, after == compared};
}

// A host path from an intent as a message may show it: a control character (a line break would
// forge a line of the message) becomes U+FFFD, and a path longer than any the host takes is cut.
std::u16string shownHostPath(std::string_view hostPath) {
  constexpr std::size_t kLongestShown = PATH_MAX;
  std::u16string shown = fromUtf8(hostPath.substr(0, kLongestShown));
  for (char16_t& c : shown) {
    if (c < 32 || c == 127) c = u'\uFFFD';
  }
  if (hostPath.size() > kLongestShown) shown += u"...";
  return shown;
}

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
int PosixHostFiles::settleBlock(std::vector<HeldFile>& held, bool preferCutBack,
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
    if (const int error = appendDurably(file.fd, file.bytes.substr(standing.present)); error != 0) {
      result = error;
      continue;
    }
    note(file, RepairedFile::Outcome::completed);
  }
  return result;
}

std::vector<RepairedFile> PosixHostFiles::recoverUnfinishedBlocks(RecordFileRule isRecordFile) {
  std::vector<RepairedFile> report;
  std::error_code error;
  std::vector<std::string> intents;
  for (const auto& entry : std::filesystem::directory_iterator(intentFolder(), error)) {
    const std::string path = entry.path().string();
    if (path.ends_with(kIntentSuffix) && path != intentPath_) intents.push_back(path);
  }
  std::sort(intents.begin(), intents.end());
  for (const std::string& intentPath : intents) {
    const int fd = sysOpen(intentPath.c_str(), O_RDWR | O_NONBLOCK, 0u);
    if (fd < 0) continue;
    struct stat status {};
    // A running program's intent is locked; a removed one has no name left.
    if (posix::refuseUnlessRegular(fd) != 0) continue;
    if (posix::lockedByAnother(fd) || ::fstat(fd, &status) != 0 || status.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    std::string content;
    if (!posix::readAt(fd, 0, static_cast<std::size_t>(status.st_size), content)) {
      ::close(fd);
      continue;
    }
    std::optional<std::vector<IntentFile>> intent = decodeIntent(content);
    int result = 0;
    if (intent) {
      std::vector<HeldFile> held;
      for (IntentFile& named : *intent) {
        // The hash of an intent keeps out torn writes, not a hand: its host path is believed only
        // where it is the path the program itself gives one of its own record files.
        if (!isRecordFile(named.path) || named.hostPath != hostPathOf(named.path)) {
          report.push_back({shownHostPath(named.hostPath), RepairedFile::Outcome::notARecordFile});
          continue;
        }
        auto bytes = std::make_shared<const std::string>(std::move(named.bytes));
        HeldFile file{std::move(named.path), std::move(named.hostPath), *bytes, bytes};
        file.sizeBefore = named.sizeBefore;
        bool created = false;
        const int fileFd = openRecordFile(file.hostPath, false, created);
        file.fd = fileFd >= 0 ? fileFd : -1;
        held.push_back(std::move(file));
      }
      result = lockAll(held);
      if (result == 0) result = settleBlock(held, false, &report);
      release(held);
    }
    // An intent that failed to parse was torn before its block began.
    if (result == 0) ::unlink(intentPath.c_str());
    ::close(fd);
  }
  return report;
}

}  // namespace labdesk
