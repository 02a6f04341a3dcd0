// labdesk-course collect: reads the hand-ins, stores each response and note once, and reports
// what it could not read and who sent nothing.
#include "course/collect.h"

#include <xxhash.h>

#include <QCommandLineParser>
#include <QString>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <unordered_map>

#include "course/command_line.h"
#include "course/commands.h"
#include "course/copies.h"
#include "course/course_store.h"
#include "course/csv.h"
#include "course/diagnostics.h"
#include "course/input_files.h"
#include "course/output.h"
#include "course/question_numbers.h"
#include "course/record_reader.h"
#include "course/record_sources.h"
#include "course/roster.h"
#include "formats/bank_files.h"
#include "formats/record_layout.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

std::string canonical(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  return std::string(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest);
}

std::string hash128(std::string_view bytes) {
  return canonical(XXH3_128bits(bytes.data(), bytes.size()));
}

// XXH3-128 of bytes that come in pieces: the same hash as of the pieces joined.
class PiecewiseHash {
 public:
  PiecewiseHash() : state_(XXH3_createState()) {
    if (state_ == nullptr) throw std::bad_alloc();
    restart();
  }
  void restart() { XXH3_128bits_reset(state_.get()); }
  void add(std::string_view bytes) {
    XXH3_128bits_update(state_.get(), bytes.data(), bytes.size());
  }
  std::string digest() const { return canonical(XXH3_128bits_digest(state_.get())); }

 private:
  struct Free {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
  };
  std::unique_ptr<XXH3_state_t, Free> state_;
};

// Whether a record file's text was re-saved as UTF-8: labdesk writes Windows-1252, where the
// bytes of a UTF-8 character ("\xE2\x80\x93" for a dash) read as several others ("â€“"). A file
// whose bytes above ASCII all form UTF-8 characters, and at least one does, was re-saved. The
// first line is passed over: it is the noise line, random bytes in any file.
class Utf8Sniffer {
 public:
  void restart() { *this = Utf8Sniffer(); }
  void add(std::string_view bytes) {
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == '\n') {
        ++line_;
        pending_ = 0;
        continue;
      }
      if (line_ == 1) continue;
      if (pending_ > 0) {
        if ((byte & 0xC0) == 0x80) {
          if (--pending_ == 0 && characters_++ == 0) firstLine_ = line_;
          continue;
        }
        pending_ = 0;
        ++strays_;
      }
      if (byte < 0x80) continue;
      if (byte >= 0xC2 && byte <= 0xDF) {
        pending_ = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        pending_ = 2;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        pending_ = 3;
      } else {
        ++strays_;
      }
    }
  }
  // The line of the first UTF-8 character when the file reads as re-saved.
  std::optional<std::size_t> resavedAt() const {
    if (characters_ == 0 || strays_ > 0 || pending_ > 0) return std::nullopt;
    return firstLine_;
  }

 private:
  std::size_t line_ = 1;
  int pending_ = 0;
  std::size_t characters_ = 0;
  std::size_t strays_ = 0;
  std::size_t firstLine_ = 0;
};

// A file's bytes as the reader takes them, hashed and sniffed on the way. One for the collect,
// started again for each file.
class HashedSource : public ByteSource {
 public:
  void start(ByteSource& source) {
    source_ = &source;
    hash_.restart();
    sniffer_.restart();
  }
  std::size_t read(char* into, std::size_t size) override {
    const std::size_t got = source_->read(into, size);
    hash_.add(std::string_view(into, got));
    sniffer_.add(std::string_view(into, got));
    return got;
  }
  std::string digest() const { return hash_.digest(); }
  std::optional<std::size_t> resavedAsUtf8At() const { return sniffer_.resavedAt(); }

 private:
  ByteSource* source_ = nullptr;
  PiecewiseHash hash_;
  Utf8Sniffer sniffer_;
};

// The fields that make a block itself, one after another with a separator no field holds, and
// their hash. A short key is joined and hashed at once, the quicker way; one that grows long (a
// response of megabytes) is hashed piece by piece instead, the same hash without a copy of the
// response. collect_bench's largest-answer case shows the memory this keeps.
class IdentityKey {
 public:
  void clear() {
    key_.clear();
    long_ = false;
  }
  IdentityKey& add(std::string_view field) {
    if (!long_ && key_.size() + field.size() > kLongKey) {
      long_ = true;
      pieces_.restart();
      pieces_.add(key_);
      key_.clear();
    }
    if (long_) {
      pieces_.add(field);
      pieces_.add(kSeparator);
    } else {
      key_ += field;
      key_ += kSeparator;
    }
    return *this;
  }
  std::string hash() const { return long_ ? pieces_.digest() : hash128(key_); }

 private:
  static constexpr std::size_t kLongKey = 64 * 1024;
  static constexpr std::string_view kSeparator = "\x1f";
  std::string key_;
  bool long_ = false;
  PiecewiseHash pieces_;
};

std::string fileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The name as its record files spell it: blanks as underscores.
std::string fileSpelling(std::string_view name) {
  std::string spelled(name);
  std::replace(spelled.begin(), spelled.end(), ' ', '_');
  return spelled;
}

struct CollectedFile {
  std::string path;
  std::string content;  // the hash of its bytes
  ParsedRecordFile parsed;
};

// A value as COPY's text format writes it.
void appendCopyValue(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
}

class CopyRow {
 public:
  explicit CopyRow(std::string& out) : out_(out) {}
  ~CopyRow() { out_ += '\n'; }
  CopyRow& text(std::string_view value) {
    separate();
    appendCopyValue(out_, value);
    return *this;
  }
  CopyRow& maybe(const std::optional<std::string_view>& value) {
    return value ? text(*value) : null();
  }
  CopyRow& maybe(const std::optional<std::string>& value) { return value ? text(*value) : null(); }
  CopyRow& bytes(std::string_view value) {
    static constexpr char kHex[] = "0123456789abcdef";
    separate();
    out_ += "\\\\x";
    for (const char c : value) {
      out_ += kHex[static_cast<unsigned char>(c) >> 4];
      out_ += kHex[static_cast<unsigned char>(c) & 15];
    }
    return *this;
  }
  CopyRow& number(std::int64_t value) { return text(std::to_string(value)); }
  CopyRow& number(const std::optional<double>& value) {
    if (!value) return null();
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%.17g", *value);
    return text(formatted);
  }
  CopyRow& null() {
    separate();
    out_ += "\\N";
    return *this;
  }

 private:
  void separate() {
    if (!first_) out_ += '\t';
    first_ = false;
  }
  std::string& out_;
  bool first_ = true;
};

// PostgreSQL takes rows fastest in bulk, where one at a time costs a trip to the server each: a
// collect's rows are staged in temporary tables with COPY and moved into the record a batch at a
// time by a few statements that do what storing them one at a time does (the first copy of a
// block kept, its missing fields completed by later copies, the master file's copy preferred).
class StagedRows {
 public:
  explicit StagedRows(Database& db) : db_(db) {
    const std::string text = db.textType();
    db.exec(("CREATE TEMP TABLE IF NOT EXISTS staged_files (content BYTEA, path " + text +
             ", kind " + text + ", collected " + text +
             ", seq BIGINT); CREATE TEMP TABLE IF NOT EXISTS staged_entries (identity BYTEA, "
             "name " +
             text + ", initials " + text + ", assignment " + text +
             ", question_number DOUBLE PRECISION, question_text " + text + ", kind " + text +
             ", date " + text + ", time " + text + ", text " + text +
             ", content BYTEA, line BIGINT, marked_question BIGINT, from_master BOOLEAN, run " +
             text + ", seq BIGINT)")
                .c_str());
  }

  void addFile(std::string_view content, std::string_view path, const char* kind,
               std::string_view collected) {
    CopyRow(files_).bytes(content).text(path).text(kind).text(collected).number(++seq_);
  }
  template <typename Row>
  void addEntry(const Row& row, std::string_view content, std::size_t line, bool fromMaster,
                const std::optional<std::string_view>& run) {
    CopyRow copy(entries_);
    copy.bytes(row.identity).text(row.name).maybe(row.initials).maybe(row.assignment);
    copy.number(row.questionNumber).text(row.questionText).text(row.kind).maybe(row.date);
    copy.text(row.time).text(row.text).bytes(content).number(static_cast<std::int64_t>(line));
    if (row.markedQuestion) {
      copy.number(static_cast<std::int64_t>(*row.markedQuestion));
    } else {
      copy.null();
    }
    copy.text(fromMaster ? "t" : "f").maybe(run).number(++seq_);
    ++staged_;
  }
  bool full() const { return files_.size() + entries_.size() >= kBatchBytes; }
  bool empty() const { return staged_ == 0 && files_.empty(); }

  struct Stored {
    std::size_t responses = 0;
    std::size_t notes = 0;
    std::size_t known = 0;
  };
  Stored flush() {
    Stored stored;
    if (empty()) return stored;
    db_.connection().copyIn("COPY staged_files FROM STDIN", files_);
    db_.connection().copyIn("COPY staged_entries FROM STDIN", entries_);
    db_.exec(
        "INSERT INTO files (content, path, kind, collected) SELECT DISTINCT ON (content) content, "
        "path, kind, collected FROM staged_files ORDER BY content, seq "
        "ON CONFLICT (content) DO NOTHING");
    {
      Statement inserted(
          db_,
          "WITH added AS (INSERT INTO entries (identity, name, initials, assignment, "
          "question_number, question_text, kind, date, time, text, file_id, line, "
          "marked_question) SELECT DISTINCT ON (s.identity) s.identity, s.name, s.initials, "
          "s.assignment, s.question_number, s.question_text, s.kind, s.date, s.time, s.text, "
          "f.id, s.line, s.marked_question FROM staged_entries s JOIN files f ON f.content = "
          "s.content ORDER BY s.identity, s.seq ON CONFLICT (identity) DO NOTHING RETURNING kind) "
          "SELECT kind, count(*) FROM added GROUP BY kind");
      std::size_t added = 0;
      while (inserted.step()) {
        const auto count = static_cast<std::size_t>(inserted.integer(1));
        (inserted.text(0) == "note" ? stored.notes : stored.responses) += count;
        added += count;
      }
      stored.known = staged_ - added;
    }
    // What later copies know that the first did not.
    db_.exec(
        "UPDATE entries e SET initials = coalesce(e.initials, s.initials), assignment = "
        "coalesce(e.assignment, s.assignment), question_number = coalesce(e.question_number, "
        "s.question_number) FROM (SELECT identity, (array_agg(initials ORDER BY seq) FILTER "
        "(WHERE initials IS NOT NULL))[1] AS initials, (array_agg(assignment ORDER BY seq) "
        "FILTER (WHERE assignment IS NOT NULL))[1] AS assignment, (array_agg(question_number "
        "ORDER BY seq) FILTER (WHERE question_number IS NOT NULL))[1] AS question_number FROM "
        "staged_entries GROUP BY identity) s WHERE e.identity = s.identity AND ((e.initials IS "
        "NULL AND s.initials IS NOT NULL) OR (e.assignment IS NULL AND s.assignment IS NOT NULL) "
        "OR (e.question_number IS NULL AND s.question_number IS NOT NULL))");
    // The copies of a block can differ in the second of its time (each file reads the clock);
    // the master file's copy is the one kept, whichever came first.
    db_.exec(
        "UPDATE entries e SET date = m.date, time = m.time, file_id = f.id, line = m.line FROM "
        "(SELECT DISTINCT ON (identity) identity, date, time, content, line FROM staged_entries "
        "WHERE from_master ORDER BY identity, seq) m JOIN files f ON f.content = m.content "
        "WHERE e.identity = m.identity AND e.file_id IN (SELECT id FROM files WHERE kind <> "
        "'master')");
    db_.exec(
        "INSERT INTO copies (entry_id, file_id, line, run) SELECT e.id, f.id, s.line, s.run FROM "
        "staged_entries s JOIN entries e ON e.identity = s.identity JOIN files f ON f.content = "
        "s.content ON CONFLICT DO NOTHING");
    db_.exec("TRUNCATE staged_files, staged_entries");
    files_.clear();
    entries_.clear();
    staged_ = 0;
    return stored;
  }

 private:
  static constexpr std::size_t kBatchBytes = 32 << 20;
  Database& db_;
  std::string files_;
  std::string entries_;
  std::size_t staged_ = 0;
  std::int64_t seq_ = 0;
};

class Collector {
 public:
  Collector(Database& db, Diagnostics& diagnostics)
      : db_(db),
        diagnostics_(diagnostics),
        insertFile_(db,
                    "INSERT INTO files (content, path, kind, collected) VALUES (?1, ?2, ?3, ?4) "
                    "ON CONFLICT (content) DO NOTHING RETURNING id"),
        findFile_(db, "SELECT id FROM files WHERE content = ?1"),
        insertEntry_(db,
                     "INSERT INTO entries (identity, name, initials, assignment, question_number, "
                     "question_text, kind, date, time, text, file_id, line, marked_question) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
                     "ON CONFLICT (identity) DO NOTHING RETURNING id"),
        findEntry_(db, "SELECT id FROM entries WHERE identity = ?1"),
        insertCopy_(db,
                    "INSERT INTO copies (entry_id, file_id, line, run) VALUES (?1, ?2, ?3, ?4) "
                    "ON CONFLICT DO NOTHING"),
        completeEntry_(db,
                       "UPDATE entries SET initials = coalesce(initials, ?2), "
                       "assignment = coalesce(assignment, ?3), "
                       "question_number = coalesce(question_number, ?4) WHERE identity = ?1"),
        entryHasRun_(db, "SELECT assignment IS NOT NULL FROM entries WHERE identity = ?1"),
        takeMasterCopy_(db,
                        "UPDATE entries SET date = ?2, time = ?3, file_id = ?4, line = ?5 "
                        "WHERE identity = ?1 AND file_id IN "
                        "(SELECT id FROM files WHERE kind <> 'master')"),
        collected_(recordTimestamp()) {
    if (db.isPostgres()) staged_.emplace(db);
    Statement names(db, "SELECT DISTINCT name FROM entries WHERE assignment IS NOT NULL");
    while (names.step()) learnName(names.text(0));
  }

  void learnName(const std::string& name) {
    if (name == lastLearned_) return;  // a file's runs are mostly one student's
    lastLearned_ = name;
    namesBySpelling_.emplace(fileSpelling(name), name);
  }

  void store(const CollectedFile& file) {
    const RecordKind kind = *file.parsed.kind;
    ++filesByKind_[kind];
    std::int64_t fileId = 0;
    if (staged_) {
      staged_->addFile(file.content, file.path, kindName(kind), collected_);
    } else {
      insertFile_.bindBlob(1, file.content).bind(2, file.path).bind(3, kindName(kind));
      insertFile_.bind(4, collected_);
      const bool inserted = insertFile_.step();
      if (inserted) fileId = insertFile_.integer(0);
      insertFile_.reset();
      if (!inserted) {
        findFile_.bindBlob(1, file.content);
        findFile_.step();
        fileId = findFile_.integer(0);
        findFile_.reset();
      }
    }
    std::vector<std::string> runKeys;

    const Owner owner = ownerOf(file);
    // A note carries no marker line; it answers the question its run's responses to the same
    // line were marked with.
    std::map<std::pair<int, std::string_view>, double> markedInRun;
    for (const RecordEntry& entry : file.parsed.entries) {
      if (entry.markerNumber && entry.run >= 0) {
        markedInRun[{entry.run, entry.questionLine}] = *entry.markerNumber;
      }
    }
    std::unordered_map<std::string, int> seen;
    std::size_t responsesWithoutRun = 0;
    std::size_t onlyHere = 0;
    std::size_t firstOnlyHere = 0;
    std::vector<std::pair<std::string, std::size_t>> runless;  // identity, line

    for (const RecordEntry& entry : file.parsed.entries) {
      const RunHeader* run = entry.run >= 0 ? &file.parsed.runs[entry.run] : nullptr;
      Row row;
      row.kind = kindName(entry.kind);
      row.name = run != nullptr && !owner.foreign[static_cast<std::size_t>(entry.run)]
                     ? std::string_view(run->name)
                     : std::string_view(owner.name);
      if (run != nullptr) {
        // A foreign header's initials are as forged as its name.
        row.initials =
            owner.foreign[static_cast<std::size_t>(entry.run)] ? owner.initials : run->initials;
        row.assignment = run->assignment;
        std::optional<double> marker = entry.markerNumber;
        if (!marker && entry.kind == EntryKind::note) {
          const auto found = markedInRun.find({entry.run, entry.questionLine});
          if (found != markedInRun.end()) marker = found->second;
        }
        if (marker) row.questionNumber = questionNumberOf(*marker, run->assignment);
      }
      row.questionText = entry.questionLine;
      row.markedQuestion = markedQuestionOf(entry.questionLine);
      row.date =
          isoDate(entry.kind == EntryKind::note ? entry.date : (run != nullptr ? run->date : ""));
      row.time = entry.time;
      row.text = entry.text;

      // A response is itself by its run's student, assignment and day; a note by its student
      // and day alone, since the notes file knows nothing else. The count tells apart the same
      // words recorded twice for the same question on the same day.
      key_.clear();
      key_.add(row.kind).add(row.name);
      if (entry.kind == EntryKind::response) {
        key_.add(row.initials.value_or("")).add(row.assignment.value_or(""));
      }
      key_.add(row.date.value_or("")).add(row.questionText).add(row.text);
      const std::string sameWords = key_.hash();
      const int occurrence = ++seen[sameWords];
      char counted[48];
      sameWords.copy(counted, sameWords.size());
      const auto end = std::to_chars(counted + sameWords.size(), std::end(counted), occurrence).ptr;
      row.identity = hash128(std::string_view(counted, static_cast<std::size_t>(end - counted)));

      std::optional<std::string_view> runKey;
      if (run != nullptr) {
        if (runKeys.empty()) runKeys.resize(file.parsed.runs.size());
        std::string& key = runKeys[static_cast<std::size_t>(entry.run)];
        if (key.empty()) {
          key = std::string(row.name) + '\x1f' + run->assignment + '\x1f' +
                isoDate(run->date).value_or("") + '\x1f' + run->time;
          touchedRuns_.insert(key);
        }
        runKey = key;
      }
      noteRow(row);
      if (staged_) {
        staged_->addEntry(row, file.content, entry.line, kind == RecordKind::master, runKey);
      } else {
        const std::int64_t entryId = storeRow(row, fileId, entry.line, kind == RecordKind::master);
        insertCopy_.bind(1, entryId).bind(2, fileId);
        insertCopy_.bind(3, static_cast<std::int64_t>(entry.line)).bind(4, runKey);
        insertCopy_.step();
        insertCopy_.reset();
      }
      if (run == nullptr) {
        if (entry.kind == EntryKind::response) {
          ++responsesWithoutRun;
        } else {
          runless.emplace_back(row.identity, entry.line);
        }
      }
    }
    // Whether a note of this file is known from a file with run headers too.
    if (!runless.empty()) flush();
    for (const auto& [identity, line] : runless) {
      if (!hasRun(identity) && onlyHere++ == 0) firstOnlyHere = line;
    }
    if (staged_ && staged_->full()) flush();
    if (responsesWithoutRun > 0) {
      diagnostics_.warning(file.path, file.parsed.entries.front().line,
                           std::to_string(responsesWithoutRun) +
                               " response(s) stand before any run header; their student, \"" +
                               owner.name + "\", is taken from " + owner.from);
    }
    if (onlyHere > 0) {
      diagnostics_.warning(file.path, firstOnlyHere,
                           std::to_string(onlyHere) +
                               " note(s) found only in this file; their student, \"" + owner.name +
                               "\", is taken from " + owner.from);
    }
  }

  // The runs of the files stored, which the master and send copies are compared in.
  const std::set<std::string>& touchedRuns() const { return touchedRuns_; }
  // The assignments of the blocks stored, which need their bank.
  const std::set<std::string>& assignments() const { return assignments_; }
  // The students whose blocks were stored.
  const std::set<std::string>& students() const { return students_; }

  // Moves what is staged into the course record.
  void flush() {
    if (!staged_) return;
    const StagedRows::Stored stored = staged_->flush();
    newResponses_ += stored.responses;
    newNotes_ += stored.notes;
    known_ += stored.known;
  }

  std::size_t newResponses() const { return newResponses_; }
  std::size_t newNotes() const { return newNotes_; }
  std::size_t known() const { return known_; }
  const std::map<RecordKind, std::size_t>& filesByKind() const { return filesByKind_; }

 private:
  // A block as stored; the texts are the parsed file's.
  struct Row {
    std::string identity;
    const char* kind = "";
    std::string_view name;
    std::optional<std::string_view> initials;
    std::optional<std::string_view> assignment;
    std::optional<double> questionNumber;
    std::string_view questionText;
    std::optional<int> markedQuestion;
    std::optional<std::string> date;
    std::string_view time;
    std::string_view text;
  };

  // Whose blocks a file holds. A student's file is named after them, and what they type goes
  // into it, run headers included: so the file name says whose it is, not the headers inside it,
  // and a header that names another student was typed by the file's owner. Its blocks are
  // reported and kept as the owner's, who loses nothing and takes nobody's place. A file whose
  // name names nobody (renamed on the way) is its first run header's student's.
  struct Owner {
    std::string name;
    std::string initials;       // from the owner's own first run header; empty without one
    const char* from;           // where the name was taken from, for the warnings
    std::vector<bool> foreign;  // for each run: its header names another student
  };

  Owner ownerOf(const CollectedFile& file) {
    const std::vector<RunHeader>& runs = file.parsed.runs;
    const std::string fileName = fileNameOf(file.path);
    const bool named = namesStudent(fileName) || runs.empty();
    const QString ownerKey = spellingKey(named ? studentFromFileName(fileName) : runs.front().name);
    Owner owner{{}, {}, named ? "the file name" : "the file's first run header", {}};
    owner.foreign.resize(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      owner.foreign[i] = !sameStudent(ownerKey, spellingKey(runs[i].name));
      // Only a file's own student teaches how their name is spelled.
      if (owner.foreign[i]) continue;
      learnName(runs[i].name);
      if (owner.initials.empty()) owner.initials = runs[i].initials;
    }
    owner.name = named ? nameFromFileName(file.path) : runs.front().name;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (!owner.foreign[i]) continue;
      diagnostics_.error(file.path, runs[i].line,
                         "a run header for \"" + runs[i].name + "\" in " + owner.name +
                             "'s file: its blocks are stored as " + owner.name + "'s");
    }
    return owner;
  }

  // A student's name as the record file names spell it: blanks and what a file name cannot hold
  // are "_" there. The same name in other capitals is the same student.
  static QString spellingKey(std::string_view name) {
    QString key = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (QChar& c : key) {
      const char16_t code = c.unicode();
      if (code <= u' ' || code == 127 ||
          std::u16string_view(u"\\/:*?\"<>|").find(code) != std::u16string_view::npos) {
        c = u'_';
      }
    }
    return key.toCaseFolded();
  }

  // A name part too long for a file name keeps its beginning and ends in "~" and eight hex
  // digits.
  static bool sameStudent(const QString& fileKey, const QString& headerKey) {
    if (fileKey == headerKey) return true;
    constexpr qsizetype kCutSuffix = 9;
    if (fileKey.size() <= kCutSuffix || fileKey[fileKey.size() - kCutSuffix] != u'~') return false;
    const QString kept = fileKey.first(fileKey.size() - kCutSuffix);
    return headerKey.size() > kept.size() && headerKey.startsWith(kept);
  }

  // The student a file's name names: as the run headers of their own files spell the name, else
  // as the file name does.
  std::string nameFromFileName(const std::string& path) const {
    const std::string spelled = studentFromFileName(fileNameOf(path));
    const auto known = namesBySpelling_.find(fileSpelling(spelled));
    return known != namesBySpelling_.end() ? known->second : spelled;
  }

  static std::optional<double> questionNumberOf(double marker, std::string_view assignment) {
    try {
      return record::questionOfMarker(marker, numericValue(fromUtf8(assignment)));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  void noteRow(const Row& row) {
    if (row.assignment) assignments_.emplace(*row.assignment);
    if (lastStudent_ != row.name) {
      lastStudent_ = row.name;
      students_.emplace(row.name);
    }
  }

  // Returns the stored block's id.
  std::int64_t storeRow(const Row& row, std::int64_t fileId, std::size_t line, bool fromMaster) {
    insertEntry_.bindBlob(1, row.identity).bind(2, row.name).bind(3, row.initials);
    insertEntry_.bind(4, row.assignment).bind(5, row.questionNumber).bind(6, row.questionText);
    insertEntry_.bind(7, std::string_view(row.kind)).bind(8, row.date).bind(9, row.time);
    insertEntry_.bind(10, row.text).bind(11, fileId).bind(12, static_cast<std::int64_t>(line));
    if (row.markedQuestion) {
      insertEntry_.bind(13, static_cast<std::int64_t>(*row.markedQuestion));
    } else {
      insertEntry_.bindNull(13);
    }
    if (insertEntry_.step()) {
      const std::int64_t id = insertEntry_.integer(0);
      insertEntry_.reset();
      ++(row.kind == std::string_view("note") ? newNotes_ : newResponses_);
      return id;
    }
    insertEntry_.reset();
    ++known_;
    findEntry_.bindBlob(1, row.identity);
    findEntry_.step();
    const std::int64_t id = findEntry_.integer(0);
    findEntry_.reset();
    if (row.initials || row.assignment || row.questionNumber) {
      completeEntry_.bindBlob(1, row.identity).bind(2, row.initials).bind(3, row.assignment);
      completeEntry_.bind(4, row.questionNumber);
      completeEntry_.step();
      completeEntry_.reset();
    }
    // The copies of a block can differ in the second of its time (each file reads the clock);
    // the master file's copy is the one kept, whichever came first.
    if (fromMaster) {
      takeMasterCopy_.bindBlob(1, row.identity).bind(2, row.date).bind(3, row.time);
      takeMasterCopy_.bind(4, fileId).bind(5, static_cast<std::int64_t>(line));
      takeMasterCopy_.step();
      takeMasterCopy_.reset();
    }
    return id;
  }

  bool hasRun(const std::string& identity) {
    entryHasRun_.bindBlob(1, identity);
    const bool found = entryHasRun_.step() && entryHasRun_.integer(0) != 0;
    entryHasRun_.reset();
    return found;
  }

  Database& db_;
  Diagnostics& diagnostics_;
  Statement insertFile_;
  Statement findFile_;
  Statement insertEntry_;
  Statement findEntry_;
  Statement insertCopy_;
  Statement completeEntry_;
  Statement entryHasRun_;
  Statement takeMasterCopy_;
  std::optional<StagedRows> staged_;
  IdentityKey key_;
  std::string collected_;
  std::map<std::string, std::string> namesBySpelling_;
  std::string lastLearned_;
  std::map<RecordKind, std::size_t> filesByKind_;
  std::set<std::string> touchedRuns_;
  std::set<std::string> assignments_;
  std::set<std::string> students_;
  std::string lastStudent_;
  std::size_t newResponses_ = 0;
  std::size_t newNotes_ = 0;
  std::size_t known_ = 0;
};

// The notes files wait for the end of the collect, so that the run headers of the other copies
// name their students first. They wait in a temporary table, not in memory, however many come.
class WaitingNotes {
 public:
  // The table lasts as long as the connection.
  explicit WaitingNotes(Database& db)
      : db_(withTable(db)),
        insert_(db, "INSERT INTO waiting_notes VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)") {}

  // A notes file holds notes alone, with no run header.
  void add(const CollectedFile& file) {
    ++files_;
    for (const RecordEntry& entry : file.parsed.entries) {
      insert_.bind(1, static_cast<std::int64_t>(files_)).bind(2, file.path);
      insert_.bindBlob(3, file.content).bind(4, static_cast<std::int64_t>(entry.line));
      insert_.bind(5, entry.date).bind(6, entry.time).bind(7, entry.questionLine);
      insert_.bind(8, entry.text).bind(9, static_cast<std::int64_t>(++notes_));
      insert_.step();
      insert_.reset();
    }
  }

  // Each file in turn, in the order of their paths.
  void forEach(const std::function<void(const CollectedFile&)>& each) {
    Statement waiting(db_,
                      "SELECT file, path, content, line, date, time, question_text, text "
                      "FROM waiting_notes ORDER BY path, file, seq",
                      Statement::Rows::many);
    CollectedFile file;
    std::int64_t current = -1;
    const auto flush = [&] {
      if (current >= 0) each(file);
      file.parsed.entries.clear();
    };
    while (waiting.step()) {
      if (waiting.integer(0) != current) {
        flush();
        current = waiting.integer(0);
        file.path = waiting.text(1);
        file.content = waiting.text(2);
        file.parsed.kind = RecordKind::notes;
      }
      RecordEntry entry;
      entry.kind = EntryKind::note;
      entry.line = static_cast<std::size_t>(waiting.integer(3));
      entry.date = waiting.text(4);
      entry.time = waiting.text(5);
      entry.questionLine = waiting.text(6);
      entry.text = waiting.text(7);
      file.parsed.entries.push_back(std::move(entry));
    }
    flush();
  }

 private:
  static Database& withTable(Database& db) {
    const std::string text = db.textType();
    db.exec(("CREATE TEMP TABLE waiting_notes (file INTEGER NOT NULL, path " + text +
             " NOT NULL, content " + db.bytesType() + " NOT NULL, line INTEGER NOT NULL, date " +
             text + " NOT NULL, time " + text + " NOT NULL, question_text " + text +
             " NOT NULL, text " + text + " NOT NULL, seq INTEGER NOT NULL)")
                .c_str());
    return db;
  }

  Database& db_;
  Statement insert_;
  std::size_t files_ = 0;
  std::size_t notes_ = 0;
};

// What the course record knows of the students against the roster: a warning for each student on
// it with nothing collected (when the roster was just given), and for each student of this
// collect who is not on it.
void checkRoster(const std::string& source, const std::vector<RosterStudent>& roster, bool given,
                 const std::set<std::string>& collectedNow, Database& db,
                 Diagnostics& diagnostics) {
  std::set<std::string> onRoster;
  for (const RosterStudent& student : roster) onRoster.insert(rosterKey(student.name));
  std::set<std::string> collected;
  Statement names(db, "SELECT DISTINCT name FROM entries");
  while (names.step()) collected.insert(rosterKey(names.text(0)));
  if (given) {
    for (const RosterStudent& student : roster) {
      if (!collected.contains(rosterKey(student.name))) {
        diagnostics.warning(source, student.line, "nothing collected from " + student.name);
      }
    }
  }
  for (const std::string& name : collectedNow) {
    if (!onRoster.contains(rosterKey(name))) {
      diagnostics.warning(source, 0, name + " handed in record files but is not on the roster");
    }
  }
}

// Keeps the bank of each assignment answered in this collect, as the instructor's bank files
// have it now. An assignment no bank holds keeps the bank it had, or has its answers grouped by
// their question text.
void storeBanks(Database& db, const std::set<std::string>& assignments, const BankSource& banks,
                Diagnostics& diagnostics) {
  for (const std::string& assignment : assignments) {
    const std::optional<BankAssignment> found = banks.find(assignment);
    const std::optional<BankAssignment> kept = storedBank(db, assignment);
    if (!found) {
      if (!kept) {
        diagnostics.warning("assignment " + assignment, 0,
                            "no bank file holds its heading (name one with --bank): its answers "
                            "are grouped by their question text, without numbers");
      }
      continue;
    }
    if (kept && *kept == *found) continue;
    if (kept && kept->questions != found->questions) {
      diagnostics.warning(found->source, 0,
                          "the questions of assignment " + assignment +
                              " changed since the last collect (then " + kept->source +
                              "): answers are numbered by the bank as it is now");
    }
    storeBank(db, *found);
  }
}

// A size as the limits are given: a number of bytes, or of KiB, MiB, GiB or TiB with K, M, G or T
// after it ("64M").
std::optional<std::uint64_t> sizeOf(const QString& text) {
  const std::string typed = text.trimmed().toStdString();
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), number);
  if (error != std::errc() || end == typed.data() || number == 0) return std::nullopt;
  const std::string_view unit(end, static_cast<std::size_t>(typed.data() + typed.size() - end));
  int shift = 0;
  if (unit.size() == 1) {
    const std::string_view units = "KMGT";
    const std::size_t at = units.find(static_cast<char>(std::toupper(unit.front())));
    if (at == std::string_view::npos) return std::nullopt;
    shift = 10 * static_cast<int>(at + 1);
  } else if (!unit.empty()) {
    return std::nullopt;
  }
  if (number > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
  return number << shift;
}

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int collect(const CollectRequest& request, std::ostream& out, std::ostream& err) {
  ProgressBar progress(err, request.progress);
  Diagnostics diagnostics(err, &progress);
  try {
    // A roster that cannot be read is told at once, and the hand-ins are collected all the same:
    // it only adds the warnings of who sent nothing, which a later collect with it can give.
    std::optional<std::vector<RosterStudent>> roster;
    if (request.roster) roster = readRoster(*request.roster, request.limits.fileBytes, diagnostics);
    Database db(request.database, Database::Mode::create, [&](std::chrono::seconds wait) {
      progress.clear();
      err << "labdesk-course collect: " << targetName(request.database)
          << " is busy with another command; waiting up to " << wait.count() << " s\n";
    });

    // Reading and storing go together, in one transaction; the notes files wait for the end, so
    // the run headers of the other copies name their students first.
    Transaction transaction(db);
    Collector collector(db, diagnostics);
    WaitingNotes notesFiles(db);
    std::map<std::string, std::string> pathsByContent;
    std::vector<std::pair<std::string, std::string>> duplicates;  // the copy, the file it repeats
    Statement knownFile(db, "SELECT path FROM files WHERE content = ?1");
    std::size_t stored = 0;
    const auto store = [&](const CollectedFile& file) {
      collector.store(file);
      ++stored;
      if (request.afterFileStored) request.afterFileStored(stored);
    };
    HashedSource hashed;
    const auto read = [&](SourceFile& source) {
      hashed.start(source);
      ParsedRecordFile parsed;
      try {
        parsed = parseRecordFile(hashed);
      } catch (const std::bad_alloc&) {
        // A file past what this machine can hold (the limit of one file raised too far) is an
        // error on that file; the memory it took is free again for the next.
        diagnostics.error(source.path(), 0,
                          "too large for the memory there is (--max-file-size); not collected");
        return;
      }
      // What was read of a file that stopped short is not its content; the sources tell why.
      if (source.failed()) return;
      CollectedFile file{source.path(), hashed.digest(), std::move(parsed)};
      for (const RecordProblem& problem : file.parsed.problems) {
        if (problem.error) {
          diagnostics.error(file.path, problem.line, problem.text);
        } else {
          diagnostics.warning(file.path, problem.line, problem.text);
        }
      }
      if (!file.parsed.kind) return;
      if (const std::optional<std::size_t> line = hashed.resavedAsUtf8At()) {
        diagnostics.warning(file.path, *line,
                            "this file was re-saved as UTF-8 (labdesk writes Windows-1252): its "
                            "characters outside ASCII are stored as Windows-1252 reads them, "
                            "\"\u00e2\u20ac\u201c\" for \"\u2013\"; collect the student's own "
                            "copy if there is one");
      }
      // A second copy of a file, in this collect or an earlier one, is the same file.
      const auto [earlier, first] = pathsByContent.emplace(file.content, file.path);
      if (!first) {
        duplicates.emplace_back(file.path, earlier->second);
        return;
      }
      // Collected before from another place: collecting the same folder again is no copy.
      knownFile.bindBlob(1, file.content);
      if (knownFile.step() && knownFile.text(0) != file.path) {
        duplicates.emplace_back(file.path, knownFile.text(0));
      }
      knownFile.reset();
      if (*file.parsed.kind == RecordKind::notes) {
        notesFiles.add(file);
        return;
      }
      store(file);
    };
    readSources(request.paths, request.database, request.limits, diagnostics, progress, read);
    notesFiles.forEach(store);
    collector.flush();

    storeBanks(db, collector.assignments(), BankSource(request.bank, request.bankFolders),
               diagnostics);
    forEachDisagreement(db, collector.touchedRuns(), [&](const Disagreement& disagreement) {
      diagnostics.warning(disagreement.path, static_cast<std::size_t>(disagreement.line),
                          describe(disagreement));
    });
    std::string rosterSource;
    if (roster) {
      rosterSource = *request.roster;
      storeRoster(db, rosterSource, *roster);
    } else {
      Statement kept(db, "SELECT source FROM roster LIMIT 1");
      if (kept.step()) rosterSource = kept.text(0);
      // "FILE:LINE" as it was read; the file alone names it here.
      rosterSource = rosterSource.substr(0, rosterSource.rfind(':'));
    }
    if (!rosterSource.empty()) {
      checkRoster(rosterSource, roster ? *roster : loadRoster(db), roster.has_value(),
                  collector.students(), db, diagnostics);
    }
    transaction.commit();
    progress.clear();

    const auto& kinds = collector.filesByKind();
    const auto count = [&](RecordKind kind) {
      const auto found = kinds.find(kind);
      return found == kinds.end() ? std::size_t{0} : found->second;
    };
    std::ostringstream summary;
    summary << "collected " << plural(stored, "record file", "record files") << " ("
            << count(RecordKind::master) << " master, " << count(RecordKind::send) << " send, "
            << count(RecordKind::notes)
            << " notes): " << plural(collector.newResponses(), "new response", "new responses")
            << ", " << plural(collector.newNotes(), "new note", "new notes") << ", "
            << collector.known() << " already in " << targetName(request.database) << "\n";
    for (const auto& [copy, original] : duplicates) {
      summary << "passed over " << escapedForTerminal(copy) << ": the same bytes as "
              << escapedForTerminal(original) << "\n";
    }
    if (!writeOutput(out, summary.str(), "collect", "standard output", err)) {
      diagnostics.countError();
    }
    diagnostics.printCount("collect");
    return diagnostics.errors() > 0 ? 1 : 0;
  } catch (const std::exception& failure) {
    diagnostics.failure(targetName(request.database), failure.what(),
                        "; nothing was added to the course record");
    diagnostics.printCount("collect");
    return 1;
  }
}

int collectCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Collects students' record files (master, send and notes files, folders of them, or .zip, "
      ".tar and .tar.gz archives) into the course record.");
  parser.addOption(helpOption());
  const QCommandLineOption database = databaseOption();
  const QCommandLineOption roster(
      "roster",
      "The class list: one name per line, or CSV with a header line naming its columns: name, "
      "initials, student id, e-mail. Kept in the course record until the next --roster.",
      "FILE");
  const QCommandLineOption bank = bankOption();
  const QCommandLineOption maxFileSize(
      "max-file-size",
      "The most one record file (or archive member) may hold, such as 64M (the default) or 1G.",
      "SIZE");
  const QCommandLineOption maxTotalSize(
      "max-total-size",
      "The most one collect reads, archive members as unpacked, such as 4G (the default).", "SIZE");
  parser.addOption(database);
  parser.addOption(roster);
  parser.addOption(bank);
  parser.addOption(maxFileSize);
  parser.addOption(maxTotalSize);
  parser.addPositionalArgument("PATH", "Record files, folders or archives.", "PATH...");
  if (const std::optional<int> status = parseCommandLine(
          parser, "collect",
          "labdesk-course collect [--db FILE|URI] [--roster FILE] [--bank FILE|FOLDER] "
          "[--max-file-size SIZE] "
          "[--max-total-size SIZE] PATH...",
          "0 collected, 1 a file could not be collected or the course record could not be written, "
          "2 wrong usage.",
          arguments)) {
    return *status;
  }
  if (parser.positionalArguments().isEmpty()) {
    std::cerr << "labdesk-course collect: name at least one file, folder or archive\n";
    return 2;
  }
  CollectRequest request;
  request.database = parser.value(database).toStdString();
  if (parser.isSet(roster)) request.roster = parser.value(roster).toStdString();
  bool bankUsable = true;
  request.bank = bankNamed(parser, bank, "collect", bankUsable);
  if (!bankUsable) return 2;
  request.bankFolders = assignmentFolders();
  for (const auto& [option, limit] : {std::pair{&maxFileSize, &request.limits.fileBytes},
                                      std::pair{&maxTotalSize, &request.limits.totalBytes}}) {
    if (!parser.isSet(*option)) continue;
    const std::optional<std::uint64_t> size = sizeOf(parser.value(*option));
    if (!size) {
      std::cerr << "labdesk-course collect: --" << option->names().front().toStdString()
                << " takes a size such as 64M or 2G\n";
      return 2;
    }
    *limit = *size;
  }
  for (const QString& path : parser.positionalArguments()) {
    request.paths.push_back(path.toStdString());
  }
  request.progress = ProgressBar::standardErrorIsTerminal();
  return collect(request, std::cout, std::cerr);
}

}  // namespace labdesk::course
