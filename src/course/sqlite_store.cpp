// The SQLite store: statements, transactions and the schema's version in the file's header.
#include "course/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace labdesk::course {
namespace {

// How long a command waits for a course record that another one is writing, and how often it
// looks again.
constexpr auto kBusyWait = std::chrono::seconds(30);
constexpr auto kBusyPoll = std::chrono::milliseconds(50);

class SqliteConnection;

class SqliteCursor : public Cursor {
 public:
  SqliteCursor(SqliteConnection& connection, const std::string& sql);
  ~SqliteCursor() override { sqlite3_finalize(statement_); }

  void bindText(int index, std::string_view text) override {
    check(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
  }
  void bindBlob(int index, std::string_view bytes) override {
    check(sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
  }
  void bindInteger(int index, std::int64_t value) override {
    check(sqlite3_bind_int64(statement_, index, value));
  }
  void bindReal(int index, double value) override {
    check(sqlite3_bind_double(statement_, index, value));
  }
  void bindNull(int index) override { check(sqlite3_bind_null(statement_, index)); }
  bool step() override;
  void reset() override {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  bool isNull(int column) const override {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
  }
  std::string text(int column) const override {
    const auto* bytes = sqlite3_column_text(statement_, column);
    if (bytes == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }
  double real(int column) const override { return sqlite3_column_double(statement_, column); }
  std::int64_t integer(int column) const override {
    return sqlite3_column_int64(statement_, column);
  }

 private:
  void check(int result);
  SqliteConnection& connection_;
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteConnection : public Connection {
 public:
  SqliteConnection(const std::string& path, bool write, Database::BusyNotice busyNotice)
      : path_(path), busyNotice_(std::move(busyNotice)) {
    // The library would read a FIFO in the record's place and wait for a writer for ever; a
    // record that is written is never written through a symbolic link.
    struct stat status {};
    if (write && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      throw StoreError(path +
                       ": cannot open the course database: it is a symbolic link, which is "
                       "not written through; name the file it points to");
    }
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      throw StoreError(path + ": cannot open the course database: " +
                       (S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file"));
    }
    const int flags = write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW
                            : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close_v2(db_);
      throw StoreError(path + ": cannot open the course database: " + why);
    }
    // A file that is no database is found out here, by the first statement: thrown from the
    // constructor, the connection would outlive the object that was to close it (the grading
    // window goes on after a record it could not open).
    try {
      sqlite3_busy_handler(db_, &SqliteConnection::waitWhileBusy, this);
      exec("PRAGMA foreign_keys = ON");
      // A collect is one transaction; with room for its pages they are written once, at the
      // commit, instead of spilled and written again while it runs. A command that reads needs
      // less: the cache also bounds what its sorts hold before they spill to a temporary file.
      exec(write ? "PRAGMA cache_size = -131072" : "PRAGMA cache_size = -16384");
    } catch (...) {
      sqlite3_close_v2(db_);
      throw;
    }
  }
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  void exec(const std::string& sql) override {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail("database error");
    }
  }
  std::unique_ptr<Cursor> prepare(const std::string& sql, bool /*many*/) override {
    return std::make_unique<SqliteCursor>(*this, sql);
  }
  void begin() override { exec("BEGIN IMMEDIATE"); }
  void commit() override { exec("COMMIT"); }
  void rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
  std::int64_t schemaVersion() override {
    SqliteCursor version(*this, "PRAGMA user_version");
    version.step();
    return version.integer(0);
  }
  void setSchemaVersion(std::int64_t version) override {
    exec("PRAGMA user_version = " + std::to_string(version));
  }
  bool isEmpty() override {
    SqliteCursor tables(*this, "SELECT count(*) FROM sqlite_master");
    tables.step();
    return tables.integer(0) == 0;
  }

  void copyIn(const std::string&, std::string_view) override {
    throw StoreError(path_ + ": SQLite takes no COPY");
  }

  sqlite3* handle() const { return db_; }
  [[noreturn]] void fail(const std::string& what) const {
    throw StoreError(path_ + ": " + what + ": " + sqlite3_errmsg(db_));
  }

 private:
  static int waitWhileBusy(void* self, int attempt) {
    auto& connection = *static_cast<SqliteConnection*>(self);
    if (attempt == 0) {
      connection.busySince_ = std::chrono::steady_clock::now();
      if (connection.busyNotice_) connection.busyNotice_(kBusyWait);
    }
    if (std::chrono::steady_clock::now() - connection.busySince_ >= kBusyWait) return 0;
    std::this_thread::sleep_for(kBusyPoll);
    return 1;
  }

  sqlite3* db_ = nullptr;
  std::string path_;
  Database::BusyNotice busyNotice_;
  std::chrono::steady_clock::time_point busySince_;
};

SqliteCursor::SqliteCursor(SqliteConnection& connection, const std::string& sql)
    : connection_(connection) {
  if (sqlite3_prepare_v3(connection.handle(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                         &statement_, nullptr) != SQLITE_OK) {
    connection.fail("database error");
  }
}

void SqliteCursor::check(int result) {
  if (result != SQLITE_OK) connection_.fail("database error");
}

bool SqliteCursor::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  connection_.fail("database error");
}

}  // namespace

std::unique_ptr<Connection> openSqlite(const std::string& path, bool write,
                                       const Database::BusyNotice& busyNotice) {
  return std::make_unique<SqliteConnection>(path, write, busyNotice);
}

}  // namespace labdesk::course
