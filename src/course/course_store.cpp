// Opening the course record in either store, and bringing its schema up to date.
#include "course/course_store.h"

#include <ctime>
#include <filesystem>

#include "course/postgres_store.h"
#include "course/question_numbers.h"
#include "course/sqlite_store.h"

namespace labdesk::course {

bool isPostgresTarget(std::string_view target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::string recordTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

std::string targetName(const std::string& target) {
  return isPostgresTarget(target) ? withoutPassword(target) : target;
}

Database::Database(const std::string& target, Mode mode, BusyNotice busyNotice)
    : target_(target),
      name_(target),
      postgres_(isPostgresTarget(target)),
      busyNotice_(std::move(busyNotice)) {
  if (postgres_) {
    connection_ = openPostgres(target, name_, busyNotice_);
  } else {
    if (mode != Mode::create && !std::filesystem::exists(target)) {
      throw StoreError("no course database " + target + " (labdesk-course collect makes one)");
    }
    connection_ = openSqlite(target, mode != Mode::readOnly, busyNotice_);
  }
  bringUpToDate(mode);
}

Database::~Database() = default;

void Database::bringUpToDate(Mode mode) {
  const std::int64_t found = connection_->schemaVersion();
  if (found == kSchemaVersion) return;
  if (found > kSchemaVersion) {
    throw StoreError(name_ + " is a course record of version " + std::to_string(found) +
                     "; this labdesk-course reads version " + std::to_string(kSchemaVersion) +
                     " and older: use the newer labdesk-course that wrote it");
  }
  if (found == 0) {
    const bool empty = connection_->isEmpty();
    if (empty && mode != Mode::create) {
      throw StoreError(name_ + " holds no course record yet (labdesk-course collect makes one)");
    }
    // A file of another program is left as it is, not even locked. (A PostgreSQL database is
    // looked at again below: another collect may be making the schema this moment.)
    if (!empty && !postgres_) throw StoreError(name_ + " is not a labdesk-course database");
  }
  // An older record is brought up to date even by a command that only reads it: the migration is
  // one transaction, so it is whole or not done at all.
  if (mode == Mode::readOnly && !postgres_) {
    connection_.reset();
    connection_ = openSqlite(target_, true, busyNotice_);
  }
  // What is there is looked at again under the writer's lock: another command may have made or
  // migrated the schema meanwhile.
  Transaction transaction(*this);
  const std::int64_t now = connection_->schemaVersion();
  if (now == 0 && !connection_->isEmpty()) {
    throw StoreError(name_ + " is not a labdesk-course database");
  }
  if (now != kSchemaVersion) {
    migrate(now);
    connection_->setSchemaVersion(kSchemaVersion);
  }
  transaction.commit();
  // A command that reads goes on as it began: read-only, with a reader's cache.
  if (mode == Mode::readOnly && !postgres_) {
    connection_.reset();
    connection_ = openSqlite(target_, false, busyNotice_);
  }
}

// Each version's additions in turn, from the one found (0: an empty store).
void Database::migrate(std::int64_t from) {
  if (postgres_) {
    const auto upgrade = [this, from] {
      // PostgreSQL records began at version 2.
      if (from == 0) exec(kPostgresSchema);
      if (from <= 2) exec(kPostgresSchemaVersion3);
      if (from <= 3) exec(kPostgresSchemaVersion4);
    };
    // A new record has no roles yet: init prints their grants after making it.
    if (from == 0) {
      upgrade();
    } else {
      keepingRoleRights(*connection_, upgrade);
    }
    return;
  }
  if (from == 0) {
    exec(kSchemaVersion1);
    exec(kSchemaVersion2);
  } else if (from == 1) {
    migrateFromVersion1();
  }
  if (from <= 2) exec(kSchemaVersion3);
  if (from <= 3) exec(kSchemaVersion4);
}

void Database::migrateFromVersion1() {
  exec(kSchemaVersion2);
  // Version 1 kept one copy of each block, the one it was stored from.
  exec("INSERT INTO copies (entry_id, file_id, line) SELECT id, file_id, line FROM entries");
  Statement lines(*this, "SELECT DISTINCT question_text FROM entries");
  std::vector<std::pair<std::string, int>> marked;
  while (lines.step()) {
    const std::string line = lines.text(0);
    if (const std::optional<int> number = markedQuestionOf(line))
      marked.emplace_back(line, *number);
  }
  Statement mark(*this, "UPDATE entries SET marked_question = ?2 WHERE question_text = ?1");
  for (const auto& [line, number] : marked) {
    mark.bind(1, line).bind(2, static_cast<std::int64_t>(number));
    mark.step();
    mark.reset();
  }
}

}  // namespace labdesk::course
