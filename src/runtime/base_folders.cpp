// The XDG base folders.
#include "runtime/base_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace labdesk {

std::string homeFolder() {
  // An empty HOME counts as unset and falls through to the password database.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/tmp";
}

std::string baseFolder(const char* variable, std::string_view underHome) {
  // Only an absolute value is used: XDG_DATA_HOME=data gives <home folder>/.local/share.
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
  return homeFolder() + "/" + std::string(underHome);
}

}  // namespace labdesk
