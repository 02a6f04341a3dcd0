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
std::unique_ptr<Connection> openPostgres(const std::string& uri, std::string& name);

// The URI as messages show it: without a password in its user part or its parameters.
std::string withoutPassword(const std::string& uri);

}  // namespace labdesk::course
