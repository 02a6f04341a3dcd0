// The course record: an SQLite database of the collected files and of every response and note
// found in them, one row each however many copies of it were collected.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace labdesk::course {

inline constexpr std::string_view kDefaultDatabase = "labdesk-course.sqlite";
inline constexpr int kSchemaVersion = 2;

// The tables and indexes of version 1 that version 2 keeps as they are. `identity` names a block
// the same in every copy of it (master, send and notes file, or two copies of one file), so
// collecting a copy again adds nothing.
inline constexpr const char* kSchemaVersion1 = R"sql(
CREATE TABLE files (
  id INTEGER PRIMARY KEY,
  content BLOB NOT NULL UNIQUE, -- XXH3-128 of its bytes: a second copy is the same file
  path TEXT NOT NULL,           -- where it was first found; "ARCHIVE!/MEMBER" inside an archive
  kind TEXT NOT NULL CHECK (kind IN ('master', 'send', 'notes')),
  collected TEXT NOT NULL       -- when, YYYY-MM-DD hh:mm:ss UTC
);
CREATE TABLE entries (
  id INTEGER PRIMARY KEY,
  identity BLOB NOT NULL UNIQUE, -- XXH3-128 of what makes the block itself
  name TEXT NOT NULL,
  initials TEXT,                -- NULL while the block is known only from a notes file
  assignment TEXT,              -- as the run header writes it, "001"; NULL likewise
  question_number REAL,         -- from the master file's question-number line, as read
  question_text TEXT NOT NULL,  -- the question line the block answers
  kind TEXT NOT NULL CHECK (kind IN ('response', 'note')),
  date TEXT,                    -- YYYY-MM-DD; a response's is its run header's
  time TEXT NOT NULL,           -- hh:mm:ss
  text TEXT NOT NULL,           -- line breaks as LF
  file_id INTEGER NOT NULL REFERENCES files (id),
  line INTEGER NOT NULL         -- the block's first line in that file
);
CREATE INDEX entries_by_student ON entries (name, date, time);
)sql";

// What version 2 adds: the question a block answers told by the block itself, every copy of a
// block, the banks and the roster.
inline constexpr const char* kSchemaVersion2 = R"sql(
-- The number on the block's own question line when it is a question marker line; NULL for an
-- unmarked question, numbered by its place in the assignment's bank.
ALTER TABLE entries ADD COLUMN marked_question INTEGER;
CREATE INDEX entries_by_question ON entries (assignment, question_text, name, initials, date, time);
-- Every place a block was found: which copies hold it, and in which of the student's runs.
CREATE TABLE copies (
  entry_id INTEGER NOT NULL REFERENCES entries (id),
  file_id INTEGER NOT NULL REFERENCES files (id),
  line INTEGER NOT NULL,
  run TEXT,                     -- the run header's student, assignment, date and time; NULL
                                -- in a notes file
  PRIMARY KEY (file_id, line)
);
CREATE INDEX copies_by_run ON copies (run);
CREATE INDEX copies_by_entry ON copies (entry_id);
-- The banks the answers were given to, as last known.
CREATE TABLE assignments (
  assignment TEXT PRIMARY KEY,  -- "002"
  title TEXT NOT NULL,          -- the heading after its number: "Springs"
  source TEXT NOT NULL          -- the bank file it was read from, or "built-in"
);
CREATE TABLE questions (
  assignment TEXT NOT NULL REFERENCES assignments (assignment) ON DELETE CASCADE,
  place INTEGER NOT NULL,       -- 1 for the first question a run reaches
  number INTEGER NOT NULL,      -- the marker's number, else the place
  line TEXT NOT NULL,           -- the bank line as a block records it
  PRIMARY KEY (assignment, place)
);
-- The class list as last given to collect.
CREATE TABLE roster (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  initials TEXT,
  student_id TEXT,
  email TEXT,
  source TEXT NOT NULL,         -- FILE:LINE it was read from
  line INTEGER NOT NULL
);
)sql";

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement;

class Database {
 public:
  enum class Mode { readOnly, create };
  // Told once when another command holds the record, with how long this one will wait for it.
  using BusyNotice = std::function<void(std::chrono::seconds)>;
  // A missing database is an error in readOnly mode; one in create mode gets the schema. A record
  // of an older version is migrated, one of a newer version refused.
  Database(const std::string& path, Mode mode, BusyNotice busyNotice = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const char* sql);
  sqlite3* handle() const { return db_; }
  [[noreturn]] void fail(const std::string& what) const;

 private:
  void open(int flags);
  void bringUpToDate(Mode mode);
  void migrateFromVersion1();
  static int waitWhileBusy(void* self, int attempt);

  sqlite3* db_ = nullptr;
  std::string path_;
  BusyNotice busyNotice_;
  std::chrono::steady_clock::time_point busySince_;
};

class Statement {
 public:
  Statement(Database& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) {
    return bind(index, std::string_view(text));
  }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::int64_t value);
  Statement& bindBlob(int index, std::string_view bytes);
  Statement& bindNull(int index);
  Statement& bind(int index, const std::optional<std::string>& text);
  Statement& bind(int index, const std::optional<std::string_view>& text);
  Statement& bind(int index, const std::optional<double>& value);
  // One step: true while it yields a row.
  bool step();
  void reset();

  bool isNull(int column) const;
  std::string text(int column) const;
  double real(int column) const;
  std::int64_t integer(int column) const;

 private:
  Database& db_;
  sqlite3_stmt* statement_ = nullptr;
};

// Everything in between lands together or not at all: the destructor rolls back what was not
// committed, whatever stopped the work.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& db_;
  bool open_ = true;
};

}  // namespace labdesk::course
