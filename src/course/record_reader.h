// Reads a student's record file (master, send or notes) back into its run headers and its
// response and note blocks, with the layouts the record writers use. The texts come out in
// UTF-8, the "&#N;" references the writers put for characters Windows-1252 cannot hold turned
// back into those characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace labdesk::course {

enum class RecordKind { master, send, notes };
enum class EntryKind { response, note };

const char* kindName(RecordKind kind);
const char* kindName(EntryKind kind);

struct RunHeader {
  std::string noiseLine;
  std::string name;
  std::string assignment;  // as written, "001"
  std::string heading;
  std::string initials;
  std::string date;  // mm-dd-yyyy
  std::string time;  // hh:mm:ss
  std::size_t line = 0;
};

struct RecordEntry {
  EntryKind kind = EntryKind::response;
  int run = -1;  // index into the file's runs; -1 when no run header precedes it
  std::optional<double> markerNumber;  // from the master file's marker line
  std::string questionLine;
  std::string date;  // a note's own date (mm-dd-yyyy); a response takes its run's
  std::string time;
  std::string text;      // as typed, each line break as one LF; a note without its prefix
  std::size_t line = 0;  // the block's first line
};

struct RecordProblem {
  std::size_t line = 0;
  bool error = true;
  std::string text;
};

struct ParsedRecordFile {
  std::optional<RecordKind> kind;  // empty: not a record file
  std::vector<RunHeader> runs;
  std::vector<RecordEntry> entries;
  std::vector<RecordProblem> problems;
};

// Where a record file's bytes come from, a block at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `into`; 0 at the end.
  virtual std::size_t read(char* into, std::size_t size) = 0;
};

// Never throws on any input; what it cannot read becomes a problem with its line. Texts come out
// with each line break (CR LF in the file; a CR or an LF alone ends a line too) as one LF. The
// file is read as it goes: what is held at a time is the block being read, not the file.
ParsedRecordFile parseRecordFile(ByteSource& source);
ParsedRecordFile parseRecordFile(std::string_view bytes);

// The student a record file is named after ("send_1207Ann_Lee.txt" gives "Ann Lee"): the record
// files carry the name with its blanks as underscores after their own prefix. A copy's suffix
// that browsers and mail programs add (" (1)", "-1") names the same student. A name without the
// record files' prefix is given back whole, and namesStudent says it names nobody.
std::string studentFromFileName(std::string_view fileName);
bool namesStudent(std::string_view fileName);

// A record date (mm-dd-yyyy) as the course record keeps it, in ISO 8601: "12-07-2026" gives
// "2026-12-07"; nothing for an empty date.
std::optional<std::string> isoDate(std::string_view recordDate);

}  // namespace labdesk::course
