// Finds the files to collect: named files, folders searched recursively, and archives (.zip,
// .tar, .tar.gz) read member by member as they come, never unpacked to disk. Every file and member
// is read as a stream, so that what a collect holds does not grow with what it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "course/diagnostics.h"
#include "course/record_reader.h"

namespace labdesk::course {

struct SourceLimits {
  // The most one file or archive member that is not itself an archive may hold.
  std::uint64_t fileBytes = std::uint64_t{64} << 20;
  // The most one collect reads: files as they are on disk, archive members as unpacked.
  std::uint64_t totalBytes = std::uint64_t{4} << 30;
};

// One file or archive member, its bytes read as they come.
class SourceFile : public ByteSource {
 public:
  // As given, or "ARCHIVE!/MEMBER" for an archive's member.
  virtual const std::string& path() const = 0;
  // Whether it could not be read to its end (too large, unreadable, damaged): what was read of it
  // is not to be collected. The sources report why.
  virtual bool failed() const = 0;
};

// Calls `found` for every file in turn; what cannot be read is reported, and reading goes on with
// the next file or member, until the collect's limit is reached. Hidden files and folders (a
// leading dot) and the __MACOSX folder that archivers add hold no hand-ins and are passed over,
// and so are the course record and its journal files when they lie in a folder being searched.
void readSources(const std::vector<std::string>& paths, const std::string& database,
                 const SourceLimits& limits, Diagnostics& diagnostics, ProgressBar& progress,
                 const std::function<void(SourceFile&)>& found);

// A size as the limits are given and told: "64 MiB", "4 GiB", "1000 bytes".
std::string sizeText(std::uint64_t bytes);

}  // namespace labdesk::course
