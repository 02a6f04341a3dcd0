// Finds the files to collect: named files, folders searched recursively, and archives (.zip,
// .tar, .tar.gz) read member by member in memory, never unpacked to disk.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "course/diagnostics.h"

namespace labdesk::course {

struct SourceFile {
  std::string path;  // as given, or "ARCHIVE!/MEMBER" for an archive's member
  std::string bytes;
};

// Calls `found` for every file in turn; what cannot be read is reported, and reading goes on.
// Hidden files and folders (a leading dot) and the __MACOSX folder that archivers add hold no
// hand-ins and are passed over, and so are the course record and its journal files when they
// lie in a folder being searched.
void readSources(const std::vector<std::string>& paths, const std::string& database,
                 Diagnostics& diagnostics, ProgressBar& progress,
                 const std::function<void(SourceFile&&)>& found);

}  // namespace labdesk::course
