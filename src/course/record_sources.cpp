// Walking the named paths and reading archives with libarchive, every file and member as a
// stream that counts against the collect's limits.
#include "course/record_sources.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "course/input_files.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

// Archives inside archives (a learning platform's download of per-student .zip files) are read
// too, up to this depth.
constexpr int kArchiveDepth = 4;
// A file's first bytes are read ahead to tell an archive (262 of them tell a tar); a record
// file of a few kilobytes comes whole in that first read.
constexpr std::size_t kArchiveMagicSize = 262;
constexpr std::size_t kHeadSize = 8 * 1024;
constexpr std::size_t kBlock = 64 * 1024;

bool passedOver(std::string_view name) {
  return name.starts_with('.') || name == "__MACOSX";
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

// A member's name with its empty and "." parts left out ("./class/send.txt" is
// "class/send.txt"); nothing for a member passed over, or one left out with `why` said.
std::optional<std::string> memberName(std::string_view name, std::string& why) {
  if (name.starts_with('/')) {
    why = "left out: its name is absolute";
    return std::nullopt;
  }
  std::string kept;
  bool hidden = false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      why = "left out: its name leads out of the archive (\"..\")";
      return std::nullopt;
    }
    hidden = hidden || passedOver(part);
    if (!kept.empty()) kept += '/';
    kept += part;
  }
  if (hidden || kept.empty()) return std::nullopt;
  return kept;
}

// The bytes of a disk file, an archive member or an unpacked stream.
class Stream {
 public:
  virtual ~Stream() = default;
  // Up to `size` bytes; 0 at the end, -1 when they cannot be read. Never throws: it may run
  // inside libarchive's callbacks.
  virtual long pull(char* into, std::size_t size) noexcept = 0;
  // Why it could not be read.
  virtual const char* why() const noexcept = 0;
  // Whether the archive that holds it cannot be read past it either.
  virtual bool endsArchive() const noexcept { return false; }
};

class DiskStream : public Stream {
 public:
  explicit DiskStream(InputFile& file) : file_(file) {}
  long pull(char* into, std::size_t size) noexcept override {
    const long got = file_.read(into, size);
    if (got < 0) error_ = errno;
    return got;
  }
  const char* why() const noexcept override { return std::strerror(error_); }

 private:
  InputFile& file_;
  int error_ = 0;
};

class MemberStream : public Stream {
 public:
  explicit MemberStream(archive* reader) : reader_(reader) {}
  long pull(char* into, std::size_t size) noexcept override {
    const la_ssize_t got = archive_read_data(reader_, into, size);
    if (got >= 0) return static_cast<long>(got);
    status_ = static_cast<int>(got);
    return -1;
  }
  const char* why() const noexcept override {
    const char* why = archive_error_string(reader_);
    return why != nullptr ? why : "unknown";
  }
  bool endsArchive() const noexcept override { return status_ == ARCHIVE_FATAL; }

 private:
  archive* reader_;
  int status_ = ARCHIVE_OK;
};

// What the collect may still read.
struct Budget {
  std::uint64_t left;
  bool spent = false;
};

enum class Stop { none, tooLarge, collectLimit, unreadable };

// One file or member as the walker reads it: its first bytes read ahead to tell an archive, then
// the rest, each byte counted against the collect's budget and, for a record file, against the
// limit of one file.
class Input final : public SourceFile, public Stream {
 public:
  Input(std::string path, Stream& stream, Budget& budget)
      : path_(std::move(path)), stream_(stream), budget_(budget) {}

  const std::string& path() const override { return path_; }
  bool failed() const override { return stop_ != Stop::none; }
  Stop stop() const { return stop_; }
  const char* why() const noexcept override { return stream_.why(); }
  bool endsArchive() const noexcept override { return stream_.endsArchive(); }

  // The first bytes, read once.
  std::string_view head() {
    if (!headRead_) {
      headRead_ = true;
      while (headSize_ < kArchiveMagicSize) {
        const long got = take(head_.data() + headSize_, kHeadSize - headSize_);
        if (got <= 0) break;
        headSize_ += static_cast<std::size_t>(got);
      }
    }
    return std::string_view(head_.data(), headSize_);
  }

  void limitTo(std::uint64_t bytes) { limit_ = bytes; }

  // The head first, then the stream; -1 once reading stopped.
  long pull(char* into, std::size_t size) noexcept override {
    if (stop_ != Stop::none) return -1;
    const std::size_t count = std::min(size, headSize_ - headAt_);
    std::memcpy(into, head_.data() + headAt_, count);
    headAt_ += count;
    if (count == size) return static_cast<long>(count);
    const long more = take(into + count, size - count);
    // A stop after the head's bytes is told on the next pull.
    if (more < 0) return count > 0 ? static_cast<long>(count) : -1;
    return static_cast<long>(count) + more;
  }

  std::size_t read(char* into, std::size_t size) override {
    const long got = pull(into, size);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

  // Reads what is left of a member passed over, so that the bytes the archive must unpack to get
  // past it count against the collect's limit as well.
  void drain() {
    std::unique_ptr<char[]> scratch(new char[kBlock]);
    for (;;) {
      const long got = stream_.pull(scratch.get(), kBlock);
      if (got <= 0 || !spend(static_cast<std::uint64_t>(got))) return;
    }
  }

 private:
  long take(char* into, std::size_t size) noexcept {
    if (stop_ != Stop::none) return -1;
    if (ended_) return 0;
    const long got = stream_.pull(into, size);
    ended_ = got == 0;
    if (got < 0) {
      stop_ = Stop::unreadable;
      return -1;
    }
    if (!spend(static_cast<std::uint64_t>(got))) {
      stop_ = Stop::collectLimit;
      return -1;
    }
    read_ += static_cast<std::uint64_t>(got);
    if (limit_ && read_ > *limit_) {
      stop_ = Stop::tooLarge;
      return -1;
    }
    return got;
  }

  bool spend(std::uint64_t bytes) noexcept {
    if (bytes > budget_.left) {
      budget_.spent = true;
      return false;
    }
    budget_.left -= bytes;
    return true;
  }

  std::string path_;
  Stream& stream_;
  Budget& budget_;
  std::array<char, kHeadSize> head_;
  std::size_t headSize_ = 0;
  bool headRead_ = false;
  std::size_t headAt_ = 0;
  bool ended_ = false;
  std::optional<std::uint64_t> limit_;
  std::uint64_t read_ = 0;
  Stop stop_ = Stop::none;
};

// A gzip stream unpacked with zlib, which checks each member's CRC and length at its end.
// libarchive's own gzip reader does not, and a .tar.gz damaged where it still unpacks gave
// damaged members without a word.
class GzipStream final : public Stream {
 public:
  explicit GzipStream(Stream& packed) : packed_(packed) {
    ready_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK;
  }
  ~GzipStream() override {
    if (ready_) inflateEnd(&z_);
  }
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  long pull(char* into, std::size_t size) noexcept override {
    if (!ready_) return fail("out of memory");
    if (why_ != nullptr) return -1;
    const auto room = static_cast<uInt>(std::min<std::size_t>(size, kBlock));
    z_.next_out = reinterpret_cast<Bytef*>(into);
    z_.avail_out = room;
    while (z_.avail_out == room) {
      if (z_.avail_in == 0) {
        if (ended_) return inMember_ ? fail("it ends inside its compressed data") : 0;
        const long got = packed_.pull(reinterpret_cast<char*>(in_.get()), kBlock);
        if (got < 0) return fail("reading stopped");
        ended_ = got == 0;
        z_.next_in = in_.get();
        z_.avail_in = static_cast<uInt>(got);
        continue;
      }
      if (!inMember_) {
        // Another member follows only where its magic number begins; what else follows the
        // last is padding.
        if (z_.next_in[0] != 0x1f) {
          ended_ = true;
          z_.avail_in = 0;
          continue;
        }
        inMember_ = true;
      }
      const int status = inflate(&z_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        inMember_ = false;
        inflateReset(&z_);
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        // What came before the damage is handed on first; the damage is told on the next pull.
        why_ = z_.msg != nullptr ? z_.msg : "damaged compressed data";
        break;
      }
    }
    return z_.avail_out < room ? static_cast<long>(room - z_.avail_out) : -1;
  }
  const char* why() const noexcept override { return why_ != nullptr ? why_ : ""; }
  bool failed() const { return why_ != nullptr; }

  // Unpacks what is left, through the last member's check.
  void drain() {
    std::unique_ptr<char[]> scratch(new char[kBlock]);
    while (pull(scratch.get(), kBlock) > 0) {
    }
  }

 private:
  long fail(const char* why) noexcept {
    why_ = why;
    return -1;
  }

  Stream& packed_;
  z_stream z_{};
  bool ready_ = false;
  std::unique_ptr<Bytef[]> in_{new Bytef[kBlock]};
  bool ended_ = false;
  bool inMember_ = false;
  const char* why_ = nullptr;
};

// libarchive's source for an archive: the blocks of the file or member that holds it.
struct ArchiveInput {
  Stream& source;
  std::unique_ptr<char[]> block{new char[kBlock]};

  static la_ssize_t read(archive* reader, void* self, const void** buffer) noexcept {
    auto& input = *static_cast<ArchiveInput*>(self);
    *buffer = input.block.get();
    const long got = input.source.pull(input.block.get(), kBlock);
    if (got >= 0) return got;
    archive_set_error(reader, EIO, "%s", input.source.why());
    return ARCHIVE_FATAL;
  }
};

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

class Walker {
 public:
  Walker(const SourceLimits& limits, Diagnostics& diagnostics,
         const std::function<void(SourceFile&)>& found)
      : limits_(limits), budget_{limits.totalBytes}, diagnostics_(diagnostics), found_(found) {}

  Budget& budget() { return budget_; }
  // Once the collect's limit is reached, nothing more is read.
  bool spent() const { return budget_.spent; }

  void take(Input& input, int depth) {
    const std::string_view head = input.head();
    bool archive = false;
    if (!input.failed()) {
      if (!looksLikeArchive(head)) {
        input.limitTo(limits_.fileBytes);
        found_(input);
        if (input.stop() == Stop::tooLarge && depth > 0) input.drain();
      } else if (depth >= kArchiveDepth) {
        diagnostics_.error(input.path(), 0, "archive nested too deep; not read");
      } else {
        archive = true;
        readArchive(input, depth);
      }
    }
    report(input, depth > 0, archive);
  }

 private:
  void report(const Input& input, bool member, bool archive) {
    switch (input.stop()) {
      case Stop::none:
        break;
      case Stop::tooLarge:
        diagnostics_.error(input.path(), 0,
                           "larger than " + sizeText(limits_.fileBytes) +
                               ", the most one file may hold (--max-file-size); not collected");
        break;
      case Stop::collectLimit:
        break;  // told once, below
      case Stop::unreadable:
        if (!member) {
          diagnostics_.error(input.path(), 0, std::string("cannot read the file: ") + input.why());
        } else {
          diagnostics_.error(input.path(), 0,
                             "damaged archive: " + std::string(input.why()) +
                                 (archive ? "; the rest of it is not read" : "; not collected") +
                                 (input.endsArchive() ? ", nor what follows it" : ""));
        }
        break;
    }
    if (budget_.spent && !spentTold_) {
      spentTold_ = true;
      diagnostics_.error(input.path(), 0,
                         "the collect has read " + sizeText(limits_.totalBytes) +
                             ", the most it may (--max-total-size): this file and those after it "
                             "are not collected");
    }
  }

  void readArchive(Input& input, int depth) {
    std::unique_ptr<archive, ArchiveCloser> owned(archive_read_new());
    archive* reader = owned.get();
    // The compressions that looksLikeArchive tells, gzip unpacked here; no others, so that no
    // outside program is ever started on a hand-in.
    std::optional<GzipStream> unpacked;
    if (input.head().starts_with("\x1f\x8b")) unpacked.emplace(input);
    archive_read_support_filter_bzip2(reader);
    archive_read_support_filter_xz(reader);
    // The zip reader that goes by the members' own headers: it reads a stream start to end and
    // keeps no table of the members, whatever their number.
    archive_read_support_format_zip_streamable(reader);
    archive_read_support_format_tar(reader);
    ArchiveInput source{unpacked ? static_cast<Stream&>(*unpacked) : input};
    // Why libarchive stopped: the unpacking's own reason where it failed.
    const auto stoppedBy = [&] {
      return std::string(unpacked && unpacked->failed() ? unpacked->why() : whyOf(reader));
    };
    if (archive_read_open(reader, &source, nullptr, &ArchiveInput::read, nullptr) != ARCHIVE_OK) {
      if (!input.failed()) {
        diagnostics_.error(input.path(), 0, "damaged or unreadable archive: " + stoppedBy());
      }
      return;
    }
    std::string after;  // the last member found: where damage after it lies
    bool skipping = false;
    while (!spent()) {
      archive_entry* entry = nullptr;
      const int status = archive_read_next_header(reader, &entry);
      if (input.failed()) return;
      if (status == ARCHIVE_EOF) {
        if (unpacked) unpacked->drain();
        if (unpacked && unpacked->failed() && !input.failed()) {
          diagnostics_.error(input.path(), 0,
                             "damaged archive: " + std::string(unpacked->why()) +
                                 "; the members read from it may be damaged too");
        }
        return;
      }
      if (status == ARCHIVE_RETRY) {
        // A damaged header: libarchive looks on for the next one.
        if (!skipping)
          damagedAfter(input.path(), after, whyOf(reader), "read on from the next member");
        skipping = true;
        continue;
      }
      if (status == ARCHIVE_FATAL) {
        damagedAfter(input.path(), after, stoppedBy(), "the rest is not read");
        return;
      }
      skipping = false;
      const char* utf8 = archive_entry_pathname_utf8(entry);
      const char* raw = utf8 != nullptr ? utf8 : archive_entry_pathname(entry);
      after = raw != nullptr ? raw : "";
      const std::string shown = input.path() + "!/" + after;
      if (status == ARCHIVE_FAILED) {
        diagnostics_.error(shown, 0, "damaged archive: " + whyOf(reader) + "; not collected");
        continue;
      }
      if (status == ARCHIVE_WARN) diagnostics_.warning(shown, 0, "archive: " + whyOf(reader));
      if (archive_entry_filetype(entry) != AE_IFREG) continue;
      std::string why;
      const std::optional<std::string> name = memberName(after, why);
      if (!name) {
        if (!why.empty()) diagnostics_.error(shown, 0, why);
        continue;
      }
      MemberStream stream(reader);
      Input member(input.path() + "!/" + *name, stream, budget_);
      take(member, depth + 1);
      if (stream.endsArchive()) return;
    }
  }

  void damagedAfter(const std::string& path, const std::string& after, const std::string& why,
                    const char* then) {
    const std::string where = after.empty() ? "at its start" : "after " + after;
    diagnostics_.error(path, 0, "damaged archive " + where + ": " + why + "; " + then);
  }

  static std::string whyOf(archive* reader) {
    const char* why = archive_error_string(reader);
    return why != nullptr ? why : "unknown";
  }

  const SourceLimits& limits_;
  Budget budget_;
  bool spentTold_ = false;
  Diagnostics& diagnostics_;
  const std::function<void(SourceFile&)>& found_;
};

struct DiskFile {
  std::string path;
  std::uintmax_t size;
};

// The regular files below a folder, through its subfolders but not through links to folders;
// a folder that cannot be read is reported, and the search goes on.
void listFolder(const fs::path& folder, const std::function<bool(const fs::path&)>& leftOut,
                std::vector<DiskFile>& files, Diagnostics& diagnostics) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    if (passedOver(path.filename().string())) continue;
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      listFolder(path, leftOut, files, diagnostics);
    } else if (it->is_regular_file(ignored) && !leftOut(path)) {
      files.push_back({path.string(), it->file_size(ignored)});
    }
  }
  if (error) diagnostics.error(folder.string(), 0, "cannot read the folder: " + error.message());
}

}  // namespace

std::string sizeText(std::uint64_t bytes) {
  struct Unit {
    int shift;
    const char* name;
  };
  for (const Unit unit : {Unit{40, " TiB"}, Unit{30, " GiB"}, Unit{20, " MiB"}, Unit{10, " KiB"}}) {
    const std::uint64_t step = std::uint64_t{1} << unit.shift;
    if (bytes >= step && bytes % step == 0) return std::to_string(bytes / step) + unit.name;
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

void readSources(const std::vector<std::string>& paths, const std::string& database,
                 const SourceLimits& limits, Diagnostics& diagnostics, ProgressBar& progress,
                 const std::function<void(SourceFile&)>& found) {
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
  std::vector<DiskFile> files;
  for (const std::string& path : paths) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
      std::vector<DiskFile> inFolder;
      listFolder(path, isCourseRecord, inFolder, diagnostics);
      std::sort(inFolder.begin(), inFolder.end(),
                [](const DiskFile& a, const DiskFile& b) { return a.path < b.path; });
      files.insert(files.end(), inFolder.begin(), inFolder.end());
    } else if (fs::is_regular_file(status)) {
      files.push_back({path, fs::file_size(path, error)});
    } else if (fs::exists(status)) {
      diagnostics.error(path, 0, "not a regular file or folder");
    } else if (error && error != std::errc::no_such_file_or_directory) {
      diagnostics.error(path, 0, "cannot read it: " + error.message());
    } else {
      diagnostics.error(path, 0, "no such file or folder");
    }
  }

  std::uintmax_t total = 0;
  for (const DiskFile& file : files) total += file.size;
  progress.start("collecting", total);
  std::uintmax_t done = 0;
  Walker walker(limits, diagnostics, found);
  for (const DiskFile& file : files) {
    if (walker.spent()) break;
    std::string why;
    std::optional<InputFile> opened = openInputFile(file.path, why);
    if (!opened) {
      diagnostics.error(file.path, 0, "cannot read the file: " + why);
    } else {
      DiskStream stream(*opened);
      Input input(file.path, stream, walker.budget());
      walker.take(input, 0);
    }
    done += file.size;
    progress.update(done);
  }
}

}  // namespace labdesk::course
