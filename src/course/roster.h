// The class list: who should hand in. Kept in the course record, so that every export and report
// can show who is missing and who handed in without being on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "course/course_store.h"
#include "course/diagnostics.h"

namespace labdesk::course {

struct RosterStudent {
  std::string name;
  std::string initials;
  std::string studentId;
  std::string email;
  std::size_t line = 0;  // in the roster file
};

// One name a line, or CSV whose first line names its columns: "name" (required), "initials",
// "student id" and "e-mail" (also written "student_id", "id", "email"), in any order and
// capitals. Read through the opening that never waits on a FIFO, within `limit` bytes. Nothing,
// with the problem reported, when it cannot be read.
std::optional<std::vector<RosterStudent>> readRoster(const std::string& path, std::uint64_t limit,
                                                     Diagnostics& diagnostics);

// What makes two spellings of a name one student: "Chen, Bo Q", "Bo Chen" and "bo  CHEN" give
// the same key. The family name comes last or before a comma; the first given name and the family
// name are compared, in any capitals, and middle names and initials are passed over.
std::string rosterKey(std::string_view name);

// Replaces the roster kept in the course record.
void storeRoster(Database& db, const std::string& source,
                 const std::vector<RosterStudent>& students);
// The roster kept in the course record, in its order; empty when none was given.
std::vector<RosterStudent> loadRoster(Database& db);

}  // namespace labdesk::course
