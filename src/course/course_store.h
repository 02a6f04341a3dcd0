// The course record: a database of the collected files and of every response and note found in
// them, one row each however many copies of it were collected; an SQLite file on one machine, or
// a PostgreSQL database for a department.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace labdesk::course {

inline constexpr std::string_view kDefaultDatabase = "labdesk-course.sqlite";
inline constexpr int kSchemaVersion = 4;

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

// What version 3 adds: the instructors' marks. A mark belongs to a student's answer to one
// question, not to one copy of a block; each carries a version, raised by every change, so that
// a grader who saves over a mark changed since it was shown can be refused.
inline constexpr const char* kSchemaVersion3 = R"sql(
CREATE TABLE marks (
  assignment TEXT NOT NULL,     -- "001"
  question INTEGER NOT NULL,    -- the question's number; 0 for the overall comment
  student TEXT NOT NULL,        -- the name as the record files spell it
  points REAL NOT NULL,
  comment TEXT NOT NULL,
  marked_by TEXT NOT NULL,
  marked_at TEXT NOT NULL,      -- YYYY-MM-DD hh:mm:ss UTC
  version INTEGER NOT NULL,
  PRIMARY KEY (assignment, question, student)
);
-- The points a question is out of; question 0 holds the assignment's default.
CREATE TABLE points_possible (
  assignment TEXT NOT NULL,
  question INTEGER NOT NULL,
  points REAL NOT NULL,
  PRIMARY KEY (assignment, question)
);
)sql";

inline constexpr const char* kPostgresSchemaVersion3 = R"sql(
CREATE TABLE marks (
  assignment TEXT COLLATE "C" NOT NULL,
  question BIGINT NOT NULL,
  student TEXT COLLATE "C" NOT NULL,
  points DOUBLE PRECISION NOT NULL,
  comment TEXT COLLATE "C" NOT NULL,
  marked_by TEXT COLLATE "C" NOT NULL,
  marked_at TEXT COLLATE "C" NOT NULL,
  version BIGINT NOT NULL,
  PRIMARY KEY (assignment, question, student)
);
CREATE TABLE points_possible (
  assignment TEXT COLLATE "C" NOT NULL,
  question BIGINT NOT NULL,
  points DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (assignment, question)
);
)sql";

// What version 4 adds: each question's bank of reusable comments, in the order they were kept
// (the grading window gives the first nine a key each).
inline constexpr const char* kSchemaVersion4 = R"sql(
CREATE TABLE comment_bank (
  id INTEGER PRIMARY KEY,
  assignment TEXT NOT NULL,     -- "001"
  question INTEGER NOT NULL,    -- the question's number
  text TEXT NOT NULL,
  UNIQUE (assignment, question, text)
);
)sql";

inline constexpr const char* kPostgresSchemaVersion4 = R"sql(
CREATE TABLE comment_bank (
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  assignment TEXT COLLATE "C" NOT NULL,
  question BIGINT NOT NULL,
  text TEXT COLLATE "C" NOT NULL,
  UNIQUE (assignment, question, text)
);
)sql";

// The same schema for PostgreSQL, at version 2 (the tables of versions 3 and 4 come after it):
// texts compare byte by byte, as SQLite compares them, so that every export and report is the same
// from either store.
inline constexpr const char* kPostgresSchema = R"sql(
CREATE TABLE files (
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  content BYTEA NOT NULL UNIQUE,
  path TEXT COLLATE "C" NOT NULL,
  kind TEXT COLLATE "C" NOT NULL CHECK (kind IN ('master', 'send', 'notes')),
  collected TEXT COLLATE "C" NOT NULL
);
CREATE TABLE entries (
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  identity BYTEA NOT NULL UNIQUE,
  name TEXT COLLATE "C" NOT NULL,
  initials TEXT COLLATE "C",
  assignment TEXT COLLATE "C",
  question_number DOUBLE PRECISION,
  question_text TEXT COLLATE "C" NOT NULL,
  kind TEXT COLLATE "C" NOT NULL CHECK (kind IN ('response', 'note')),
  date TEXT COLLATE "C",
  time TEXT COLLATE "C" NOT NULL,
  text TEXT COLLATE "C" NOT NULL,
  file_id BIGINT NOT NULL REFERENCES files (id),
  line BIGINT NOT NULL,
  marked_question BIGINT
);
CREATE INDEX entries_by_student ON entries (name, date, time);
CREATE INDEX entries_by_question ON entries (assignment, question_text, name, initials, date, time);
CREATE TABLE copies (
  entry_id BIGINT NOT NULL REFERENCES entries (id),
  file_id BIGINT NOT NULL REFERENCES files (id),
  line BIGINT NOT NULL,
  run TEXT COLLATE "C",
  PRIMARY KEY (file_id, line)
);
CREATE INDEX copies_by_run ON copies (run);
CREATE INDEX copies_by_entry ON copies (entry_id);
CREATE TABLE assignments (
  assignment TEXT COLLATE "C" PRIMARY KEY,
  title TEXT COLLATE "C" NOT NULL,
  source TEXT COLLATE "C" NOT NULL
);
CREATE TABLE questions (
  assignment TEXT COLLATE "C" NOT NULL REFERENCES assignments (assignment) ON DELETE CASCADE,
  place BIGINT NOT NULL,
  number BIGINT NOT NULL,
  line TEXT COLLATE "C" NOT NULL,
  PRIMARY KEY (assignment, place)
);
CREATE TABLE roster (
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  name TEXT COLLATE "C" NOT NULL,
  initials TEXT COLLATE "C",
  student_id TEXT COLLATE "C",
  email TEXT COLLATE "C",
  source TEXT COLLATE "C" NOT NULL,
  line BIGINT NOT NULL
);
CREATE TABLE schema_version (version INTEGER NOT NULL);
)sql";

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A prepared statement of one store. Parameters are numbered from 1 ("?1"), columns from 0.
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual void bindText(int index, std::string_view text) = 0;
  virtual void bindBlob(int index, std::string_view bytes) = 0;
  virtual void bindInteger(int index, std::int64_t value) = 0;
  virtual void bindReal(int index, double value) = 0;
  virtual void bindNull(int index) = 0;
  // One step: true while it yields a row.
  virtual bool step() = 0;
  // Ready to run again, its parameters cleared.
  virtual void reset() = 0;
  virtual bool isNull(int column) const = 0;
  virtual std::string text(int column) const = 0;
  virtual double real(int column) const = 0;
  virtual std::int64_t integer(int column) const = 0;
};

// A connection to a course record: a SQLite file, or a PostgreSQL database.
class Connection {
 public:
  virtual ~Connection() = default;
  // Runs SQL of one or more statements that yield no rows.
  virtual void exec(const std::string& sql) = 0;
  // `many` for a statement whose rows are read as a stream while other statements run.
  virtual std::unique_ptr<Cursor> prepare(const std::string& sql, bool many) = 0;
  // A transaction that writes; rollback() never throws.
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // The schema's version, 0 for a store without one; whether it holds any table at all.
  virtual std::int64_t schemaVersion() = 0;
  virtual void setSchemaVersion(std::int64_t version) = 0;
  virtual bool isEmpty() = 0;
  // Rows in bulk: `copySql` a COPY ... FROM STDIN in text format, `data` its rows. Only
  // PostgreSQL has it.
  virtual void copyIn(const std::string& copySql, std::string_view data) = 0;
};

class Statement;

class Database {
 public:
  // readOnly and write need a record that is there; create makes one.
  enum class Mode { readOnly, write, create };
  // Told once when another command holds the record, with how long this one will wait for it.
  using BusyNotice = std::function<void(std::chrono::seconds)>;
  // `target` is a PostgreSQL connection URI (postgresql://... or postgres://...) or a SQLite
  // file. A missing record is an error in readOnly mode; one in create mode gets the schema. A
  // record of an older version is migrated, one of a newer version refused.
  Database(const std::string& target, Mode mode, BusyNotice busyNotice = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const char* sql) { connection_->exec(sql); }
  Connection& connection() { return *connection_; }
  bool isPostgres() const { return postgres_; }
  // The column type of a text that is sorted and compared as bytes, for temporary tables.
  const char* textType() const { return postgres_ ? "TEXT COLLATE \"C\"" : "TEXT"; }
  const char* bytesType() const { return postgres_ ? "BYTEA" : "BLOB"; }
  // The target as messages name it: a URI without its password.
  const std::string& name() const { return name_; }

 private:
  void bringUpToDate(Mode mode);
  void migrateFromVersion1();
  void migrate(std::int64_t from);

  std::string target_;
  std::string name_;
  bool postgres_ = false;
  std::unique_ptr<Connection> connection_;
  BusyNotice busyNotice_;
};

// Whether a --db value names a PostgreSQL database rather than a SQLite file.
bool isPostgresTarget(std::string_view target);
// Now, as the course record writes its times: "YYYY-MM-DD hh:mm:ss" in UTC.
std::string recordTimestamp();
// A --db value as messages name it: a URI without its password, a file as it is.
std::string targetName(const std::string& target);

class Statement {
 public:
  // How many rows a statement yields: a few (a lookup, an insert), or many, read as a stream
  // while other statements run (PostgreSQL reads those through a cursor of the server's).
  enum class Rows { few, many };
  Statement(Database& db, const char* sql, Rows rows = Rows::few)
      : cursor_(db.connection().prepare(sql, rows == Rows::many)) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text) {
    cursor_->bindText(index, text);
    return *this;
  }
  Statement& bind(int index, const std::string& text) {
    return bind(index, std::string_view(text));
  }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, double value) {
    cursor_->bindReal(index, value);
    return *this;
  }
  Statement& bind(int index, std::int64_t value) {
    cursor_->bindInteger(index, value);
    return *this;
  }
  Statement& bindBlob(int index, std::string_view bytes) {
    cursor_->bindBlob(index, bytes);
    return *this;
  }
  Statement& bindNull(int index) {
    cursor_->bindNull(index);
    return *this;
  }
  Statement& bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
  }
  Statement& bind(int index, const std::optional<std::string_view>& text) {
    return text ? bind(index, *text) : bindNull(index);
  }
  Statement& bind(int index, const std::optional<double>& value) {
    return value ? bind(index, *value) : bindNull(index);
  }
  // One step: true while it yields a row.
  bool step() { return cursor_->step(); }
  void reset() { cursor_->reset(); }

  bool isNull(int column) const { return cursor_->isNull(column); }
  std::string text(int column) const { return cursor_->text(column); }
  double real(int column) const { return cursor_->real(column); }
  std::int64_t integer(int column) const { return cursor_->integer(column); }

 private:
  std::unique_ptr<Cursor> cursor_;
};

// Everything in between lands together or not at all: the destructor rolls back what was not
// committed, whatever stopped the work.
class Transaction {
 public:
  explicit Transaction(Database& db) : db_(db) { db_.connection().begin(); }
  ~Transaction() {
    if (open_) db_.connection().rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    db_.connection().commit();
    open_ = false;
  }

 private:
  Database& db_;
  bool open_ = true;
};

}  // namespace labdesk::course
