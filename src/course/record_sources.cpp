// Walking the named paths and reading archives with libarchive.
#include "course/record_sources.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

// Archives inside archives (a learning platform's download of per-student .zip files) are read
// too, up to this depth.
constexpr int kArchiveDepth = 4;

bool passedOver(std::string_view name) {
  return name.starts_with('.') || name == "__MACOSX";
}

bool passedOverMember(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && passedOver(part)) return true;
    start = end + 1;
  }
  return false;
}

// Told from the first bytes: zip, gzip, bzip2, xz or a POSIX tar header.
bool looksLikeArchive(std::string_view bytes) {
  const auto startsWith = [&](std::string_view magic) { return bytes.starts_with(magic); };
  return startsWith("PK\x03\x04") || startsWith("PK\x05\x06") || startsWith("\x1f\x8b") ||
         startsWith("BZh") ||
         startsWith(
             "\xfd"
             "7zXZ") ||
         (bytes.size() >= 262 && bytes.substr(257, 5) == "ustar");
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

class Walker {
 public:
  Walker(Diagnostics& diagnostics, const std::function<void(SourceFile&&)>& found)
      : diagnostics_(diagnostics), found_(found) {}

  void take(SourceFile&& file, int depth) {
    if (!looksLikeArchive(file.bytes)) {
      found_(std::move(file));
      return;
    }
    if (depth >= kArchiveDepth) {
      diagnostics_.error(file.path, 0, "archive nested too deep; not read");
      return;
    }
    readArchive(file, depth);
  }

 private:
  void readArchive(const SourceFile& file, int depth) {
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), file.bytes.data(), file.bytes.size()) !=
        ARCHIVE_OK) {
      damaged(file.path, reader.get());
      return;
    }
    archive_entry* entry = nullptr;
    for (;;) {
      const int status = archive_read_next_header(reader.get(), &entry);
      if (status == ARCHIVE_EOF) return;
      if (status < ARCHIVE_WARN) {
        damaged(file.path, reader.get());
        return;
      }
      if (archive_entry_filetype(entry) != AE_IFREG) continue;
      const char* name = archive_entry_pathname_utf8(entry);
      if (name == nullptr) name = archive_entry_pathname(entry);
      const std::string member = name != nullptr ? name : "";
      if (passedOverMember(member)) continue;
      SourceFile inner{file.path + "!/" + member, {}};
      char buffer[64 * 1024];
      for (;;) {
        const la_ssize_t got = archive_read_data(reader.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
          damaged(inner.path, reader.get());
          return;
        }
        inner.bytes.append(buffer, static_cast<std::size_t>(got));
      }
      take(std::move(inner), depth + 1);
    }
  }

  void damaged(const std::string& path, archive* reader) {
    const char* why = archive_error_string(reader);
    diagnostics_.error(path, 0,
                       std::string("damaged or unreadable archive: ") + (why ? why : "unknown"));
  }

  Diagnostics& diagnostics_;
  const std::function<void(SourceFile&&)>& found_;
};

bool readWholeFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0;
  if (ok) bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (ok) {
    if (done == bytes.size()) bytes.resize(bytes.size() + 4096);  // it grew meanwhile
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  bytes.resize(done);
  return ok;
}

}  // namespace

void readSources(const std::vector<std::string>& paths, const std::string& database,
                 Diagnostics& diagnostics, ProgressBar& progress,
                 const std::function<void(SourceFile&&)>& found) {
  const fs::path databaseName = fs::path(database).filename();
  const auto isCourseRecord = [&](const fs::path& path) {
    std::string name = path.filename().string();
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      if (name.ends_with(suffix)) name.resize(name.size() - std::strlen(suffix));
    }
    std::error_code ignored;
    return name == databaseName.string() &&
           fs::equivalent(path.parent_path() / name, database, ignored);
  };
  struct DiskFile {
    std::string path;
    std::uintmax_t size;
  };
  std::vector<DiskFile> files;
  for (const std::string& path : paths) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
      std::vector<DiskFile> inFolder;
      fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied,
                                          error);
      for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (passedOver(it->path().filename().string())) {
          if (it->is_directory(error)) it.disable_recursion_pending();
          continue;
        }
        if (it->is_regular_file(error) && !isCourseRecord(it->path())) {
          inFolder.push_back({it->path().string(), it->file_size(error)});
        }
      }
      if (error) diagnostics.error(path, 0, "cannot search the folder: " + error.message());
      std::sort(inFolder.begin(), inFolder.end(),
                [](const DiskFile& a, const DiskFile& b) { return a.path < b.path; });
      files.insert(files.end(), inFolder.begin(), inFolder.end());
    } else if (fs::is_regular_file(status)) {
      files.push_back({path, fs::file_size(path, error)});
    } else {
      diagnostics.error(path, 0, "no such file or folder");
    }
  }

  std::uintmax_t total = 0;
  for (const DiskFile& file : files) total += file.size;
  progress.start("collecting", total);
  std::uintmax_t done = 0;
  Walker walker(diagnostics, found);
  for (const DiskFile& file : files) {
    SourceFile source{file.path, {}};
    if (!readWholeFile(file.path, source.bytes)) {
      diagnostics.error(file.path, 0, std::string("cannot read the file: ") + std::strerror(errno));
    } else {
      walker.take(std::move(source), 0);
    }
    done += file.size;
    progress.update(done);
  }
}

}  // namespace labdesk::course
