// labdesk-course check: not built yet.
#include <cstdio>

#include "course/commands.h"

namespace labdesk::course {

int checkCommand(const QStringList&) {
  std::fprintf(stderr, "labdesk-course: this command is not available yet\n");
  return 2;
}

}  // namespace labdesk::course
