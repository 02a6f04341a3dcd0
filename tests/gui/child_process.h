// This test program run again as a child process, for the tests that must see a process end:
// killed, or ending itself as the desktop ends it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace labdesk::testing {

struct Child {
  pid_t pid = -1;
  int output = -1;  // the read end of the child's standard output
};

// Runs the one test `filter` names in a new process of this program, offscreen, with the
// environment's "NAME=value" entries set over this process's own. pid -1 when it cannot start.
Child spawnThisTest(const std::string& filter, const std::vector<std::string>& environment);

// Reads the child's output until it has said `line` (with its line end) or closed it; returns
// whether it said it. Closes the output.
bool waitForLine(Child& child, const std::string& line);

// Waits for the child to end, killing it after `limit`; returns its wait status, -1 after a kill.
int waitForEnd(Child& child, std::chrono::seconds limit);

}  // namespace labdesk::testing
