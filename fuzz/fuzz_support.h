// What the fuzz targets share: UTF-16 text from the fuzzer's bytes, and a platform whose only
// live part is the host's files in a temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host_files.h"
#include "platform/platform.h"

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
  __builtin_printf("property broken: %s\n", what);
  std::abort();
}

inline std::string temporaryRoot() {
  static const std::string root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "labdesk-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return root;
}

class FilesOnlyPlatform : public Platform {
 public:
  FilesOnlyPlatform() : files_(temporaryRoot()) {}
  std::u16string inputBox(const std::u16string&) override { return {}; }
  void messageBox(const std::u16string&) override {}
  SharedText boxText(TextBox) override { return {}; }
  void setBoxText(TextBox, const SharedText&) override {}
  void appendBoxText(TextBox, const SharedText&) override {}
  void setPictureScaleHeight(PictureBox, double) override {}
  void setPictureScaleWidth(PictureBox, double) override {}
  void drawCircle(PictureBox, double, double, double) override {}
  void putPictureOnClipboard(PictureBox) override {}
  void takePictureFromClipboard(PictureBox) override {}
  void enableTimer() override {}
  void beep() override {}
  std::u16string currentDate() override { return u"01-02-2027"; }
  std::u16string currentTime() override { return u"10:00:00"; }
  float secondsSinceMidnight() override { return 0; }
  void seedRandom(float) override {}
  float nextRandom() override { return 0.5f; }
  HostFiles& hostFiles() override { return files_; }
  void endProgram() override {}

 private:
  PosixHostFiles files_;
};

}  // namespace labdesk::fuzz
