// The host's files, reached by the program's own (Windows) paths. Each operation says on its
// line what it returns on failure: an errno value, 0 for success.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace labdesk {

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // Creates the folder and its parents; every failure is ignored.
  virtual void createFolder(std::u16string_view path) = 0;

  // Creates the file empty when it is missing (and makes its folder entry durable); an existing
  // file is left as it is. Returns errno on failure.
  virtual int ensureFile(std::u16string_view path) = 0;

  // Appends the bytes with one write on an O_APPEND descriptor, then fsync. On a short write or
  // a failed fsync the file is cut back to its size before the write. Returns errno on failure;
  // sizeBefore receives the size the file had before the write.
  virtual int appendBlock(std::u16string_view path, std::string_view bytes,
                          std::uint64_t& sizeBefore) = 0;

  // Cuts the file back to `size` bytes and fsyncs it (undoes an append). Returns errno.
  virtual int truncateTo(std::u16string_view path, std::uint64_t size) = 0;

  // Reads the whole file. Returns errno (ENOENT when it does not exist).
  virtual int readWhole(std::u16string_view path, std::string& bytes) = 0;

  // Checks that the file can be created or replaced, without changing it. Returns errno.
  virtual int checkReplaceable(std::u16string_view path) = 0;

  // Replaces the file's content with the bytes, durably (a new file renamed over the old one).
  // Returns errno.
  virtual int replaceWhole(std::u16string_view path, std::string_view bytes) = 0;
};

// The real files, under a data root that stands for the drive letters (see drive_paths.h). The
// system calls go through virtual hooks so that tests can inject faults into the real path.
class PosixHostFiles : public HostFiles {
 public:
  explicit PosixHostFiles(std::string dataRoot);

  void createFolder(std::u16string_view path) override;
  int ensureFile(std::u16string_view path) override;
  int appendBlock(std::u16string_view path, std::string_view bytes,
                  std::uint64_t& sizeBefore) override;
  int truncateTo(std::u16string_view path, std::uint64_t size) override;
  int readWhole(std::u16string_view path, std::string& bytes) override;
  int checkReplaceable(std::u16string_view path) override;
  int replaceWhole(std::u16string_view path, std::string_view bytes) override;

  // Where a program path lands on this host.
  std::string hostPathOf(std::u16string_view path) const;
  const std::string& dataRoot() const { return dataRoot_; }

 protected:
  // System-call hooks: each returns what the system call returns and leaves errno set.
  virtual int sysOpen(const char* path, int flags, unsigned mode);
  virtual long sysWrite(int fd, const char* data, std::size_t size);
  virtual int sysFsync(int fd);

 private:
  std::string dataRoot_;
};

}  // namespace labdesk
