// Reading a record file back: the blocks are recognised by the fixed texts the writers put in
// them, so a block torn off or damaged on the way is found and reported, never guessed at.
#include "course/record_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>

#include "formats/record_layout.h"
#include "runtime/codec.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

using View = std::string_view;

using record::kAssignmentLabel;
using record::kClosingLine;
using record::kDateLabel;
using record::kInitialsLabel;
using record::kMarkerKeyword;
using record::kNameLabel;
using record::kNotesPrefix;
using record::kResponseLabel;
using record::kSeparatorLine;
using record::kTimeIndent;
using record::kZoneClosingWidth;
constexpr std::size_t kDateLength = record::kDateShape.size();
constexpr std::size_t kTimeLength = record::kTimeShape.size();

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string lowerAscii(View text) {
  std::string lowered(text);
  for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lowered;
}

// Digits where the pattern has '9', the pattern's own character elsewhere.
bool matches(View text, View pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == '9' ? !isDigit(text[i]) : text[i] != pattern[i]) return false;
  }
  return true;
}
bool isDate(View text) {
  return matches(text, record::kDateShape);
}
bool isTime(View text) {
  return matches(text, record::kTimeShape);
}

bool isTimeLine(View line) {
  return line.size() == kTimeIndent.size() + kTimeLength && line.starts_with(kTimeIndent.bytes()) &&
         isTime(line.substr(kTimeIndent.size()));
}
bool isNoteDateLine(View line) {
  return line.size() == kTimeIndent.size() + kDateLength + kTimeLength &&
         line.starts_with(kTimeIndent.bytes()) &&
         isDate(line.substr(kTimeIndent.size(), kDateLength)) &&
         isTime(line.substr(kTimeIndent.size() + kDateLength));
}
bool isZoneClosing(View line) {
  if (line.size() < kZoneClosingWidth || !line.starts_with(kClosingLine.bytes())) return false;
  const View blanks = line.substr(kClosingLine.size(), kZoneClosingWidth - kClosingLine.size());
  return std::all_of(blanks.begin(), blanks.end(), [](char c) { return c == ' '; });
}
bool isBlank(View line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
}

// Each byte's character in UTF-8, from the codec's own mapping.
const std::array<std::string, 256>& utf8OfBytes() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> utf8;
    for (int byte = 0; byte < 256; ++byte) {
      const char16_t c = charFromByte(static_cast<unsigned char>(byte));
      utf8[static_cast<std::size_t>(byte)] = toUtf8(std::u16string_view(&c, 1));
    }
    return utf8;
  }();
  return table;
}

// Bytes without references in UTF-8, each line end (CR LF, or a CR alone) as one LF; most of
// the bytes are ASCII.
void appendPlain(std::string& out, View bytes) {
  const std::array<std::string, 256>& utf8 = utf8OfBytes();
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x80) {
      out.append(bytes, start, i - start);
      out += utf8[byte];
      start = i + 1;
    } else if (byte == '\r') {
      out.append(bytes, start, i - start);
      out += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  out.append(bytes, start, bytes.size() - start);
}

// Where a run of "&#N;" references starting at `from` ends, or `from` when none starts there.
std::size_t endOfReferences(View bytes, std::size_t from) {
  std::size_t end = from;
  while (bytes.substr(end, 2) == "&#") {
    std::size_t i = end + 2;
    while (i < bytes.size() && i - end - 2 < 8 && isDigit(bytes[i])) ++i;
    if (i == end + 2 || i >= bytes.size() || bytes[i] != ';') break;
    end = i + 1;
  }
  return end;
}

// A text of the file in UTF-8. The references go through the codec, the rest byte by byte.
std::string expandedWithNul(View bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t done = 0;
  for (std::size_t at = bytes.find("&#"); at != View::npos; at = bytes.find("&#", at + 1)) {
    const std::size_t end = endOfReferences(bytes, at);
    if (end == at) continue;
    appendPlain(out, bytes.substr(done, at - done));
    out += toUtf8(expandCharacterReferences(decodeWindows1252(bytes.substr(at, end - at))));
    done = end;
    at = end - 1;
  }
  appendPlain(out, bytes.substr(done));
  return out;
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The same with each NUL (a byte 0, or "&#0;") as U+FFFD: nothing a student types holds one, a
// damaged file may, and a text with one cannot be stored whole in every course record.
std::string expanded(View bytes, std::size_t& nuls) {
  std::string out = expandedWithNul(bytes);
  for (std::size_t at = out.find('\0'); at != std::string::npos; at = out.find('\0', at)) {
    out.replace(at, 1, kReplacementCharacter);
    ++nuls;
  }
  return out;
}

// The file's lines, read from the source only as far ahead as the reader looks and let go once
// it has passed them, so that memory holds the block being read, never the file. A line ends at
// CR LF, at a CR or at an LF; its bytes stay where they are in the buffer, so that the lines of a
// typed text stand one after another with their line ends between, as in the file.
class LineWindow {
 public:
  // Room for the lines of a few kilobytes, what most record files hold.
  explicit LineWindow(ByteSource& source) : source_(source) { spans_.reserve(128); }

  // Whether line i (counted from the file's first, 0) exists; reads on until it does.
  bool has(std::size_t i) {
    while (i >= first_ + (spans_.size() - front_)) {
      if (!readMore()) return false;
    }
    return true;
  }
  View at(std::size_t i) const { return bytes(span(i).begin, span(i).end); }
  std::size_t number(std::size_t i) const { return span(i).number; }
  // Where line i begins and ends in the file.
  std::size_t begin(std::size_t i) const { return span(i).begin; }
  std::size_t end(std::size_t i) const { return span(i).end; }
  // The file's bytes from `begin` to `end`, all of them on lines not yet let go.
  View bytes(std::size_t begin, std::size_t end) const {
    return View(buffer_.get() + (begin - base_), end - begin);
  }
  // Line i begins `skip` bytes later: what stood before belonged to the block before.
  void skipPrefix(std::size_t i, std::size_t skip) { spans_[front_ + (i - first_)].begin += skip; }
  // The lines before i are not looked at again.
  void release(std::size_t i) {
    while (first_ < i && front_ < spans_.size()) {
      ++front_;
      ++first_;
    }
    if (front_ == spans_.size()) {
      spans_.clear();
      front_ = 0;
    } else if (front_ >= kCompactSpansAt && front_ * 2 >= spans_.size()) {
      spans_.erase(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(front_));
      front_ = 0;
    }
    const std::size_t kept = spans_.empty() ? lineStart_ : spans_[front_].begin;
    const std::size_t unused = kept - base_;
    if (unused >= kCompactAt && unused * 2 >= used_) {
      std::memmove(buffer_.get(), buffer_.get() + unused, used_ - unused);
      used_ -= unused;
      base_ = kept;
    }
  }

  std::size_t size() const { return size_; }  // the bytes read so far
  bool sawCr() const { return sawCr_; }
  bool sawLf() const { return sawLf_; }

 private:
  struct Span {
    std::size_t begin;   // offsets in the file
    std::size_t end;     // without the line end
    std::size_t number;  // 1-based line of the file
  };
  // Most record files are a few kilobytes: the reads start small and grow with the file.
  static constexpr std::size_t kFirstRead = 8 * 1024;
  static constexpr std::size_t kLargestRead = 64 * 1024;
  static constexpr std::size_t kCompactAt = 256 * 1024;
  static constexpr std::size_t kCompactSpansAt = 1024;

  const Span& span(std::size_t i) const { return spans_[front_ + (i - first_)]; }

  // Reads one block and finds the lines it completes; false at the end of the file.
  bool readMore() {
    if (ended_) return false;
    if (capacity_ - used_ < nextRead_) {
      // Grown without filling: every byte is read into before it is looked at.
      const std::size_t capacity = std::max(capacity_ * 2, used_ + nextRead_);
      std::unique_ptr<char[]> grown(new char[capacity]);
      if (used_ > 0) std::memcpy(grown.get(), buffer_.get(), used_);
      buffer_ = std::move(grown);
      capacity_ = capacity;
    }
    const std::size_t got = source_.read(buffer_.get() + used_, nextRead_);
    used_ += got;
    nextRead_ = std::min(nextRead_ * 2, kLargestRead);
    size_ += got;
    if (got == 0) ended_ = true;
    findLines();
    if (ended_ && lineStart_ < size_) {
      spans_.push_back({lineStart_, size_, nextNumber_++});
      lineStart_ = size_;
    }
    return true;
  }

  void findLines() {
    const char* const data = buffer_.get();
    const std::size_t end = used_;
    std::size_t at = scanned_ - base_;
    // Where the next CR and the next LF lie (`end` for none), each searched for once.
    std::size_t nextCr = 0;
    std::size_t nextLf = 0;
    bool crKnown = false;
    bool lfKnown = false;
    const auto find = [&](char c) {
      const void* found = std::memchr(data + at, c, end - at);
      return found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : end;
    };
    while (at < end) {
      if (!crKnown || nextCr < at) nextCr = find('\r');
      if (!lfKnown || nextLf < at) nextLf = find('\n');
      crKnown = lfKnown = true;
      const std::size_t lineEnd = std::min(nextCr, nextLf);
      if (lineEnd == end) {
        at = end;
        break;
      }
      std::size_t after = lineEnd + 1;
      if (lineEnd == nextCr) {
        // Whether an LF follows is known only once the next byte is there.
        if (after == end && !ended_) break;
        sawCr_ = true;
        if (after < end && data[after] == '\n') ++after;
      } else {
        sawLf_ = true;
      }
      spans_.push_back({lineStart_, base_ + lineEnd, nextNumber_++});
      lineStart_ = base_ + after;
      at = after;
    }
    scanned_ = base_ + at;
  }

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;  // the file's bytes from offset base_ on
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  std::size_t nextRead_ = kFirstRead;
  std::size_t base_ = 0;  // the file offset of buffer_[0]
  std::size_t size_ = 0;
  std::size_t scanned_ = 0;    // line ends were looked for up to here
  std::size_t lineStart_ = 0;  // where the line not yet ended begins
  std::vector<Span> spans_;    // lines first_, first_ + 1, ... from spans_[front_] on
  std::size_t front_ = 0;
  std::size_t first_ = 0;
  std::size_t nextNumber_ = 1;
  bool ended_ = false;
  bool sawCr_ = false;
  bool sawLf_ = false;
};

class Reader {
 public:
  explicit Reader(ByteSource& source) : lines_(source) {}

  ParsedRecordFile read() {
    std::size_t i = 0;
    std::optional<std::size_t> strayFrom;  // its line number
    bool skippingDamage = false;
    const auto reportStray = [&] {
      if (strayFrom && !skippingDamage) problem(*strayFrom, "text outside any block");
      strayFrom.reset();
      skippingDamage = false;
    };
    while (has(i)) {
      lines_.release(i);
      if (isEntryStart(i) && has(i + 1) && isTimeLine(at(i + 1))) {
        reportStray();
        skippingDamage = !readEntry(i);
      } else if (isEntryStart(i) && !has(i + 1)) {
        reportStray();
        problem(number(i), "torn block: the file ends before its closing line");
        ++i;
      } else if (isHeaderStart(i)) {
        reportStray();
        skippingDamage = !readHeader(i);
      } else if (has(i + 1) && at(i + 1).starts_with(kNameLabel.bytes()) && !skippingDamage) {
        reportStray();
        problem(number(i), "torn or damaged run header");
        currentRun_ = -1;
        skippingDamage = true;
        ++i;
      } else {
        if (!strayFrom && !isBlank(at(i))) strayFrom = number(i);
        ++i;
      }
    }
    reportStray();
    // A file whose CR LF pairs became bare LFs on the way is still read, with a warning.
    if (!lines_.sawCr() && lines_.sawLf()) {
      result_.problems.insert(
          result_.problems.begin(),
          {1, false, "its lines end in LF only; read as if they ended in CR LF"});
    }
    if (nuls_ > 0) {
      problem(firstNul_,
              std::to_string(nuls_) +
                  " NUL character(s), which no typed text holds (a damaged file?), read as U+FFFD",
              false);
    }
    decideKind();
    return std::move(result_);
  }

 private:
  // A text of the file; a NUL in it is told once, at the first line that holds one.
  std::string expanded(View bytes, std::size_t line) {
    const std::size_t before = nuls_;
    std::string text = labdesk::course::expanded(bytes, nuls_);
    if (before == 0 && nuls_ > 0) firstNul_ = line;
    return text;
  }

  void problem(std::size_t line, std::string text, bool error = true) {
    result_.problems.push_back({line, error, std::move(text)});
  }

  bool has(std::size_t i) { return lines_.has(i); }
  View at(std::size_t i) const { return lines_.at(i); }
  std::size_t number(std::size_t i) const { return lines_.number(i); }

  bool isEntryStart(std::size_t i) const { return at(i) == kSeparatorLine.bytes(); }
  bool isHeaderStart(std::size_t i) {
    return has(i + 5) && at(i + 1).starts_with(kNameLabel.bytes()) &&
           at(i + 2).starts_with(kAssignmentLabel.bytes()) &&
           at(i + 4).starts_with(kInitialsLabel.bytes()) &&
           at(i + 5).starts_with(kDateLabel.bytes());
  }
  // Where a block that lost its closing line runs into the next one.
  bool isNextBlock(std::size_t i) {
    return (isEntryStart(i) && has(i + 1) && isTimeLine(at(i + 1))) || isHeaderStart(i);
  }

  // Reads the header at i and moves past it; false when it is damaged.
  bool readHeader(std::size_t& i) {
    const std::size_t first = number(i);
    RunHeader header;
    header.noiseLine = expandedWithNul(at(i));
    header.name = expanded(at(i + 1).substr(kNameLabel.size()), number(i + 1));
    header.assignment = expanded(at(i + 2).substr(kAssignmentLabel.size()), number(i + 2));
    header.heading = expanded(at(i + 3), number(i + 3));
    header.initials = expanded(at(i + 4).substr(kInitialsLabel.size()), number(i + 4));
    const View stamp = at(i + 5).substr(kDateLabel.size());
    header.line = first;
    i += 6;
    bool master = false;
    if (stamp.size() == kDateLength + kTimeLength && isDate(stamp.substr(0, kDateLength)) &&
        isTime(stamp.substr(kDateLength))) {
      master = true;
      header.time = std::string(stamp.substr(kDateLength));
    } else if (stamp.size() == kDateLength + 1 + kTimeLength &&
               isDate(stamp.substr(0, kDateLength)) && stamp[kDateLength] == ' ' &&
               isTime(stamp.substr(kDateLength + 1))) {
      header.time = std::string(stamp.substr(kDateLength + 1));
    } else {
      problem(first, "damaged run header: its date and time line is not readable");
      currentRun_ = -1;
      return false;
    }
    header.date = std::string(stamp.substr(0, kDateLength));
    if (!firstHeaderInMaster_) firstHeaderInMaster_ = master;
    currentRun_ = static_cast<int>(result_.runs.size());
    result_.runs.push_back(std::move(header));
    return true;
  }

  // Reads the response or note block at i and moves past it; false when it is torn or damaged,
  // with i on the line after its separator so that reading picks up at the next block.
  bool readEntry(std::size_t& i) {
    const std::size_t start = i;
    const std::size_t first = number(i);
    const auto torn = [&] {
      problem(first, "torn block: the file ends before its closing line");
      while (has(i)) ++i;
      return false;
    };
    const auto damaged = [&](const char* what) {
      problem(first, std::string("damaged block: ") + what);
      i = start + 1;
      return false;
    };

    RecordEntry entry;
    entry.line = first;
    entry.run = currentRun_;
    // The caller has seen the separator and the time line.
    std::size_t j = start + 1;
    entry.time = std::string(at(j).substr(kTimeIndent.size()));
    ++j;
    if (!has(j)) return torn();

    // The typed text, from its first line on: where it begins and ends in the file.
    std::size_t textBegin = 0;
    std::size_t textEnd = 0;
    std::size_t textFrom = 0;
    if (isNoteDateLine(at(j))) {
      entry.kind = EntryKind::note;
      const View stamp = at(j).substr(kTimeIndent.size());
      entry.date = std::string(stamp.substr(0, kDateLength));
      entry.time = std::string(stamp.substr(kDateLength));
      ++j;
      if (!has(j + 2)) return torn();
      entry.questionLine = expanded(at(j), number(j));
      if (at(j + 1) != kSeparatorLine.bytes())
        return damaged("no separator line after its question");
      if (!at(j + 2).starts_with(kNotesPrefix.bytes())) return damaged("no notes line");
      textBegin = lines_.begin(j + 2) + kNotesPrefix.size();
      textEnd = lines_.end(j + 2);
      textFrom = j + 3;
    } else {
      entry.kind = EntryKind::response;
      if (has(j + 2) && at(j).empty() && at(j + 1).empty() &&
          at(j + 2).starts_with(kMarkerKeyword.bytes())) {
        const View number = at(j + 2).substr(kMarkerKeyword.size());
        if (number.empty() || number.front() != ' ' || number.back() != ' ') {
          return damaged("its question number line is not readable");
        }
        try {
          entry.markerNumber = numericValue(decodeWindows1252(number));
        } catch (const std::exception&) {
          return damaged("its question number line is not readable");
        }
        j += 3;
        ++masterSigns_;
      } else {
        ++sendSigns_;
      }
      if (!has(j + 3)) return torn();
      entry.questionLine = expanded(at(j), number(j));
      if (at(j + 1) != kSeparatorLine.bytes())
        return damaged("no separator line after its question");
      if (at(j + 2) != kResponseLabel.bytes()) return damaged("no \"RESPONSE -->\" line");
      textBegin = lines_.begin(j + 3);
      textEnd = lines_.end(j + 3);
      textFrom = j + 4;
    }

    for (std::size_t k = textFrom;; ++k) {
      if (!has(k)) return torn();
      const View line = at(k);
      if (line == kClosingLine.bytes()) {
        i = k + 1;
        break;
      }
      if (entry.kind == EntryKind::note && isZoneClosing(line)) {
        ++zoneClosings_;
        if (line.size() == kZoneClosingWidth) {
          i = k + 1;
        } else {
          lines_.skipPrefix(k, kZoneClosingWidth);  // the next block begins on this line
          i = k;
        }
        break;
      }
      if (isNextBlock(k)) {
        problem(first, "torn block: it breaks off before its closing line");
        i = k;
        return false;
      }
      // The typed lines stand one after another in the file, with their line ends between.
      textEnd = lines_.end(k);
    }
    entry.text = expanded(lines_.bytes(textBegin, textEnd), entry.line);
    result_.entries.push_back(std::move(entry));
    return true;
  }

  void decideKind() {
    if (result_.runs.empty() && result_.entries.empty()) {
      result_.problems.clear();
      if (lines_.size() == 0) {
        problem(1, "empty file", false);
      } else {
        problem(1, "not a labdesk record file");
      }
      return;
    }
    if (firstHeaderInMaster_) {
      result_.kind = *firstHeaderInMaster_ ? RecordKind::master : RecordKind::send;
    } else if (masterSigns_ > 0 || sendSigns_ > 0) {
      result_.kind = masterSigns_ > 0 ? RecordKind::master : RecordKind::send;
    } else {
      // Notes alone: only the notes file ends them at the print zone without a header above.
      result_.kind = zoneClosings_ > 0 ? RecordKind::notes : RecordKind::master;
    }
  }

  LineWindow lines_;
  ParsedRecordFile result_;
  int currentRun_ = -1;
  std::optional<bool> firstHeaderInMaster_;
  int masterSigns_ = 0;
  int sendSigns_ = 0;
  std::size_t nuls_ = 0;
  std::size_t firstNul_ = 0;
  int zoneClosings_ = 0;
};

// A text already in memory, handed over whole.
class WholeText : public ByteSource {
 public:
  explicit WholeText(View bytes) : bytes_(bytes) {}
  std::size_t read(char* into, std::size_t size) override {
    const std::size_t count = std::min(size, bytes_.size());
    bytes_.copy(into, count);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  View bytes_;
};

}  // namespace

const char* kindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::master:
      return "master";
    case RecordKind::send:
      return "send";
    case RecordKind::notes:
      return "notes";
  }
  return "";
}

const char* kindName(EntryKind kind) {
  return kind == EntryKind::response ? "response" : "note";
}

ParsedRecordFile parseRecordFile(ByteSource& source) {
  return Reader(source).read();
}

ParsedRecordFile parseRecordFile(std::string_view bytes) {
  WholeText source(bytes);
  return parseRecordFile(source);
}

namespace {

View fileStem(View fileName) {
  View stem = fileName.substr(std::min(fileName.size(), fileName.find_last_of("/\\") + 1));
  if (stem.size() >= 4 && lowerAscii(stem.substr(stem.size() - 4)) == ".txt") stem.remove_suffix(4);
  return stem;
}

// Where the name part begins after one of the record files' prefixes, if one is there.
std::optional<std::size_t> namePartStart(View stem) {
  const std::string lowered = lowerAscii(stem);
  for (const View prefix : {View("masterfile_"), View("notes_"), View("send_")}) {
    const std::size_t at = lowered.rfind(prefix);
    if (at == std::string::npos) continue;
    std::size_t start = at + prefix.size();
    // The send file's name carries the month and the day before the name.
    if (prefix == "send_" && stem.size() >= start + 4 &&
        std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(start),
                    stem.begin() + static_cast<std::ptrdiff_t>(start + 4), isDigit)) {
      start += 4;
    }
    return start;
  }
  return std::nullopt;
}

// A copy's suffix that browsers and mail programs add to a name already there: " (1)", "(2)",
// "-1".
View withoutCopySuffix(View stem) {
  const auto digitsBefore = [&](std::size_t end) {
    std::size_t start = end;
    while (start > 0 && isDigit(stem[start - 1])) --start;
    return start;
  };
  if (stem.ends_with(')')) {
    const std::size_t digits = digitsBefore(stem.size() - 1);
    if (digits < stem.size() - 1 && digits > 0 && stem[digits - 1] == '(') {
      View kept = stem.substr(0, digits - 1);
      if (kept.ends_with(' ')) kept.remove_suffix(1);
      return kept;
    }
  }
  const std::size_t digits = digitsBefore(stem.size());
  if (digits < stem.size() && digits > 0 && stem[digits - 1] == '-') {
    return stem.substr(0, digits - 1);
  }
  return stem;
}

}  // namespace

std::string studentFromFileName(std::string_view fileName) {
  View stem = withoutCopySuffix(fileStem(fileName));
  if (const std::optional<std::size_t> start = namePartStart(stem)) stem.remove_prefix(*start);
  std::string name(stem);
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

bool namesStudent(std::string_view fileName) {
  const View stem = withoutCopySuffix(fileStem(fileName));
  const std::optional<std::size_t> start = namePartStart(stem);
  return start && *start < stem.size();
}

std::optional<std::string> isoDate(std::string_view recordDate) {
  if (recordDate.size() != kDateLength) return std::nullopt;
  const std::string date(recordDate);
  return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}

}  // namespace labdesk::course
