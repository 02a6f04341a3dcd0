// The course record: an SQLite database of the collected files and of every response and note
// found in them, one row each however many copies of it were collected.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace labdesk::course {

inline constexpr std::string_view kDefaultDatabase = "labdesk-course.sqlite";
inline constexpr int kSchemaVersion = 1;

// The whole schema. `identity` names a block the same in every copy of it (master, send and
// notes file, or two copies of one file), so collecting a copy again adds nothing.
inline constexpr const char* kSchema = R"sql(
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
  question_number REAL,         -- from the master file's marker line; NULL without one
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

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement;

class Database {
 public:
  enum class Mode { readOnly, create };
  // A missing database is an error in readOnly mode; one in create mode gets the schema.
  Database(const std::string& path, Mode mode);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const char* sql);
  sqlite3* handle() const { return db_; }
  [[noreturn]] void fail(const std::string& what) const;

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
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
