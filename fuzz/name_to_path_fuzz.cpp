// A student's name to the record file names and on to the host's paths: always inside the
// working folder, never a name the file system refuses for its length.
#include "fuzz_support.h"
#include "platform/drive_paths.h"
#include "window/file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace labdesk;
  const std::u16string name = fuzz::textOf(data, size);
  const std::u16string part = nameInFileNames(name);
  if (part != nameInFileNames(name)) fuzz::fail("not stable");
  const std::string root = "/root-of-drives";
  const std::string folder = root + "/z/izerevad/";
  for (const std::u16string& file : {u"masterFile_" + part + u".txt", u"send_0102" + part + u".txt",
                                     u"notes_" + part + u".txt"}) {
    const std::string host = mapWindowsPath(u"z:\\izerevad\\" + file, root);
    if (!host.starts_with(folder)) fuzz::fail("outside the working folder");
    const std::string leaf = host.substr(folder.size());
    if (leaf.find('/') != std::string::npos) fuzz::fail("outside the working folder");
    if (leaf.size() > kLongestFileName) fuzz::fail("file name too long");
  }
  // Any program path stays under the data root, with no "." or ".." left in it.
  const std::string host = mapWindowsPath(name, root);
  if (!host.starts_with(root)) fuzz::fail("outside the data root");
  if (host.find("/../") != std::string::npos || host.ends_with("/..") ||
      host.find("/./") != std::string::npos || host.ends_with("/.")) {
    fuzz::fail("a dot folder in the path");
  }
  return 0;
}
