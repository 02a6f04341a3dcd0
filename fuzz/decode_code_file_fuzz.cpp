// The line decoder on any line and code number, and codeFile on any query file.
#include "fuzz_support.h"
#include "runtime/failure.h"
#include "window/cmd_pend_exp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace labdesk;
  static fuzz::FilesOnlyPlatform platform;
  static cmd_pend_exp window(platform, std::vector<std::u16string>{});
  if (size == 0) return 0;
  try {
    static_cast<void>(window.decode(fuzz::textOf(data + 1, size - 1), data[0] % 64));
  } catch (const Failure&) {
    // A code outside 0-255 is failure 5, as the decoder has always raised it.
  }
  const std::string query(reinterpret_cast<const char*>(data + 1), size - 1);
  platform.files.files[u"\\query.txt"] = query;
  try {
    window.codeFile();
  } catch (const Failure&) {
  }
  return 0;
}
