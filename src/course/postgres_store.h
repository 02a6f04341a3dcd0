// The course record in a PostgreSQL database, for a department whose instructors and graders
// share one record.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "course/course_store.h"

namespace labdesk::course {

// Connects with libpq's own URI syntax, so that host=, sslmode=, a service and the PG...
// environment variables all work, and a password comes from libpq's password file. `name` is
// set to the URI without its password, for messages.
// A transaction that writes holds the record's writer lock, so that collects from several
// machines take turns instead of deadlocking over the same blocks; one that waits for it tells
// `busyNotice` once.
std::unique_ptr<Connection> openPostgres(const std::string& uri, std::string& name,
                                         const Database::BusyNotice& busyNotice);

// The roles a department gives its people (`labdesk-course init` prints the grants that make
// them), and what each may do with every table of the record and with the sequences that number
// new rows (nullptr: nothing).
struct RecordRole {
  const char* name;
  const char* tableRights;
  const char* sequenceRights;
};
inline constexpr RecordRole kRecordRoles[] = {
    {"labdesk_instructor", "SELECT, INSERT, UPDATE, DELETE", "USAGE, SELECT"},
    {"labdesk_reader", "SELECT", nullptr},
};

// Runs `change` (a migration, inside its transaction) and gives each role of kRecordRoles that
// can read the record the rights it has on every table also on the tables and sequences the
// change made, so that an upgrade takes no right away from the roles init set up. A role that
// cannot read the record gets nothing: roles belong to the whole server, and a record whose owner
// never granted them stays closed to them.
void keepingRoleRights(Connection& connection, const std::function<void()>& change);

// The URI as messages show it: without a password in its user part or its parameters.
std::string withoutPassword(const std::string& uri);

}  // namespace labdesk::course
