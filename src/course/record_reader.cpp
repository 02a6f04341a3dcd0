// Reading a record file back: the blocks are recognised by the fixed texts the writers put in
// them, so a block torn off or damaged on the way is found and reported, never guessed at.
#include "course/record_reader.h"

#include <algorithm>
#include <exception>

#include "record/record_format.h"
#include "runtime/codec.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

using namespace labdesk::record;
using View = std::u16string_view;

// A note's closing line in the send and notes files stops at the next print zone (column 56)
// instead of ending its line; whatever is written next continues that line.
constexpr std::size_t kZoneColumn = 56;
constexpr std::size_t kDateLength = 10;  // mm-dd-yyyy
constexpr std::size_t kTimeLength = 8;   // hh:mm:ss

bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Digits where the pattern has '9', the pattern's own character elsewhere.
bool matches(View text, View pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == u'9' ? !isDigit(text[i]) : text[i] != pattern[i]) return false;
  }
  return true;
}
bool isDate(View text) {
  return matches(text, u"99-99-9999");
}
bool isTime(View text) {
  return matches(text, u"99:99:99");
}

bool isTimeLine(View line) {
  return line.size() == kTimeIndent.size() + kTimeLength && line.starts_with(kTimeIndent) &&
         isTime(line.substr(kTimeIndent.size()));
}
bool isNoteDateLine(View line) {
  return line.size() == kTimeIndent.size() + kDateLength + kTimeLength &&
         line.starts_with(kTimeIndent) && isDate(line.substr(kTimeIndent.size(), kDateLength)) &&
         isTime(line.substr(kTimeIndent.size() + kDateLength));
}
bool isZoneClosing(View line) {
  if (line.size() < kZoneColumn || !line.starts_with(kClosingLine)) return false;
  const View blanks = line.substr(kClosingLine.size(), kZoneColumn - kClosingLine.size());
  return std::all_of(blanks.begin(), blanks.end(), [](char16_t c) { return c == u' '; });
}
bool isBlank(View line) {
  return std::all_of(line.begin(), line.end(), [](char16_t c) { return c == u' '; });
}

std::u16string expanded(View text) {
  return expandCharacterReferences(text);
}

struct Line {
  View text;
  std::size_t number;  // 1-based line of the file
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : decoded_(decodeWindows1252(bytes)) { splitLines(); }

  ParsedRecordFile read() {
    std::size_t i = 0;
    std::optional<std::size_t> strayFrom;
    bool skippingDamage = false;
    const auto reportStray = [&] {
      if (strayFrom && !skippingDamage) {
        problem(lines_[*strayFrom].number, "text outside any block");
      }
      strayFrom.reset();
      skippingDamage = false;
    };
    while (i < lines_.size()) {
      if (isEntryStart(i) && has(i + 1) && isTimeLine(at(i + 1))) {
        reportStray();
        skippingDamage = !readEntry(i);
      } else if (isEntryStart(i) && !has(i + 1)) {
        reportStray();
        problem(lines_[i].number, "torn block: the file ends before its closing line");
        ++i;
      } else if (isHeaderStart(i)) {
        reportStray();
        skippingDamage = !readHeader(i);
      } else if (has(i + 1) && at(i + 1).starts_with(kNameLabel) && !skippingDamage) {
        reportStray();
        problem(lines_[i].number, "torn or damaged run header");
        currentRun_ = -1;
        skippingDamage = true;
        ++i;
      } else {
        if (!strayFrom && !isBlank(lines_[i].text)) strayFrom = i;
        ++i;
      }
    }
    reportStray();
    decideKind();
    return std::move(result_);
  }

 private:
  void splitLines() {
    const View text = decoded_;
    // A file whose CR LF pairs became bare LFs on the way is still read, with a warning.
    const bool lfOnly = text.find(u'\r') == View::npos && text.find(u'\n') != View::npos;
    if (lfOnly) problem(1, "its lines end in LF only; read as if they ended in CR LF", false);
    const char16_t lineEnd = lfOnly ? u'\n' : u'\r';
    std::size_t start = 0;
    std::size_t number = 1;
    while (start < text.size()) {
      const std::size_t end = text.find(lineEnd, start);
      if (end == View::npos) {
        lines_.push_back({text.substr(start), number});
        break;
      }
      lines_.push_back({text.substr(start, end - start), number++});
      start = end + 1;
      if (!lfOnly && start < text.size() && text[start] == u'\n') ++start;
    }
  }

  void problem(std::size_t line, std::string text, bool error = true) {
    result_.problems.push_back({line, error, std::move(text)});
  }

  bool has(std::size_t i) const { return i < lines_.size(); }
  View at(std::size_t i) const { return lines_[i].text; }

  bool isEntryStart(std::size_t i) const { return at(i) == kSeparatorLine; }
  bool isHeaderStart(std::size_t i) const {
    return has(i + 5) && at(i + 1).starts_with(kNameLabel) &&
           at(i + 2).starts_with(kAssignmentLabel) && at(i + 4).starts_with(kInitialsLabel) &&
           at(i + 5).starts_with(kDateLabel);
  }
  // Where a block that lost its closing line runs into the next one.
  bool isNextBlock(std::size_t i) const {
    return (isEntryStart(i) && has(i + 1) && isTimeLine(at(i + 1))) || isHeaderStart(i);
  }

  // Reads the header at i and moves past it; false when it is damaged.
  bool readHeader(std::size_t& i) {
    const std::size_t first = lines_[i].number;
    RunHeader header;
    header.noiseLine = at(i);
    header.name = expanded(at(i + 1).substr(kNameLabel.size()));
    header.assignment = expanded(at(i + 2).substr(kAssignmentLabel.size()));
    header.heading = expanded(at(i + 3));
    header.initials = expanded(at(i + 4).substr(kInitialsLabel.size()));
    const View stamp = at(i + 5).substr(kDateLabel.size());
    header.line = first;
    i += 6;
    bool master = false;
    if (stamp.size() == kDateLength + kTimeLength && isDate(stamp.substr(0, kDateLength)) &&
        isTime(stamp.substr(kDateLength))) {
      master = true;
      header.time = stamp.substr(kDateLength);
    } else if (stamp.size() == kDateLength + 1 + kTimeLength &&
               isDate(stamp.substr(0, kDateLength)) && stamp[kDateLength] == u' ' &&
               isTime(stamp.substr(kDateLength + 1))) {
      header.time = stamp.substr(kDateLength + 1);
    } else {
      problem(first, "damaged run header: its date and time line is not readable");
      currentRun_ = -1;
      return false;
    }
    header.date = stamp.substr(0, kDateLength);
    if (!firstHeaderInMaster_) firstHeaderInMaster_ = master;
    currentRun_ = static_cast<int>(result_.runs.size());
    result_.runs.push_back(std::move(header));
    return true;
  }

  // Reads the response or note block at i and moves past it; false when it is torn or damaged,
  // with i on the line after its separator so that reading picks up at the next block.
  bool readEntry(std::size_t& i) {
    const std::size_t start = i;
    const std::size_t first = lines_[i].number;
    const auto torn = [&] {
      problem(first, "torn block: the file ends before its closing line");
      i = lines_.size();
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
    entry.time = at(j).substr(kTimeIndent.size());
    ++j;
    if (!has(j)) return torn();

    std::size_t textFrom = 0;
    if (isNoteDateLine(at(j))) {
      entry.kind = EntryKind::note;
      const View stamp = at(j).substr(kTimeIndent.size());
      entry.date = stamp.substr(0, kDateLength);
      entry.time = stamp.substr(kDateLength);
      ++j;
      if (!has(j + 2)) return torn();
      entry.questionLine = expanded(at(j));
      if (at(j + 1) != kSeparatorLine) return damaged("no separator line after its question");
      if (!at(j + 2).starts_with(kNotesPrefix)) return damaged("no notes line");
      entry.text = at(j + 2).substr(kNotesPrefix.size());
      textFrom = j + 3;
    } else {
      entry.kind = EntryKind::response;
      if (has(j + 2) && at(j).empty() && at(j + 1).empty() &&
          at(j + 2).starts_with(kMarkerKeyword)) {
        const View number = at(j + 2).substr(kMarkerKeyword.size());
        if (number.empty() || number.front() != u' ' || number.back() != u' ') {
          return damaged("its question number line is not readable");
        }
        try {
          entry.markerNumber = numericValue(number);
        } catch (const std::exception&) {
          return damaged("its question number line is not readable");
        }
        j += 3;
        ++masterSigns_;
      } else {
        ++sendSigns_;
      }
      if (!has(j + 3)) return torn();
      entry.questionLine = expanded(at(j));
      if (at(j + 1) != kSeparatorLine) return damaged("no separator line after its question");
      if (at(j + 2) != kResponseLabel) return damaged("no \"RESPONSE -->\" line");
      entry.text = at(j + 3);
      textFrom = j + 4;
    }

    for (std::size_t k = textFrom;; ++k) {
      if (!has(k)) return torn();
      const View line = at(k);
      if (line == kClosingLine) {
        i = k + 1;
        break;
      }
      if (entry.kind == EntryKind::note && isZoneClosing(line)) {
        ++zoneClosings_;
        const View rest = line.substr(kZoneColumn);
        if (rest.empty()) {
          i = k + 1;
        } else {
          lines_[k].text = rest;  // the next block begins on this line
          i = k;
        }
        break;
      }
      if (isNextBlock(k)) {
        problem(first, "torn block: it breaks off before its closing line");
        i = k;
        return false;
      }
      entry.text += u"\r\n";
      entry.text += line;
    }
    entry.text = expanded(entry.text);
    result_.entries.push_back(std::move(entry));
    return true;
  }

  void decideKind() {
    if (result_.runs.empty() && result_.entries.empty()) {
      result_.problems.clear();
      if (decoded_.empty()) {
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

  std::u16string decoded_;
  std::vector<Line> lines_;
  ParsedRecordFile result_;
  int currentRun_ = -1;
  std::optional<bool> firstHeaderInMaster_;
  int masterSigns_ = 0;
  int sendSigns_ = 0;
  int zoneClosings_ = 0;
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

ParsedRecordFile parseRecordFile(std::string_view bytes) {
  return Reader(bytes).read();
}

std::u16string studentFromFileName(std::u16string_view fileName) {
  View stem = fileName.substr(std::min(fileName.size(), fileName.find_last_of(u"/\\") + 1));
  if (stem.size() >= 4 && lowerCase(stem.substr(stem.size() - 4)) == u".txt") {
    stem.remove_suffix(4);
  }
  const std::u16string lower = lowerCase(stem);
  for (const View prefix : {View(u"masterfile_"), View(u"notes_"), View(u"send_")}) {
    const std::size_t at = lower.rfind(prefix);
    if (at == std::u16string::npos) continue;
    stem = stem.substr(at + prefix.size());
    // The send file's name carries the month and the day before the name.
    if (prefix == u"send_" && stem.size() >= 4 &&
        std::all_of(stem.begin(), stem.begin() + 4, isDigit)) {
      stem.remove_prefix(4);
    }
    break;
  }
  return replaceAll(stem, u'_', u' ');
}

}  // namespace labdesk::course
