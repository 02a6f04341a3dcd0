// What the record commands share when they write or read the record files.
#pragma once

#include <initializer_list>

#include "platform/platform.h"
#include "runtime/failure.h"
#include "runtime/numbered_files.h"

namespace labdesk::record {

// Makes sure none of the numbers is open before a command opens them. No number stays open
// between events, so one that is holds at most the output of an attempt already reported as
// failed: it is dropped, never committed, so that block cannot land late.
void dropLeftoverNumbers(FileTable& files, std::initializer_list<int> numbers);

// A record command that failed: whatever it opened is closed without writing, and the student
// sees the general error message with the failure number. The boxes and the run state are the
// caller's to leave alone, so the student can simply try again.
void reportRecordFailure(Platform& platform, FileTable& files, const Failure& failure);

}  // namespace labdesk::record
