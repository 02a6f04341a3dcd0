// Maps the program's Windows paths onto the host's folders under the data root.
#include "platform/drive_paths.h"

#include "runtime/base_folders.h"
#include "runtime/text.h"

namespace labdesk {

namespace {

bool isSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool isDriveLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

std::string defaultDataRoot() {
  return baseFolder("XDG_DATA_HOME", ".local/share") + "/labdesk/drives";
}

std::string defaultStateFolder() {
  return baseFolder("XDG_STATE_HOME", ".local/state") + "/labdesk";
}

std::string mapWindowsPath(std::u16string_view windowsPath, std::string_view dataRoot) {
  std::string hostPath(dataRoot);
  while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.pop_back();

  std::u16string_view rest = windowsPath;
  if (rest.size() >= 2 && rest[1] == u':' && isDriveLetter(rest[0])) {
    hostPath += '/';
    hostPath += static_cast<char>(rest[0] | 0x20);
    rest.remove_prefix(2);
  }
  // "." and ".." are dropped so that no program path reaches outside the data root.
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    const std::u16string_view name = rest.substr(0, end);
    if (!name.empty() && name != u"." && name != u"..") {
      hostPath += '/';
      hostPath += toUtf8(name);
    }
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
  }
  return hostPath;
}

}  // namespace labdesk
