// What the fuzz targets share: UTF-16 text from the fuzzer's bytes, files in memory, and a
// platform whose only live part is those files.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/host_files.h"
#include "support/screenless_platform.h"

namespace labdesk::fuzz {

// Two bytes a unit, low byte first; an odd last byte is dropped.
inline std::u16string textOf(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  }
  return text;
}

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// Files held in memory, by program path: the parsers meet the bytes without waiting for a disk.
class MemoryHostFiles : public HostFiles {
 public:
  std::map<std::u16string, std::string> files;

  void createFolder(std::u16string_view) override {}
  int ensureFile(std::u16string_view path) override {
    files.try_emplace(std::u16string(path));
    return 0;
  }
  int appendTogether(std::span<const BlockPart> parts) override {
    for (const BlockPart& part : parts) files[std::u16string(part.path)] += part.bytes;
    return 0;
  }
  bool blockMayRemain() const override { return false; }
  std::vector<RepairedFile> recoverUnfinishedBlocks(RecordFileRule) override { return {}; }
  int readWhole(std::u16string_view path, std::string& bytes) override {
    const auto found = files.find(std::u16string(path));
    if (found == files.end()) return ENOENT;
    bytes = found->second;
    return 0;
  }
  int checkReplaceable(std::u16string_view) override { return 0; }
  int replaceWhole(std::u16string_view path, std::string_view bytes) override {
    files[std::u16string(path)] = bytes;
    return 0;
  }
};

class FilesOnlyPlatform : public ScreenlessPlatform {
 public:
  std::u16string currentDate() override { return u"01-02-2027"; }
  std::u16string currentTime() override { return u"10:00:00"; }
  float secondsSinceMidnight() override { return 0; }
  void seedRandom(float) override {}
  float nextRandom() override { return 0.5f; }
  HostFiles& hostFiles() override { return files; }

  MemoryHostFiles files;
};

}  // namespace labdesk::fuzz
