// The drafts folder: where the answer box's unrecorded text is kept between runs, outside the
// working folder and its record files. Names are relative to the folder ("x.txt",
// "set-aside/x.txt"). Writing goes on in the background, in the order asked, so that typing
// never waits for the disk; every file is written whole, atomically and durably, so a crash
// leaves the old file or the new one.
#pragma once

#include <string>

namespace labdesk {

class DraftFiles {
 public:
  // What went wrong with a file: its host path and why, in words; no reason: nothing.
  struct Problem {
    std::string path;
    std::string reason;
  };

  virtual ~DraftFiles() = default;

  // Replaces the file with the bytes. A replacement of the same file that has not started yet
  // gives way to this one: only the newest text matters.
  virtual void replace(std::string name, std::string bytes) = 0;
  // Writes a new file, never over one that exists: a name already taken gets " (2)", " (3)" ...
  // before its extension.
  virtual void add(std::string name, std::string bytes) = 0;
  // Removes the file; a missing file is no problem.
  virtual void remove(std::string name) = 0;
  // Waits until everything asked so far is done.
  virtual void finish() = 0;
  // Reads the file once everything asked so far is done, without waiting on anything that is not
  // a regular file: that is refused (kNotARegularFile, or EISDIR for a folder), and so is a file
  // too large to be a draft (EFBIG). Returns errno, ENOENT when missing.
  virtual int read(const std::string& name, std::string& bytes) = 0;
  // The first problem since the last call; an empty reason when there was none.
  virtual Problem takeProblem() = 0;
  // The folder's host path, for what the student is told.
  virtual std::string folder() const = 0;
};

}  // namespace labdesk
