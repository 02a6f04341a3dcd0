// The master file and the send file of a run hold the same blocks; where they differ, one of them
// was edited or damaged after the run. Both copies stay in the course record; this finds where
// they disagree.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "course/course_store.h"

namespace labdesk::course {

struct Disagreement {
  enum class Kind {
    differs,       // the same question answered with other words in the two copies
    onlyInMaster,  // missing from the send file
    onlyInSend,    // missing from the master file
  };
  Kind kind = Kind::differs;
  std::string student;
  std::string assignment;
  std::string runDate;  // YYYY-MM-DD
  std::string runTime;
  std::string questionText;
  std::string blockKind;  // "response" or "note"
  // Where the block is in the copy that has it; for `differs`, the send file's copy, with the
  // master file's in `otherPath` and `otherLine`.
  std::string path;
  std::int64_t line = 0;
  std::string otherPath;
  std::int64_t otherLine = 0;
};

// Each disagreement between a master file and a send file over one run, for the runs named, or
// for every run when `runs` is nothing. A run only one kind of file holds has none.
void forEachDisagreement(Database& db, const std::optional<std::set<std::string>>& runs,
                         const std::function<void(const Disagreement&)>& each);

// "Ann Lee's run of 2026-12-07 14:03:27, assignment 001: ..." as a warning says it.
std::string describe(const Disagreement& disagreement);

}  // namespace labdesk::course
