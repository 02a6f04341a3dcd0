// A HostFiles that passes every call on to another: a test's or a benchmark's wrapper overrides
// only what it changes or watches.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host_files.h"

namespace labdesk::testing {

// Every override calls the same member on the target and returns its result unchanged; a subclass
// overrides only what it changes or watches.
class ForwardingHostFiles : public HostFiles {
 public:
  // Only a reference is held, so the target must outlive this wrapper.
  explicit ForwardingHostFiles(HostFiles& to) : to_(to) {}

  void createFolder(std::u16string_view path) override { to_.createFolder(path); }
  int ensureFile(std::u16string_view path) override { return to_.ensureFile(path); }
  int appendTogether(std::span<const BlockPart> parts) override {
    return to_.appendTogether(parts);
  }
  bool blockMayRemain() const override { return to_.blockMayRemain(); }
  // The record-file rule is passed on as given, so the target decides which files it repairs.
  std::vector<RepairedFile> recoverUnfinishedBlocks(RecordFileRule isRecordFile) override {
    return to_.recoverUnfinishedBlocks(isRecordFile);
  }
  int readWhole(std::u16string_view path, std::string& bytes) override {
    return to_.readWhole(path, bytes);
  }
  int readInPieces(std::u16string_view path,
                   const std::function<void(std::string_view piece)>& take) override {
    // The callback is forwarded by reference, so each piece goes straight to the caller's
    // function.
    return to_.readInPieces(path, take);
  }
  int checkReplaceable(std::u16string_view path) override { return to_.checkReplaceable(path); }
  int replaceWhole(std::u16string_view path, std::string_view bytes) override {
    return to_.replaceWhole(path, bytes);
  }

 private:
  HostFiles& to_;
};

}  // namespace labdesk::testing
