// The host's files as POSIX keeps them: durable appends and replacements under a data root, and
// the start-up recovery of blocks that a killed run left unfinished.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host_files.h"

namespace labdesk {

// The real files, under a data root that stands for the drive letters (see drive_paths.h). A
// block's intent (which files, their lengths before, the block's bytes) is made durable in
// <state root>/intents before the block goes to its files, and cleared once the files are
// durable (intent_record.h holds its format); the start-up recovery reads the intents that runs
// left behind. Opening, writing, syncing and cutting back a file go through virtual hooks, so that
// tests can inject faults into the real path.
class PosixHostFiles : public HostFiles {
 public:
  // How long a writer waits, by default, for another to finish with a file before it gives up.
  static constexpr std::chrono::milliseconds kLockTimeout{5000};

  // The intents go to <stateRoot>/intents; with the data root alone, to the folder
  // <dataRoot>/.labdesk-state, which keeps a test's or a benchmark's files in one place.
  explicit PosixHostFiles(std::string dataRoot,
                          std::chrono::milliseconds lockTimeout = kLockTimeout);
  PosixHostFiles(std::string dataRoot, std::string stateRoot,
                 std::chrono::milliseconds lockTimeout = kLockTimeout);
  ~PosixHostFiles() override;
  PosixHostFiles(const PosixHostFiles&) = delete;
  PosixHostFiles& operator=(const PosixHostFiles&) = delete;

  void createFolder(std::u16string_view path) override;
  int ensureFile(std::u16string_view path) override;
  int appendTogether(std::span<const BlockPart> parts) override;
  bool blockMayRemain() const override { return unsettled_.has_value(); }
  std::vector<RepairedFile> recoverUnfinishedBlocks(RecordFileRule isRecordFile) override;
  int readWhole(std::u16string_view path, std::string& bytes) override;
  int readInPieces(std::u16string_view path,
                   const std::function<void(std::string_view piece)>& take) override;
  int checkReplaceable(std::u16string_view path) override;
  int replaceWhole(std::u16string_view path, std::string_view bytes) override;

  // Closes this process's intent file and removes it, as the destructor does; a program that ends
  // without running its destructors calls it first. An unsettled block's intent stays, for the
  // next start. A later block makes a new intent file.
  void closeIntentFile();

  // A file of a block as the writer holds it: open, locked, with its length before the block.
  struct HeldFile {
    std::u16string path;
    std::string hostPath;
    // The block's bytes for this file: the caller's while its append lasts, else held by `kept`.
    std::string_view bytes;
    std::shared_ptr<const std::string> kept;
    int fd = -1;
    std::uint64_t sizeBefore = 0;
  };

 protected:
  // System-call hooks: each returns what the system call returns and leaves errno set.
  virtual int sysOpen(const char* path, int flags, unsigned mode);
  virtual long sysWrite(int fd, const char* data, std::size_t size);
  virtual int sysFsync(int fd);
  virtual int sysTruncate(int fd, std::uint64_t size);

 private:
  // Each member is defined in the source of its job: posix_host_files.cpp (paths, opening files,
  // folders), file_locks.cpp (lockAll, release), block_append.cpp (the block's append and this
  // process's intent file), block_recovery.cpp (settleBlock and the start-up recovery).

  // Where a program path lands on this host.
  std::string hostPathOf(std::u16string_view path) const;
  // Opens a regular file to append to; returns the descriptor, or minus errno.
  int openRecordFile(const std::string& hostPath, bool create, bool& created);
  // Makes a new folder entry durable, opening the folder through the hook.
  void syncFolderOf(const std::string& path);
  // Locks the open files of a block, in the order of their host paths.
  int lockAll(std::vector<HeldFile>& held);
  // Closes the files, which lets their locks go.
  void release(std::vector<HeldFile>& held);
  // Appends the bytes with one write and syncs them; returns errno (ENOSPC for a short write).
  int appendDurably(int fd, std::string_view bytes);
  // Makes the block's intent durable in this process's intent file (made at the first block).
  // Returns errno.
  int writeIntent(const std::vector<HeldFile>& held);
  // Marks the intent file cleared.
  void clearIntent();
  // Takes the unsettled block out of its files, or fails with errno while it cannot.
  int settleUnsettled();
  // Takes a block out of its files, or completes it; see block_recovery.cpp.
  int settleBlock(std::vector<HeldFile>& held, bool preferCutBack,
                  std::vector<RepairedFile>* report);

  static constexpr std::string_view kIntentSuffix = ".intent";
  std::string intentFolder() const { return stateRoot_ + "/intents"; }

  std::string dataRoot_;
  std::string stateRoot_;
  std::chrono::milliseconds lockTimeout_;
  // This process's intent file: opened and locked at the first block, empty between blocks.
  int intentFd_ = -1;
  long intentOwner_ = 0;  // the process that opened it (a forked child makes its own)
  std::string intentPath_;
  // A failed block that could not be taken back out: its files stay open and locked, so no
  // other writer appends behind it, until it is taken out.
  std::optional<std::vector<HeldFile>> unsettled_;
};

}  // namespace labdesk
