// The host's files, reached by the program's own (Windows) paths: the numbered files write
// through this interface and never learn where the host keeps its files (the platform's
// PosixHostFiles does). Each operation says on its line what it returns on failure: an errno
// value, 0 for success.
#pragma once

#include <cerrno>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace labdesk {

// One file's part of a block: the file's program path and the bytes it receives.
struct BlockPart {
  std::u16string_view path;
  std::string_view bytes;
};

// What the start-up recovery did to one file of a block that an earlier run left unfinished.
struct RepairedFile {
  enum class Outcome {
    completed,  // the rest of the block was added
    cutBack,    // the unfinished block was taken out
    leftAlone,  // the file does not end as the block left it: nothing was changed
    // The intent names a file that is none of the program's record files: it was not touched.
    notARecordFile,
  };
  // The program path of a record file; for notARecordFile, the host's path the intent named.
  std::u16string path;
  Outcome outcome;
};

// Whether a program path names one of the program's own record files.
using RecordFileRule = bool (*)(std::u16string_view path);

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // Creates the folder and its parents; every failure is ignored.
  virtual void createFolder(std::u16string_view path) = 0;

  // Creates the file empty when it is missing (and makes its folder entry durable); an existing
  // file is left as it is. Anything but a regular file is refused. Returns errno on failure.
  virtual int ensureFile(std::u16string_view path) = 0;

  // Appends each part's bytes to its file, as one block: either every file receives its part
  // durably or none keeps any of it. Other labdesk writers of the same files are kept out until
  // the block is durable or taken back out. Returns errno on failure.
  virtual int appendTogether(std::span<const BlockPart> parts) = 0;

  // Whether a failed block could not be taken back out of a file. Such a block is taken out
  // before the next block is written (that append fails while it cannot be), or finished at the
  // next start when the program ends first; it never lands twice.
  virtual bool blockMayRemain() const = 0;

  // Finishes or takes out the blocks that earlier runs left unfinished (the program was killed
  // or lost its power while writing them): afterwards every file holds its old bytes plus whole
  // blocks, and a block is in all of its files or in none. Call at start, before any write.
  // An intent is a file anyone who can write the state folder can make: only the record files
  // that `isRecordFile` accepts, where the program itself would write them, are touched.
  virtual std::vector<RepairedFile> recoverUnfinishedBlocks(RecordFileRule isRecordFile) = 0;

  // Reads the whole file; anything but a regular file is refused. Returns errno (ENOENT when it
  // does not exist).
  virtual int readWhole(std::u16string_view path, std::string& bytes) = 0;

  // Reads the file from start to end, handing `take` one piece after another, so that a file of
  // megabytes is never held whole; anything but a regular file is refused. Returns errno as
  // readWhole does; a failure after some pieces were taken returns it too.
  virtual int readInPieces(std::u16string_view path,
                           const std::function<void(std::string_view piece)>& take) {
    std::string bytes;
    if (const int error = readWhole(path, bytes); error != 0) return error;
    if (!bytes.empty()) take(bytes);
    return 0;
  }

  // Checks that the file can be created or replaced, without changing it. Returns errno.
  virtual int checkReplaceable(std::u16string_view path) = 0;

  // Replaces the file's content with the bytes, durably (a new file renamed over the old one).
  // Returns errno.
  virtual int replaceWhole(std::u16string_view path, std::string_view bytes) = 0;
};

// The errno a file that is not a regular file (a FIFO, socket, device or folder) is refused with.
inline constexpr int kNotARegularFile = EINVAL;

}  // namespace labdesk
