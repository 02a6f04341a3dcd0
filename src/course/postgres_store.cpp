// The PostgreSQL store through libpq: statements run with their parameters bound, rows read in
// binary, and streams read through a server cursor so that other statements can run meanwhile.
#include "course/postgres_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

namespace labdesk::course {
namespace {

// The type numbers of pg_type this store reads and binds.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
              kFloat4 = 700, kFloat8 = 701;

// The advisory lock of the record's writers ("labdesk" in ASCII), and how long a writer waits for
// another: a department's collect can take minutes.
constexpr const char* kWriterLock = "1818321011";
constexpr std::chrono::seconds kWriterWait{600};

// Rows fetched from a cursor at a time.
constexpr int kFetch = 1000;

// The first line of a libpq message: its details are for a log, not for the instructor's line.
std::string firstLine(const char* message) {
  std::string text = message != nullptr ? message : "";
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

// "?1" as PostgreSQL writes it, "$1"; what lies in quotes is left as it is.
std::string withDollarParameters(const std::string& sql) {
  std::string out;
  out.reserve(sql.size());
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      out += '$';
      continue;
    }
    out += c;
  }
  return out;
}

std::uint64_t bigEndian(const char* bytes, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

class PgConnection;

class PgCursor : public Cursor {
 public:
  PgCursor(PgConnection& connection, const std::string& sql, bool many);
  ~PgCursor() override;

  void bindText(int index, std::string_view text) override {
    // PostgreSQL would keep a text only up to a NUL: refused, never cut short.
    if (text.find('\0') != std::string_view::npos) {
      throw StoreError("a text holding a NUL character cannot be stored");
    }
    bind(index, text, kText, 0);
  }
  void bindBlob(int index, std::string_view bytes) override { bind(index, bytes, kBytea, 1); }
  void bindInteger(int index, std::int64_t value) override {
    bind(index, std::to_string(value), kInt8, 0);
  }
  void bindReal(int index, double value) override {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    bind(index, text, kFloat8, 0);
  }
  void bindNull(int index) override {
    slot(index);
    values_[index - 1].reset();
    types_[index - 1] = 0;
  }
  bool step() override;
  void reset() override;
  bool isNull(int column) const override { return PQgetisnull(rows_, row_, column) != 0; }
  std::string text(int column) const override;
  double real(int column) const override;
  std::int64_t integer(int column) const override;

 private:
  void slot(int index) {
    if (static_cast<std::size_t>(index) > values_.size()) {
      values_.resize(index);
      types_.resize(index);
      formats_.resize(index);
    }
  }
  void bind(int index, std::string_view bytes, Oid type, int format) {
    slot(index);
    values_[index - 1] = std::string(bytes);
    types_[index - 1] = type;
    formats_[index - 1] = format;
  }
  void take(PGresult* rows) {
    PQclear(rows_);
    rows_ = rows;
    row_ = -1;
  }
  void fetch();

  PgConnection& connection_;
  std::string sql_;
  bool many_;
  std::vector<std::optional<std::string>> values_;
  std::vector<Oid> types_;
  std::vector<int> formats_;
  PGresult* rows_ = nullptr;
  int row_ = -1;
  bool started_ = false;
  bool lastBatch_ = false;
  std::string cursorName_;
  std::uint64_t transaction_ = 0;
  int parameters_ = 0;
};

class PgConnection : public Connection {
 public:
  PgConnection(const std::string& uri, const std::string& name, Database::BusyNotice busyNotice)
      : name_(name), busyNotice_(std::move(busyNotice)) {
    connection_ = PQconnectdb(uri.c_str());
    if (connection_ == nullptr) throw StoreError(name_ + ": cannot connect: out of memory");
    if (PQstatus(connection_) != CONNECTION_OK) {
      const std::string why = firstLine(PQerrorMessage(connection_));
      PQfinish(connection_);
      throw StoreError(name_ + ": cannot connect: " + why);
    }
    // Thrown from the constructor, the connection would outlive the object that was to close it.
    try {
      if (PQsetClientEncoding(connection_, "UTF8") != 0) fail("cannot use UTF-8");
      // The server's notices would break the problem lines in two; a failure is told as an error.
      PQsetNoticeProcessor(
          connection_, [](void*, const char*) {}, nullptr);
      exec("SET client_min_messages = warning");
    } catch (...) {
      PQfinish(connection_);
      throw;
    }
  }
  ~PgConnection() override {
    if (inTransaction_) PQclear(PQexec(connection_, "ROLLBACK"));
    PQfinish(connection_);
  }

  void exec(const std::string& sql) override {
    PGresult* result = PQexec(connection_, sql.c_str());
    check(result);
    PQclear(result);
  }
  std::unique_ptr<Cursor> prepare(const std::string& sql, bool many) override {
    return std::make_unique<PgCursor>(*this, withDollarParameters(sql), many);
  }
  void begin() override {
    // A transaction begun only to read through cursors ends here: what it read stays read.
    if (inTransaction_) endTransaction("COMMIT");
    exec("BEGIN");
    inTransaction_ = true;
    implicit_ = false;
    takeWriterLock();
  }
  void commit() override { endTransaction("COMMIT"); }
  void rollback() noexcept override {
    PQclear(PQexec(connection_, "ROLLBACK"));
    inTransaction_ = false;
    implicit_ = false;
    ++transaction_;
  }
  std::int64_t schemaVersion() override {
    // Asked of the catalog as a table, with the statement's own snapshot: a name lookup may not
    // yet see the tables a writer that held the lock just made.
    PgCursor table(*this,
                   "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = "
                   "current_schema() AND tablename = 'schema_version'",
                   false);
    if (!table.step() || table.integer(0) == 0) return 0;
    PgCursor version(*this, "SELECT coalesce(max(version), 0) FROM schema_version", false);
    return version.step() ? version.integer(0) : 0;
  }
  void setSchemaVersion(std::int64_t version) override {
    exec("DELETE FROM schema_version");
    exec("INSERT INTO schema_version VALUES (" + std::to_string(version) + ")");
  }
  bool isEmpty() override {
    PgCursor tables(*this,
                    "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = "
                    "current_schema()",
                    false);
    tables.step();
    return tables.integer(0) == 0;
  }

  void copyIn(const std::string& copySql, std::string_view data) override {
    PGresult* started = PQexec(connection_, copySql.c_str());
    if (PQresultStatus(started) != PGRES_COPY_IN) check(started);
    PQclear(started);
    constexpr std::size_t kPiece = 1 << 20;
    bool sent = true;
    for (std::size_t at = 0; sent && at < data.size(); at += kPiece) {
      const std::string_view piece = data.substr(at, kPiece);
      sent = PQputCopyData(connection_, piece.data(), static_cast<int>(piece.size())) == 1;
    }
    if (PQputCopyEnd(connection_, sent ? nullptr : "the rows could not be sent") != 1) {
      fail("cannot send rows");
    }
    for (PGresult* result; (result = PQgetResult(connection_)) != nullptr;) {
      check(result);
      PQclear(result);
    }
  }

  // A cursor lives in a transaction: one is begun for it when none is open.
  std::uint64_t transactionForCursor() {
    if (!inTransaction_) {
      exec("BEGIN");
      inTransaction_ = true;
      implicit_ = true;
    }
    return transaction_;
  }
  std::uint64_t transaction() const { return transaction_; }
  std::string nextCursorName() { return "labdesk_rows_" + std::to_string(++cursors_); }

  PGresult* run(const std::string& sql, const std::vector<std::optional<std::string>>& values,
                const std::vector<Oid>& types, const std::vector<int>& formats) {
    std::vector<const char*> pointers(values.size());
    std::vector<int> lengths(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      pointers[i] = values[i] ? values[i]->data() : nullptr;
      lengths[i] = values[i] ? static_cast<int>(values[i]->size()) : 0;
    }
    PGresult* result =
        PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), types.data(),
                     pointers.data(), lengths.data(), formats.data(), 1);
    check(result);
    return result;
  }

  void check(PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const std::string why =
        firstLine(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(connection_));
    PQclear(result);
    throw StoreError(name_ + ": " + why);
  }
  [[noreturn]] void fail(const std::string& what) {
    throw StoreError(name_ + ": " + what + ": " + firstLine(PQerrorMessage(connection_)));
  }

 private:
  // One writer at a time, as SQLite has it: the lock goes with the transaction.
  void takeWriterLock() {
    PgCursor tried(*this, "SELECT pg_try_advisory_xact_lock(" + std::string(kWriterLock) + ")",
                   false);
    if (tried.step() && tried.integer(0) != 0) return;
    if (busyNotice_) busyNotice_(kWriterWait);
    exec("SET LOCAL lock_timeout = '" + std::to_string(kWriterWait.count()) + "s'");
    exec("SELECT pg_advisory_xact_lock(" + std::string(kWriterLock) + ")");
  }

  void endTransaction(const char* how) {
    exec(how);
    inTransaction_ = false;
    implicit_ = false;
    ++transaction_;
  }

  PGconn* connection_ = nullptr;
  std::string name_;
  bool inTransaction_ = false;
  bool implicit_ = false;
  std::uint64_t transaction_ = 0;
  std::uint64_t cursors_ = 0;
  Database::BusyNotice busyNotice_;
};

PgCursor::PgCursor(PgConnection& connection, const std::string& sql, bool many)
    : connection_(connection), sql_(sql), many_(many) {
  // A parameter not bound is NULL, as SQLite has it: every one the statement names is sent.
  for (std::size_t at = sql_.find('$'); at != std::string::npos; at = sql_.find('$', at + 1)) {
    parameters_ = std::max(parameters_, std::atoi(sql_.c_str() + at + 1));
  }
  slot(parameters_);
}

PgCursor::~PgCursor() {
  try {
    reset();
  } catch (const StoreError&) {
    // A cursor of a transaction that failed went with it.
  }
  PQclear(rows_);
}

void PgCursor::fetch() {
  take(connection_.run("FETCH " + std::to_string(kFetch) + " FROM " + cursorName_, {}, {}, {}));
  lastBatch_ = PQntuples(rows_) < kFetch;
}

bool PgCursor::step() {
  if (!started_) {
    started_ = true;
    if (many_) {
      transaction_ = connection_.transactionForCursor();
      cursorName_ = connection_.nextCursorName();
      PQclear(connection_.run("DECLARE " + cursorName_ + " NO SCROLL CURSOR FOR " + sql_, values_,
                              types_, formats_));
      fetch();
    } else {
      take(connection_.run(sql_, values_, types_, formats_));
      lastBatch_ = true;
    }
  }
  if (++row_ < PQntuples(rows_)) return true;
  if (!many_ || lastBatch_) return false;
  if (transaction_ != connection_.transaction()) {
    throw StoreError("a stream of rows outlived its transaction");
  }
  fetch();
  return ++row_ < PQntuples(rows_);
}

void PgCursor::reset() {
  if (started_ && many_ && transaction_ == connection_.transaction()) {
    PQclear(connection_.run("CLOSE " + cursorName_, {}, {}, {}));
  }
  started_ = false;
  take(nullptr);
  values_.assign(values_.size(), std::nullopt);
  types_.assign(types_.size(), 0);
  formats_.assign(formats_.size(), 0);
}

std::string PgCursor::text(int column) const {
  const char* bytes = PQgetvalue(rows_, row_, column);
  const int size = PQgetlength(rows_, row_, column);
  switch (PQftype(rows_, column)) {
    case kInt8:
    case kInt4:
    case kInt2:
    case kBool:
      return std::to_string(integer(column));
    case kFloat8:
    case kFloat4: {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", real(column));
      return text;
    }
    default:
      return std::string(bytes, static_cast<std::size_t>(size));
  }
}

std::int64_t PgCursor::integer(int column) const {
  const char* bytes = PQgetvalue(rows_, row_, column);
  switch (PQftype(rows_, column)) {
    case kInt8:
      return static_cast<std::int64_t>(bigEndian(bytes, 8));
    case kInt4:
      return static_cast<std::int32_t>(bigEndian(bytes, 4));
    case kInt2:
      return static_cast<std::int16_t>(bigEndian(bytes, 2));
    case kBool:
      return bytes[0] != 0 ? 1 : 0;
    case kFloat8:
    case kFloat4:
      return static_cast<std::int64_t>(real(column));
    default:
      return std::strtoll(text(column).c_str(), nullptr, 10);
  }
}

double PgCursor::real(int column) const {
  const char* bytes = PQgetvalue(rows_, row_, column);
  switch (PQftype(rows_, column)) {
    case kFloat8: {
      const std::uint64_t raw = bigEndian(bytes, 8);
      double value = 0;
      std::memcpy(&value, &raw, sizeof value);
      return value;
    }
    case kFloat4: {
      const auto raw = static_cast<std::uint32_t>(bigEndian(bytes, 4));
      float value = 0;
      std::memcpy(&value, &raw, sizeof value);
      return value;
    }
    default:
      return static_cast<double>(integer(column));
  }
}

}  // namespace

std::string withoutPassword(const std::string& uri) {
  std::string shown = uri;
  const std::size_t scheme = shown.find("://");
  if (scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t at = shown.find('@', start);
    const std::size_t slash = shown.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      const std::size_t colon = shown.find(':', start);
      if (colon != std::string::npos && colon < at) shown.erase(colon, at - colon);
    }
  }
  // password=... among the parameters
  for (std::size_t at = shown.find("password="); at != std::string::npos;
       at = shown.find("password=", at)) {
    if (at > 0 && shown[at - 1] != '?' && shown[at - 1] != '&') {
      at += 9;
      continue;
    }
    const std::size_t end = shown.find('&', at);
    shown.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  while (!shown.empty() && (shown.back() == '&' || shown.back() == '?')) shown.pop_back();
  return shown;
}

// The grants are made here rather than left to ALTER DEFAULT PRIVILEGES in init's SQL: default
// privileges reach only the tables of the role that set them, and a record may be upgraded by
// another (a second administrator, a superuser); and they would reach every table that role ever
// makes in the schema, ours or not. The migration knows exactly what it made.
void keepingRoleRights(Connection& connection, const std::function<void()>& change) {
  std::vector<RecordRole> granted;
  std::unique_ptr<Cursor> role = connection.prepare(
      "SELECT count(*) FROM pg_catalog.pg_roles WHERE rolname = ?1 AND "
      "has_table_privilege(oid, 'schema_version', 'SELECT')",
      false);
  for (const RecordRole& each : kRecordRoles) {
    role->bindText(1, each.name);
    if (role->step() && role->integer(0) > 0) granted.push_back(each);
    role->reset();
  }
  // What ON ALL TABLES and ON ALL SEQUENCES name (views too), as SQL quotes each name.
  const auto relations = [&connection] {
    std::set<std::pair<std::string, bool>> found;
    std::unique_ptr<Cursor> listed = connection.prepare(
        "SELECT c.oid::regclass::text, c.relkind = 'S' FROM pg_catalog.pg_class c "
        "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'p', 'v', "
        "'m', 'f', 'S')",
        false);
    while (listed->step()) found.emplace(listed->text(0), listed->integer(1) != 0);
    return found;
  };
  const std::set<std::pair<std::string, bool>> before =
      granted.empty() ? std::set<std::pair<std::string, bool>>{} : relations();
  change();
  if (granted.empty()) return;
  for (const auto& [name, sequence] : relations()) {
    if (before.contains({name, sequence})) continue;
    for (const RecordRole& each : granted) {
      const char* rights = sequence ? each.sequenceRights : each.tableRights;
      if (rights == nullptr) continue;
      connection.exec(std::string("GRANT ") + rights + (sequence ? " ON SEQUENCE " : " ON TABLE ") +
                      name + " TO " + each.name);
    }
  }
}

std::unique_ptr<Connection> openPostgres(const std::string& uri, std::string& name,
                                         const Database::BusyNotice& busyNotice) {
  name = withoutPassword(uri);
  return std::make_unique<PgConnection>(uri, name, busyNotice);
}

}  // namespace labdesk::course
