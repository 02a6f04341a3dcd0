// The course record in a SQLite file.
#pragma once

#include <memory>
#include <string>

#include "course/course_store.h"

namespace labdesk::course {

// Opens the file, read-only or to write (made when missing); a connection that finds the file
// busy with another command's transaction waits up to 30 seconds, telling `busyNotice` once.
std::unique_ptr<Connection> openSqlite(const std::string& path, bool write,
                                       const Database::BusyNotice& busyNotice);

}  // namespace labdesk::course
