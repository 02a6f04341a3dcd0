// Finding, reading and choosing bank files, and the order of an assignment's question lines.
#include "formats/bank_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "formats/bank_lines.h"
#include "runtime/base_folders.h"
#include "runtime/failure.h"
#include "runtime/input_files.h"
#include "runtime/text.h"
#include "text/unit_search.h"

namespace labdesk {

// The bytes of data/assignments/001.txt, carried in the program (made at build time).
extern const std::string_view kBuiltInBankFile;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxLines = kBankLastEntry;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Large enough that the reads cost little beside the scan, small enough to stay in the cache
// between a read and the scan of its bytes.
constexpr std::size_t kScanBuffer = 256 << 10;

// The base directory rules ignore relative paths.
bool isAbsolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

// The assignment's heading as the bytes of a line that isHeadingOf takes for it. Lines of valid
// UTF-8 decode to texts that begin with the heading exactly when their bytes begin with its UTF-8
// form, as the heading ends in a whole character (the period).
struct HeadingBytes {
  explicit HeadingBytes(std::u16string_view assignmentNumber) {
    const std::u16string heading = std::u16string(assignmentNumber) + u".";
    // isHeadingOf compares a line's first four characters: a longer heading is never found, and
    // a shorter one only as the whole line.
    possible = heading.size() <= 4;
    wholeLine = heading.size() < 4;
    // A line of valid UTF-8 holds no lone surrogate.
    for (std::size_t i = 0; i < heading.size();) {
      const char32_t code = nextCodePoint(heading, i);
      if (code >= 0xD800 && code <= 0xDFFF) possible = false;
    }
    bytes = toUtf8(heading);
  }
  std::string bytes;
  bool wholeLine = false;
  bool possible = true;
};

// How many bytes at the end of data[0, size) begin a UTF-8 sequence that the end cuts off: they
// are read again with the bytes that follow them.
std::size_t cutOffSequence(const char* data, std::size_t size) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
    const auto byte = static_cast<unsigned char>(data[size - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// The scan of one file's bytes, handed over as they are read. It finds what parseBankFile would
// (lines counted as splitBankLines counts them, the first byte that is not UTF-8) and looks for
// the heading at each line's start, a line's bytes arriving in as many pieces as the reads cut
// them into.
class BankScanner {
 public:
  explicit BankScanner(const HeadingBytes& heading)
      : heading_(heading), pattern_(heading.bytes + (heading.wholeLine ? "\r" : "")) {}

  // Scans data[0, size), `atEnd` when no bytes follow. Returns how many bytes it took; the rest
  // (at most three: a character the end cuts off) come again at the start of the next call.
  std::size_t take(const char* data, std::size_t size, bool atEnd) {
    std::size_t at = 0;
    if (!started_) {
      if (size < kByteOrderMark.size() && !atEnd) return 0;
      started_ = true;
      if (std::string_view(data, size).starts_with(kByteOrderMark)) at = kByteOrderMark.size();
    }
    const std::size_t end = atEnd ? size : size - cutOffSequence(data, size);
    // A sequence that a line end breaks is broken at its first byte, whether the line is read
    // alone or with the lines after it: the bytes are checked in one piece.
    std::size_t bad = std::string_view::npos;
    if (badLine_ == 0) {
      bad = firstInvalidUtf8Byte(std::string_view(data + at, end - at));
      if (bad != std::string_view::npos) bad += at;
    }
    while (at < end) {
      if (!inLine_) {
        if (lines_ == kMaxLines) {
          tooManyLines_ = true;
          return end;
        }
        ++lines_;
        inLine_ = true;
        lineBytes_ = 0;
        matched_ = 0;
        matching_ = heading_.possible && !holdsHeading_;
      }
      const void* newline = std::memchr(data + at, '\n', end - at);
      const std::size_t stop =
          newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - data)
                             : end;
      if (bad >= at && bad < stop) {
        badLine_ = lines_;
        badColumn_ = lineBytes_ + (bad - at) + 1;
      }
      follow(data + at, stop - at);
      if (newline == nullptr) break;
      endLine(true);
      at = stop + 1;
    }
    if (atEnd && inLine_) endLine(false);
    return end;
  }

  // Nothing after can change what the scan found: the file has more lines than a bank holds.
  bool finished() const { return tooManyLines_; }

  BankFileScan result() const {
    if (tooManyLines_) return {tooManyBankLines(), false};
    if (badLine_ != 0) return {notUtf8BankLine(badLine_, badColumn_), false};
    return {std::nullopt, holdsHeading_};
  }

 private:
  // The next bytes of the line.
  void follow(const char* bytes, std::size_t size) {
    if (matching_ && matched_ < pattern_.size()) {
      const std::size_t compared = std::min(size, pattern_.size() - matched_);
      matching_ = std::memcmp(bytes, pattern_.data() + matched_, compared) == 0;
      matched_ += compared;
    }
    lineBytes_ += size;
  }

  // The line ends, at a line feed or at the end of the file. A CR goes with the line feed after
  // it, so that a line that is the heading alone may end in CR LF.
  void endLine(bool atLineFeed) {
    const std::size_t heading = heading_.bytes.size();
    const bool found =
        matching_ &&
        (!heading_.wholeLine ? lineBytes_ >= heading
                             : lineBytes_ == heading || (atLineFeed && lineBytes_ == heading + 1));
    holdsHeading_ = holdsHeading_ || found;
    inLine_ = false;
  }

  const HeadingBytes& heading_;
  std::string pattern_;  // the heading, and for a whole-line heading the CR that may follow it
  bool started_ = false;
  std::size_t lines_ = 0;
  bool inLine_ = false;
  std::size_t lineBytes_ = 0;
  bool matching_ = false;  // the line's bytes so far are the pattern's
  std::size_t matched_ = 0;
  bool holdsHeading_ = false;
  bool tooManyLines_ = false;
  std::size_t badLine_ = 0;  // the line of the first byte that is not UTF-8; 0: none yet
  std::size_t badColumn_ = 0;
};

// The bytes `read` gives (as read(2) does: how many, 0 at the end, -1 on an error), scanned
// through `buffer`.
template <typename Read>
BankFileScan scanThrough(Read&& read, const HeadingBytes& heading, std::vector<char>& buffer) {
  BankScanner scanner(heading);
  std::size_t kept = 0;
  for (;;) {
    const long got = read(buffer.data() + kept, buffer.size() - kept);
    if (got < 0) return {BankFileProblem{0, "it cannot be read to its end"}, false};
    const std::size_t filled = kept + static_cast<std::size_t>(got);
    const std::size_t taken = scanner.take(buffer.data(), filled, got == 0);
    if (got == 0 || scanner.finished()) return scanner.result();
    kept = filled - taken;
    std::memmove(buffer.data(), buffer.data() + taken, kept);
  }
}

BankFileProblem unopened(const std::string& why) {
  return {0, "it cannot be read: " + why};
}

BankFileScan scanOpenFile(InputFile& file, const HeadingBytes& heading, std::vector<char>& buffer) {
  return scanThrough([&](char* into, std::size_t size) { return file.read(into, size); }, heading,
                     buffer);
}

// The file's bytes from where it is read, no further than a bank can reach: a huge file is
// refused without reading it all.
BankFileReading readOpenFile(InputFile& file) {
  std::string bytes;
  std::size_t lineFeeds = 0;
  char block[1 << 16];
  while (lineFeeds <= kMaxLines) {
    const long got = file.read(block, sizeof block);
    if (got < 0) return {{}, BankFileProblem{0, "it cannot be read to its end"}};
    if (got == 0) break;
    const std::string_view read(block, static_cast<std::size_t>(got));
    lineFeeds += static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
    bytes += read;
  }
  return parseBankFile(bytes);
}

}  // namespace

std::vector<std::u16string> questionLinesOf(const std::vector<std::u16string>& bank,
                                            std::u16string_view assignmentNumber) {
  std::vector<std::u16string> questions;
  auto line = std::find_if(bank.begin(), bank.end(), [&](const std::u16string& candidate) {
    return isHeadingOf(candidate, assignmentNumber);
  });
  if (line == bank.end()) return questions;
  std::u16string stop;
  try {
    stop = stopNumberOf(assignmentNumber);
  } catch (const Failure&) {
    return questions;
  }
  for (++line; line != bank.end(); ++line) {
    if (line->empty()) continue;
    if (isStopLine(*line, stop)) break;
    // The next-question command runs a routine line longer than the marker instead of
    // showing it, so no response ever answers it.
    if (line->size() > kRoutineMarker.size() && isRoutineLine(*line)) continue;
    questions.push_back(*line);
  }
  return questions;
}

std::vector<fs::path> assignmentFolders() {
  std::vector<fs::path> folders;
  const auto add = [&folders](const std::string& base) {
    fs::path folder = fs::path(base) / "labdesk" / "assignments";
    folder = folder.lexically_normal();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  };

  add(baseFolder("XDG_DATA_HOME", ".local/share"));

  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string_view dirs =
      dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    if (isAbsolute(dir)) add(std::string(dir));
    dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
  }
  return folders;
}

std::vector<fs::path> bankFilesIn(const std::vector<fs::path>& folders) {
  std::vector<fs::path> files;
  for (const fs::path& folder : folders) {
    std::vector<std::pair<std::string, fs::path>> found;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      const std::string& path = entry->path().native();
      const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
      // Hidden files are an editor's or a package manager's, not the instructor's. (With no
      // leading period, a name's extension is .txt exactly when the name ends in it.)
      if (name.empty() || name.front() == '.' || !name.ends_with(".txt")) continue;
      std::error_code typeError;
      if (!entry->is_regular_file(typeError)) continue;
      found.emplace_back(name, entry->path());
    }
    // By name, each name taken out of its path once.
    std::sort(found.begin(), found.end());
    for (auto& named : found) files.push_back(std::move(named.second));
  }
  return files;
}

namespace {

bool isControlByte(unsigned char byte) {
  return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

// The first byte from `at` on that is no printable ASCII character (0x20 to 0x7E): a line end, a
// tab, a control character or a byte beyond ASCII. One more than such a byte is, as a signed byte,
// below 0x21, which two instructions ask of sixteen bytes.
const char* nextUnprintable(const char* at, const char* end) {
  return firstWhere<SixteenBytes>(
      at, end,
      [](SixteenBytes bytes) { return reinterpret_cast<SixteenSignedBytes>(bytes + 1) < 0x21; },
      [](char c) { return static_cast<unsigned char>(c - 0x20) >= 0x5F; });
}

}  // namespace

BankLineCursor::BankLineCursor(std::string_view bytes)
    : at_(bytes.data()), end_(bytes.data() + bytes.size()) {
  if (bytes.starts_with(kByteOrderMark)) at_ += kByteOrderMark.size();
}

std::optional<std::string_view> BankLineCursor::next() {
  if (at_ == end_) return std::nullopt;
  const char* const start = at_;
  const char* lineEnd = end_;
  const char* beyond = nullptr;
  control_ = false;
  for (const char* at = nextUnprintable(start, end_); at != end_;
       at = nextUnprintable(at + 1, end_)) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte == '\n') {
      lineEnd = at;
      break;
    }
    if (byte >= 0x80) {
      // A line beyond ASCII may be all such bytes, as a Greek one is: its end is looked for at
      // once, and its rest read through for control characters.
      beyond = at;
      const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end_ - at));
      lineEnd = found == nullptr ? end_ : static_cast<const char*>(found);
      break;
    }
    if (byte != '\t' && !(byte == '\r' && at + 1 != end_ && at[1] == '\n')) control_ = true;
  }
  at_ = lineEnd == end_ ? end_ : lineEnd + 1;
  if (lineEnd != end_ && lineEnd != start && lineEnd[-1] == '\r') --lineEnd;
  if (beyond != nullptr) {
    control_ = control_ || std::any_of(beyond, lineEnd, [](char byte) {
                 return isControlByte(static_cast<unsigned char>(byte));
               });
  }
  const std::string_view line(start, static_cast<std::size_t>(lineEnd - start));
  firstBeyondAscii_ = beyond == nullptr ? line.size() : static_cast<std::size_t>(beyond - start);
  return line;
}

std::vector<std::string_view> splitBankLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  BankLineCursor cursor(bytes);
  while (const std::optional<std::string_view> line = cursor.next()) lines.push_back(*line);
  return lines;
}

BankFileProblem tooManyBankLines() {
  return {kMaxLines + 1, "the file has more than " + std::to_string(kMaxLines) +
                             " lines, the most a question bank holds"};
}

BankFileProblem notUtf8BankLine(std::size_t line, std::size_t column) {
  return {line, "byte " + std::to_string(column) + " is not valid UTF-8"};
}

std::optional<std::u16string> decodeBankLine(std::string_view bytes, std::size_t* badColumn) {
  std::u16string line;
  const std::size_t bad = appendFromUtf8(line, bytes);
  if (bad != std::string_view::npos) {
    if (badColumn != nullptr) *badColumn = bad + 1;
    return std::nullopt;
  }
  return line;
}

BankFileReading parseBankFile(std::string_view bytes) {
  BankFileReading reading;
  const std::vector<std::string_view> lines = splitBankLines(bytes);
  if (lines.size() > kMaxLines) {
    reading.problem = tooManyBankLines();
    return reading;
  }
  reading.lines.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t column = 0;
    std::optional<std::u16string> line = decodeBankLine(lines[i], &column);
    if (!line) {
      reading.lines.clear();
      reading.problem = notUtf8BankLine(i + 1, column);
      return reading;
    }
    reading.lines.push_back(std::move(*line));
  }
  return reading;
}

BankFileReading readBankFile(const fs::path& file) {
  std::string why;
  std::optional<InputFile> open = openInputFile(file.string(), why);
  if (!open) return {{}, unopened(why)};
  return readOpenFile(*open);
}

BankFileScan scanBankFile(const fs::path& file, std::u16string_view assignmentNumber) {
  std::string why;
  std::optional<InputFile> open = openInputFile(file.string(), why);
  if (!open) return {unopened(why), false};
  std::vector<char> buffer(kScanBuffer);
  return scanOpenFile(*open, HeadingBytes(assignmentNumber), buffer);
}

BankFileScan scanBankBytes(std::string_view bytes, std::u16string_view assignmentNumber,
                           std::size_t bufferSize) {
  std::vector<char> buffer(std::max<std::size_t>(bufferSize, 4));
  const auto read = [&](char* into, std::size_t size) {
    const std::size_t given = std::min(size, bytes.size());
    std::memcpy(into, bytes.data(), given);
    bytes.remove_prefix(given);
    return static_cast<long>(given);
  };
  return scanThrough(read, HeadingBytes(assignmentNumber), buffer);
}

std::u16string bankFileMessage(const fs::path& file, const BankFileProblem& problem) {
  std::string text = "The assignment file " + file.string();
  if (problem.line != 0) text += ", line " + std::to_string(problem.line) + ",";
  text += " cannot be used: " + problem.what +
          ". labdesk goes on without it; please tell your instructor.";
  return fromUtf8(text);
}

std::vector<std::u16string> storedQuestionBank() {
  // A test runs labdesk-course check on the file, so it always reads cleanly.
  return parseBankFile(kBuiltInBankFile).lines;
}

BankChoice chooseBank(const std::vector<fs::path>& files, std::u16string_view assignmentNumber) {
  BankChoice choice;
  const HeadingBytes heading(assignmentNumber);
  std::vector<char> buffer(kScanBuffer);
  for (const fs::path& file : files) {
    std::string why;
    std::optional<InputFile> open = openInputFile(file.string(), why);
    if (!open) {
      choice.refused.emplace_back(file, unopened(why));
      continue;
    }
    const BankFileScan scan = scanOpenFile(*open, heading, buffer);
    if (scan.problem) {
      choice.refused.emplace_back(file, *scan.problem);
      continue;
    }
    if (!scan.holdsHeading) continue;
    // Decoded from its start again, as it is now: the run gets what the decoding finds, should
    // the file have changed since the scan.
    BankFileReading reading =
        ::lseek(open->fd(), 0, SEEK_SET) == 0
            ? readOpenFile(*open)
            : BankFileReading{{}, BankFileProblem{0, "it cannot be read to its end"}};
    if (reading.problem) {
      choice.refused.emplace_back(file, std::move(*reading.problem));
      continue;
    }
    const bool holdsHeading = std::any_of(
        reading.lines.begin(), reading.lines.end(),
        [&](const std::u16string& line) { return isHeadingOf(line, assignmentNumber); });
    if (holdsHeading) {
      choice.lines = std::move(reading.lines);
      choice.file = file;
      return choice;
    }
  }
  choice.lines = storedQuestionBank();
  return choice;
}

QuestionOrder::QuestionOrder(std::vector<fs::path> folders) : files_(bankFilesIn(folders)) {}

std::optional<int> QuestionOrder::position(std::u16string_view assignmentNumber,
                                           std::u16string_view questionLine) {
  const std::u16string assignment = paddedAssignmentNumber(assignmentNumber);
  auto known = questionLines_.find(assignment);
  if (known == questionLines_.end()) {
    known =
        questionLines_
            .emplace(assignment, questionLinesOf(chooseBank(files_, assignment).lines, assignment))
            .first;
  }
  const std::vector<std::u16string>& questions = known->second;
  const auto found = std::find(questions.begin(), questions.end(), questionLine);
  if (found == questions.end()) return std::nullopt;
  return static_cast<int>(found - questions.begin()) + 1;
}

}  // namespace labdesk
