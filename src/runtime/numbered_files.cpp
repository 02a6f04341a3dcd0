// The table of numbered sequential files: buffered prints committed on close, line input.
#include "runtime/numbered_files.h"

#include <cerrno>
#include <vector>

#include "runtime/codec.h"
#include "runtime/failure.h"
#include "runtime/text.h"

namespace labdesk {

namespace {

// Open raises failure 52 for a number outside this range, before any other check.
constexpr int kLowestFileNumber = 1;
constexpr int kHighestFileNumber = 511;
// Width of one print zone for PrintEnd::nextZone: at column 5 the print adds 9 blanks, at column
// 14 it adds 14.
constexpr std::size_t kPrintZoneWidth = 14;
// Room kept after a printed text for the line end and the closing lines that follow it.
constexpr std::size_t kRoomAfterText = 256;
// The CR LF a print may add; reserveFor demands at least this much room beyond the text.
constexpr std::size_t kLineEndBytes = 2;
// The characters of a shared text encoded at a time: few enough to stay in the cache.
constexpr std::size_t kEncodedRun = std::size_t{1} << 15;

// Output and append both count as writing, so two input opens of one path may coexist but any
// pairing involving a writer is refused.
bool writes(FileMode mode) {
  return mode != FileMode::input;
}

// Where the last CR or LF of the text lies, or npos. A response of megabytes may have none: it
// is looked through many characters at a time.
template <class Char>
std::size_t findLastLineEnd(std::basic_string_view<Char> text) {
  // The text is scanned backwards 32 characters at a time; the first block holding a CR or LF
  // stops the scan and the walk below finds the exact spot. Example: size 100 with a line end at
  // index 40 breaks with end 68, then walks to 41 and returns 40.
  constexpr std::size_t kRun = 32;
  std::size_t end = text.size();
  for (; end >= kRun; end -= kRun) {
    bool any = false;
    for (std::size_t k = end - kRun; k < end; ++k)
      any |= text[k] == Char('\r') || text[k] == Char('\n');
    if (any) break;
  }
  while (end > 0 && text[end - 1] != Char('\r') && text[end - 1] != Char('\n')) --end;
  // When `end` reaches 0 no line end exists; otherwise `end` is one past the line end.
  return end == 0 ? std::basic_string_view<Char>::npos : end - 1;
}

}  // namespace

// The host's blockMayRemain is carried into every raised Failure, so a handler can tell that a
// failed block may still be in its files.
void FileTable::raiseForErrno(int error, bool readingExistingFile) const {
  throw Failure(failureNumberForErrno(error, readingExistingFile), host_.blockMayRemain());
}

// Starts as an empty text item, then takes numberItem's result in its place.
PrintItem PrintItem::number(double value) {
  PrintItem item(std::u16string_view{});
  item.item_ = numberItem(value);
  return item;
}

// Anything printed to a number still open at destruction is dropped, never committed.
FileTable::~FileTable() {
  discardAll();
}

FileTable::OpenFile& FileTable::openFile(int number) {
  const auto found = files_.find(number);
  if (found == files_.end()) throw Failure(failure::kBadFileNumber);
  return found->second;
}

const FileTable::OpenFile& FileTable::openFile(int number) const {
  const auto found = files_.find(number);
  if (found == files_.end()) throw Failure(failure::kBadFileNumber);
  return found->second;
}

// The file enters the table only after its host operation succeeds, so a failed open leaves the
// number free.
void FileTable::open(int number, std::u16string_view path, FileMode mode) {
  if (number < kLowestFileNumber || number > kHighestFileNumber) {
    throw Failure(failure::kBadFileNumber);
  }
  if (files_.contains(number)) throw Failure(failure::kFileAlreadyOpen);
  // One file written under two numbers would have one commit overwrite or split the other's.
  for (const auto& [otherNumber, other] : files_) {
    if (other.path == path && (writes(mode) || writes(other.mode))) {
      throw Failure(failure::kFileAlreadyOpen);
    }
  }

  OpenFile file;
  file.path = path;
  file.mode = mode;
  switch (mode) {
    case FileMode::input:
      // Reading an existing file: ENOENT maps to 53 here, not 76.
      if (const int error = host_.readWhole(path, file.content); error != 0) {
        raiseForErrno(error, true);
      }
      break;
    case FileMode::append:
      if (const int error = host_.ensureFile(path); error != 0) raiseForErrno(error);
      break;
    case FileMode::output:
      // Output only checks now; the file is left untouched until close replaces it.
      if (const int error = host_.checkReplaceable(path); error != 0) raiseForErrno(error);
      break;
  }
  files_.emplace(number, std::move(file));
}

void FileTable::print(int number, std::initializer_list<PrintItem> items, PrintEnd end) {
  OpenFile& file = openFile(number);
  if (!writes(file.mode)) throw Failure(failure::kBadFileMode);

  // One item, as a response is, is encoded where it lies; several are joined first, so that a
  // surrogate pair split between two is still written as one character.
  if (items.size() == 1 && items.begin()->shared() != nullptr) {
    // A single shared text is encoded run by run from where it lies, never copied into one string.
    addSharedText(file, *items.begin()->shared());
  } else if (items.size() == 1) {
    addText(file, items.begin()->text());
  } else {
    std::u16string joined;
    for (const PrintItem& item : items) {
      if (item.shared() != nullptr) {
        joined += item.shared()->str();
      } else {
        joined += item.text();
      }
    }
    addText(file, joined);
  }
  if (end == PrintEnd::lineEnd) {
    file.pending += "\r\n";
    file.column = 0;
  } else {
    // The blanks bring the column to the next multiple of 14, so the column remains counted since
    // the last line end.
    const std::size_t blanks = kPrintZoneWidth - file.column % kPrintZoneWidth;
    file.pending.append(blanks, ' ');
    file.column += blanks;
  }
}

void FileTable::addText(OpenFile& file, std::u16string_view text) {
  const std::size_t lastLineEnd = findLastLineEnd(text);
  // Only characters after the last line end add to the column; low surrogates are skipped so a
  // pair counts as one.
  if (lastLineEnd != std::u16string_view::npos) file.column = 0;
  const std::size_t lastLineStart = lastLineEnd == std::u16string_view::npos ? 0 : lastLineEnd + 1;
  for (const char16_t c : text.substr(lastLineStart)) {
    if (!isLowSurrogate(c)) ++file.column;
  }
  // Reserving per character is a minimum: a character written as "&#N;" takes several bytes.
  reserveFor(file, text.size());
  appendWindows1252(file.pending, text);
}

void FileTable::addText(OpenFile& file, std::string_view narrowText) {
  const std::size_t lastLineEnd = findLastLineEnd(narrowText);
  if (lastLineEnd != std::string_view::npos) file.column = 0;
  // Narrow characters are one byte each, so the column gain is simply the length after the last
  // line end.
  file.column += narrowText.size() - (lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1);
  reserveFor(file, narrowText.size());
  appendWindows1252(file.pending, narrowText);
}

void FileTable::addSharedText(OpenFile& file, const SharedText& text) {
  reserveFor(file, text.size());
  // A run at a time, as the text keeps it; a surrogate pair split between two runs is encoded as
  // one character.
  SharedText::Reader reader(text);
  // A high surrogate ending one wide run is held here until the next run shows whether its low
  // half follows.
  char16_t highHalf = 0;
  std::string_view narrow;
  std::u16string_view wide;
  // The comma operator fetches the next runs, then the loop ends once both come back empty.
  while (reader.nextAsKept(kEncodedRun, narrow, wide), !narrow.empty() || !wide.empty()) {
    if (highHalf != 0) {
      const bool paired = !wide.empty() && isLowSurrogate(wide.front());
      // An unpaired high half is encoded alone, as a one-character text.
      const char16_t pair[] = {highHalf, paired ? wide.front() : u'\0'};
      addText(file, std::u16string_view(pair, paired ? 2 : 1));
      if (paired) wide.remove_prefix(1);
      highHalf = 0;
    }
    // A narrow run holds only characters below U+0100, so it cannot end in a surrogate.
    if (!narrow.empty()) {
      addText(file, narrow);
      continue;
    }
    if (!wide.empty() && isHighSurrogate(wide.back())) {
      highHalf = wide.back();
      wide.remove_suffix(1);
    }
    addText(file, wide);
  }
  // A high half left at the very end of the text is written alone.
  if (highHalf != 0) addText(file, std::u16string_view(&highHalf, 1));
}

void FileTable::reserveFor(OpenFile& file, std::size_t characters) {
  // Room for the text, its line end and a closing line or two, so that a response of megabytes
  // is not moved again when they follow it (each character is at least one byte).
  if (file.pending.capacity() - file.pending.size() < characters + kLineEndBytes) {
    file.pending.reserve(file.pending.size() + characters + kRoomAfterText);
  }
}

std::u16string FileTable::lineInput(int number) {
  return decodeWindows1252(lineInputBytes(number));
}

std::string_view FileTable::lineInputBytes(int number) {
  OpenFile& file = openFile(number);
  if (file.mode != FileMode::input) throw Failure(failure::kBadFileMode);
  // An empty file raises 62 at the first read; a file ending in CR has no empty last line.
  if (file.readPosition >= file.content.size()) throw Failure(failure::kInputPastEnd);

  const std::size_t start = file.readPosition;
  std::size_t end = file.content.find('\r', start);
  if (end == std::string::npos) end = file.content.size();
  file.readPosition = end;
  // The line ends before the CR; the position moves past it and past one LF directly after it.
  // Example: "a\r\nb" gives "a" then "b", and a third call raises 62.
  if (file.readPosition < file.content.size()) ++file.readPosition;  // the CR
  if (end < file.content.size() && file.readPosition < file.content.size() &&
      file.content[file.readPosition] == '\n') {
    ++file.readPosition;
  }
  return std::string_view(file.content).substr(start, end - start);
}

void FileTable::inputLines(std::u16string_view path,
                           const std::function<void(std::string_view line)>& take) const {
  // A line that runs on from one piece into the next is gathered here; most lie in one piece.
  std::string runOn;
  // Set when a piece ends in CR, so an LF opening the next piece is skipped as part of that line
  // end.
  bool afterCarriageReturn = false;
  const int error = host_.readInPieces(path, [&](std::string_view piece) {
    std::size_t at = 0;
    if (afterCarriageReturn && piece.front() == '\n') at = 1;
    afterCarriageReturn = false;
    while (at < piece.size()) {
      const std::size_t end = piece.find('\r', at);
      if (end == std::string_view::npos) {
        runOn.append(piece.substr(at));
        break;
      }
      // A line lying whole in one piece is handed as a view into the piece; only a line split
      // across pieces is gathered in runOn.
      if (runOn.empty()) {
        take(piece.substr(at, end - at));
      } else {
        runOn.append(piece.substr(at, end - at));
        take(runOn);
        runOn.clear();
      }
      at = end + 1;
      if (at == piece.size()) {
        afterCarriageReturn = true;
      } else if (piece[at] == '\n') {
        ++at;
      }
    }
  });
  // Lines already handed to `take` stay handed; a read failure raises before the partial last line
  // is given.
  if (error != 0) raiseForErrno(error, true);
  // The last line needs no CR.
  if (!runOn.empty()) take(runOn);
}

bool FileTable::atEnd(int number) const {
  const OpenFile& file = openFile(number);
  if (file.mode != FileMode::input) throw Failure(failure::kBadFileMode);
  return file.readPosition >= file.content.size();
}

bool FileTable::isOpen(int number) const {
  return files_.contains(number);
}

// An append with nothing printed writes nothing; output always replaces, so a number closed with
// no prints leaves its file empty.
int FileTable::commit(OpenFile& file) {
  switch (file.mode) {
    case FileMode::input:
      return 0;
    case FileMode::append: {
      if (file.pending.empty()) return 0;
      const BlockPart part{file.path, file.pending};
      return host_.appendTogether(std::span(&part, 1));
    }
    case FileMode::output:
      return host_.replaceWhole(file.path, file.pending);
  }
  return 0;
}

void FileTable::close(int number) {
  const auto found = files_.find(number);
  if (found == files_.end()) return;
  // The entry is taken out before the commit, so a failing commit still leaves the number closed.
  OpenFile file = std::move(found->second);
  files_.erase(found);
  if (const int error = commit(file); error != 0) raiseForErrno(error);
}

void FileTable::closeTogether(std::initializer_list<int> numbers) {
  std::vector<OpenFile> closing;
  for (const int number : numbers) {
    const auto found = files_.find(number);
    if (found == files_.end()) continue;
    closing.push_back(std::move(found->second));
    files_.erase(found);
  }
  commitTogether(std::move(closing));
}

void FileTable::closeAllTogether() {
  std::vector<OpenFile> closing;
  for (auto& [number, file] : files_) closing.push_back(std::move(file));
  files_.clear();
  commitTogether(std::move(closing));
}

void FileTable::commitTogether(std::vector<OpenFile> closing) {
  std::vector<BlockPart> parts;
  for (const OpenFile& file : closing) {
    // The files were already taken out of the table, so on this failure every listed number stays
    // closed and its printed bytes are dropped.
    if (file.mode == FileMode::output) throw Failure(failure::kBadFileMode);
    if (file.mode == FileMode::append) parts.push_back({file.path, file.pending});
  }
  // Input files add no part; the host receives only the append parts, which may be an empty list.
  if (const int error = host_.appendTogether(parts); error != 0) raiseForErrno(error);
}

void FileTable::closeAll() {
  std::map<int, OpenFile> closing;
  // Swapping first empties the table at once, so every number is closed even though a commit
  // fails.
  closing.swap(files_);
  int firstError = 0;
  for (auto& [number, file] : closing) {
    const int error = commit(file);
    // Only the first nonzero error is kept; later commits still run.
    if (firstError == 0) firstError = error;
  }
  if (firstError != 0) raiseForErrno(firstError);
}

void FileTable::discardAll() {
  files_.clear();
}

int failureNumberForErrno(int error, bool readingExistingFile) {
  switch (error) {
    case ENOENT:
      return readingExistingFile ? failure::kFileNotFound : failure::kPathNotFound;
    case ENOTDIR:
      return failure::kPathNotFound;
    case EACCES:
    case EPERM:
      return failure::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return failure::kDiskFull;
    case EIO:
      return failure::kDeviceIo;
    case EROFS:
    case EISDIR:
    // EROFS, EISDIR and any unlisted errno, such as the EINVAL of kNotARegularFile, all become 75.
    default:
      return failure::kPathFileAccess;
  }
}

}  // namespace labdesk
