// The report's folder, reached through one open descriptor so that a link swapped in for it
// halfway cannot send a page elsewhere.
#include "course/report_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "course/input_files.h"

namespace labdesk::course {
namespace {

// A manifest lists a page for each student and question; a million such names fit.
constexpr std::size_t kManifestLimit = 32 << 20;
constexpr std::string_view kManifestStart = "<!-- labdesk-course report pages:\n";
constexpr std::string_view kManifestEnd = "-->\n";

// The index with the manifest after its first line (the document type).
std::string withManifest(std::string_view index, const std::set<std::string>& names) {
  const std::size_t firstLine = std::min(index.find('\n') + 1, index.size());
  std::string page(index.substr(0, firstLine));
  page += kManifestStart;
  for (const std::string& name : names) page += name + '\n';
  page += kManifestEnd;
  page += index.substr(firstLine);
  return page;
}

// A name the report gives its pages: letters, digits, '_', '-' and '.', ending in ".html" (or
// ".txt", the feedback's plain text), not
// hidden. A manifest line that is not one is no page of ours, whoever wrote it.
bool isPageName(std::string_view name) {
  const auto endsIn = [&](std::string_view ending) {
    return name.size() > ending.size() && name.substr(name.size() - ending.size()) == ending;
  };
  return (endsIn(".html") || endsIn(".txt")) && name.size() <= 255 && name.front() != '.' &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '_' || c == '-' || c == '.';
         });
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool renameNoReplace(int folder, const char* from, const char* to) {
  if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without it: the names were found free before any page was written.
  struct stat status {};
  if (::fstatat(folder, to, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(folder, from, folder, to) == 0;
}

std::string notOurs(const std::string& name) {
  return name + " is in the folder but not among the pages an earlier report listed in its " +
         kReportIndex + "; move it away or choose another folder";
}

}  // namespace

std::optional<ReportFolder> ReportFolder::open(const std::string& path, std::string& why) {
  // A trailing slash would make the last link be followed.
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
  std::error_code ignored;  // mkdir below tells what went wrong
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat status {};
    const bool link = ::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    why = link               ? "it is a symbolic link; name the folder it points to"
          : error == ENOTDIR ? "it is not a folder"
                             : std::strerror(error);
    return std::nullopt;
  }
  return ReportFolder(fd);
}

ReportFolder::~ReportFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::set<std::string> ReportFolder::readManifest() const {
  std::set<std::string> names;
  std::string why;
  std::optional<InputFile> index = openInputFileIn(fd_, kReportIndex, why);
  if (!index) return names;  // no index, or none that a report wrote
  // The manifest is at the top: read until its end.
  std::string head;
  char block[1 << 16];
  while (head.size() < kManifestLimit) {
    const long got = index->read(block, sizeof block);
    if (got <= 0) break;
    const std::size_t searchFrom = head.size() - std::min(head.size(), kManifestEnd.size());
    head.append(block, static_cast<std::size_t>(got));
    if (head.find(kManifestEnd, searchFrom) != std::string::npos) break;
  }
  // Right after the first line, as withManifest puts it.
  const std::size_t start = std::min(head.find('\n') + 1, head.size());
  if (std::string_view(head).substr(start, kManifestStart.size()) != kManifestStart) return names;
  const std::size_t end = head.find(kManifestEnd, start);
  if (end == std::string::npos) return names;
  std::string_view list = std::string_view(head).substr(start + kManifestStart.size());
  list = list.substr(0, end - start - kManifestStart.size());
  while (!list.empty()) {
    const std::size_t lineEnd = std::min(list.find('\n'), list.size());
    const std::string_view name = list.substr(0, lineEnd);
    if (isPageName(name)) names.emplace(name);
    list.remove_prefix(std::min(lineEnd + 1, list.size()));
  }
  return names;
}

bool ReportFolder::replaceFile(const std::string& name, std::string_view bytes, bool replace,
                               std::string& why) const {
  return replaceFile(
      name, [&](const PageWriter& write) { write(bytes); }, replace, why);
}

bool ReportFolder::replaceFile(const std::string& name,
                               const std::function<void(const PageWriter& write)>& make,
                               bool replace, std::string& why) const {
  // A temporary name of our own: O_EXCL and O_NOFOLLOW never open what is already there.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = "." + name + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = "cannot write " + name + ": " + std::strerror(errno);
    return false;
  }
  bool written = true;
  int writeError = 0;
  make([&](std::string_view bytes) {
    // After a failed write the rest of the page is not written.
    if (!written) return;
    written = writeAll(fd, bytes);
    if (!written) writeError = errno;
  });
  const bool closed = ::close(fd) == 0;
  const int closeError = errno;
  if (!written || !closed) {
    ::unlinkat(fd_, temporary.c_str(), 0);
    why = "cannot write " + name + ": " + std::strerror(!written ? writeError : closeError);
    return false;
  }
  const bool renamed = replace ? ::renameat(fd_, temporary.c_str(), fd_, name.c_str()) == 0
                               : renameNoReplace(fd_, temporary.c_str(), name.c_str());
  if (!renamed) {
    const int renameError = errno;
    ::unlinkat(fd_, temporary.c_str(), 0);
    why = renameError == EEXIST ? notOurs(name)
                                : "cannot write " + name + ": " + std::strerror(renameError);
    return false;
  }
  return true;
}

std::optional<std::size_t> ReportFolder::writePages(const std::map<std::string, std::string>& pages,
                                                    std::string& why) {
  std::set<std::string> names;
  for (const auto& [name, html] : pages) names.insert(name);
  return writePages(
      names, pages.at(kReportIndex),
      [&](const std::string& name, const PageWriter& write) { write(pages.at(name)); }, why);
}

std::optional<std::size_t> ReportFolder::writePages(
    const std::set<std::string>& now, const std::string& index,
    const std::function<void(const std::string& name, const PageWriter& write)>& page,
    std::string& why) {
  const std::set<std::string> earlier = readManifest();
  for (const std::string& name : now) {
    struct stat status {};
    if (!earlier.contains(name) &&
        ::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      why = notOurs(name);
      return std::nullopt;
    }
  }

  // The index goes first and lists every page, the earlier report's too, so that a report
  // stopped halfway leaves no page that the next one does not know for its own.
  std::set<std::string> both = earlier;
  both.insert(now.begin(), now.end());
  if (!replaceFile(kReportIndex, withManifest(index, both), earlier.contains(kReportIndex), why)) {
    return std::nullopt;
  }
  for (const std::string& name : now) {
    if (name == kReportIndex) continue;
    const auto make = [&](const PageWriter& write) { page(name, write); };
    if (!replaceFile(name, make, earlier.contains(name), why)) return std::nullopt;
  }
  std::size_t removed = 0;
  for (const std::string& name : earlier) {
    if (now.contains(name)) continue;
    if (::unlinkat(fd_, name.c_str(), 0) == 0) {
      ++removed;
    } else if (errno != ENOENT) {
      why = "cannot remove " + name + " of the earlier report: " + std::strerror(errno);
      return std::nullopt;
    }
  }
  if (both != now && !replaceFile(kReportIndex, withManifest(index, now), true, why)) {
    return std::nullopt;
  }
  return removed;
}

}  // namespace labdesk::course
