// The course record in a PostgreSQL database, for a department whose instructors and graders
// share one record.
#pragma once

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

// The URI as messages show it: without a password in its user part or its parameters.
std::string withoutPassword(const std::string& uri);

}  // namespace labdesk::course
