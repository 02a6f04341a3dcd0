// Line input over any file: the lines and their ends give back the file's bytes.
#include "fuzz_support.h"
#include "runtime/codec.h"
#include "runtime/failure.h"
#include "runtime/numbered_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static labdesk::fuzz::MemoryHostFiles host;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  host.files[u"c:\\lines.txt"] = bytes;
  labdesk::FileTable files(host);
  files.open(1, u"c:\\lines.txt", labdesk::FileMode::input);
  std::string joined;
  while (!files.atEnd(1)) {
    joined += labdesk::encodeWindows1252(files.lineInput(1));
    joined += "\r";
  }
  // Every CR LF and every CR (and the missing end of the last line) became one CR.
  std::string expected;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    expected += bytes[i];
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  if (!expected.empty() && expected.back() != '\r') expected += '\r';
  if (joined != expected) labdesk::fuzz::fail("lines do not give back the file");
  try {
    files.lineInput(1);
    labdesk::fuzz::fail("input past the end");
  } catch (const labdesk::Failure& failure) {
    if (failure.number() != labdesk::failure::kInputPastEnd) labdesk::fuzz::fail("not 62");
  }
  files.close(1);
  return 0;
}
