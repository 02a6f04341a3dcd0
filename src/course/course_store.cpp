// The SQLite side of the course record: opening it, its schema, statements and transactions.
#include "course/course_store.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "course/question_numbers.h"

namespace labdesk::course {

namespace {

// How long a command waits for a course record that another one is writing, and how often it
// looks again.
constexpr auto kBusyWait = std::chrono::seconds(30);
constexpr auto kBusyPoll = std::chrono::milliseconds(50);

std::int64_t userVersion(Database& db) {
  Statement version(db, "PRAGMA user_version");
  version.step();
  return version.integer(0);
}

}  // namespace

int Database::waitWhileBusy(void* self, int attempt) {
  auto& db = *static_cast<Database*>(self);
  if (attempt == 0) {
    db.busySince_ = std::chrono::steady_clock::now();
    if (db.busyNotice_) db.busyNotice_(kBusyWait);
  }
  if (std::chrono::steady_clock::now() - db.busySince_ >= kBusyWait) return 0;
  std::this_thread::sleep_for(kBusyPoll);
  return 1;
}

Database::Database(const std::string& path, Mode mode, BusyNotice busyNotice)
    : path_(path), busyNotice_(std::move(busyNotice)) {
  const bool exists = std::filesystem::exists(path);
  if (mode == Mode::readOnly && !exists) {
    throw StoreError("no course database " + path + " (labdesk-course collect makes one)");
  }
  try {
    open(mode == Mode::readOnly ? SQLITE_OPEN_READONLY
                                : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    bringUpToDate(mode);
  } catch (...) {
    // No destructor runs for an object whose constructor throws.
    sqlite3_close_v2(db_);
    throw;
  }
}

void Database::bringUpToDate(Mode mode) {
  const std::string& path = path_;
  const std::int64_t found = userVersion(*this);
  if (found == kSchemaVersion) return;
  if (found > kSchemaVersion) {
    throw StoreError(path + " is a course record of version " + std::to_string(found) +
                     "; this labdesk-course reads version " + std::to_string(kSchemaVersion) +
                     " and older: use the newer labdesk-course that wrote it");
  }
  bool empty = false;
  {
    // Finished before the connection may be closed below: an open statement would keep it.
    Statement tables(*this, "SELECT count(*) FROM sqlite_master");
    tables.step();
    empty = tables.integer(0) == 0;
  }
  if (found == 0 && !(empty && mode == Mode::create)) {
    throw StoreError(path + " is not a labdesk-course database");
  }
  // An older record is brought up to date even by a command that only reads it: the migration is
  // one transaction, so it is whole or not done at all.
  if (mode == Mode::readOnly) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    open(SQLITE_OPEN_READWRITE);
  }
  Transaction transaction(*this);
  if (userVersion(*this) == 0) {
    exec(kSchemaVersion1);
    exec(kSchemaVersion2);
  } else if (userVersion(*this) == 1) {
    migrateFromVersion1();
  }
  exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  transaction.commit();
}

void Database::open(int flags) {
  if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    fail("cannot open the course database");
  }
  sqlite3_busy_handler(db_, &Database::waitWhileBusy, this);
  exec("PRAGMA foreign_keys = ON");
  // A collect is one transaction; with room for its pages they are written once, at the commit,
  // instead of spilled and written again while it runs. A command that reads needs less: the
  // cache also bounds what its sorts hold before they spill to a temporary file.
  exec((flags & SQLITE_OPEN_READONLY) == 0 ? "PRAGMA cache_size = -131072"
                                           : "PRAGMA cache_size = -16384");
}

void Database::migrateFromVersion1() {
  exec(kSchemaVersion2);
  // Version 1 kept one copy of each block, the one it was stored from.
  exec("INSERT INTO copies (entry_id, file_id, line) SELECT id, file_id, line FROM entries");
  Statement lines(*this, "SELECT DISTINCT question_text FROM entries");
  Statement mark(*this, "UPDATE entries SET marked_question = ?2 WHERE question_text = ?1");
  while (lines.step()) {
    const std::string line = lines.text(0);
    if (const std::optional<int> number = markedQuestionOf(line)) {
      mark.bind(1, line).bind(2, static_cast<std::int64_t>(*number));
      mark.step();
      mark.reset();
    }
  }
}

Database::~Database() {
  sqlite3_close_v2(db_);
}

void Database::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("database error");
}

void Database::fail(const std::string& what) const {
  throw StoreError(path_ + ": " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
}

Statement::Statement(Database& db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v3(db.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) !=
      SQLITE_OK) {
    db.fail("database error");
  }
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

Statement& Statement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    db_.fail("database error");
  }
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) db_.fail("database error");
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) db_.fail("database error");
  return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
  if (sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    db_.fail("database error");
  }
  return *this;
}

Statement& Statement::bindNull(int index) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) db_.fail("database error");
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

Statement& Statement::bind(int index, const std::optional<std::string_view>& text) {
  return text ? bind(index, *text) : bindNull(index);
}

Statement& Statement::bind(int index, const std::optional<double>& value) {
  return value ? bind(index, *value) : bindNull(index);
}

bool Statement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  db_.fail("database error");
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
  const auto* bytes = sqlite3_column_text(statement_, column);
  if (bytes == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

double Statement::real(int column) const {
  return sqlite3_column_double(statement_, column);
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

Transaction::Transaction(Database& db) : db_(db) {
  db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (open_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  db_.exec("COMMIT");
  open_ = false;
}

}  // namespace labdesk::course
