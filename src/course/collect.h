// labdesk-course collect: the students' record files into the course record, in one
// transaction, with every problem found reported.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "course/record_sources.h"

namespace labdesk::course {

struct CollectRequest {
  std::string database;
  std::optional<std::string> roster;
  std::vector<std::string> paths;
  bool progress = false;  // a progress bar on standard error
  // Runs after each file's blocks are stored, inside the transaction (a test's way in).
  std::function<void(std::size_t filesStored)> afterFileStored;
  SourceLimits limits{};
  // The bank file or folder named with --bank; without one, the bank files of `bankFolders`.
  std::optional<std::filesystem::path> bank{};
  std::vector<std::filesystem::path> bankFolders{};
};

// Returns the exit status: 0, or 1 when an error was reported or the collect was stopped.
int collect(const CollectRequest& request, std::ostream& out, std::ostream& err);

}  // namespace labdesk::course
