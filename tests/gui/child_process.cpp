// This test program again, as a child process.
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <thread>

namespace labdesk::testing {

// Builds argv and envp in local strings that must outlive the posix_spawn call; any failure
// returns a default Child, with pid -1 and output -1.
Child spawnThisTest(const std::string& filter, const std::vector<std::string>& environment) {
  // pipeEnds[0] is the read end the parent keeps, and pipeEnds[1] becomes the child's standard
  // output.
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  // On Linux this path names the running program's executable, so the child runs this same test
  // binary.
  std::string program = "/proc/self/exe";
  std::string filterOption = "--gtest_filter=" + filter;
  std::vector<char*> argv{program.data(), filterOption.data(), nullptr};

  std::vector<std::string> variables = environment;
  // Appended after the caller's entries, so setHere below also leaves out any QT_QPA_PLATFORM that
  // this process has.
  variables.emplace_back("QT_QPA_PLATFORM=offscreen");
  const auto setHere = [&variables](std::string_view variable) {
    // The name keeps its '=', so "HOME=/x" gives "HOME=", which does not match "HOMEDIR=...". An
    // entry without '=' gives npos + 1 == 0, an empty name that every entry starts with, so that
    // entry is dropped.
    const std::string_view name = variable.substr(0, variable.find('=') + 1);
    for (const std::string& set : variables) {
      if (set.starts_with(name)) return true;
    }
    return false;
  };
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!setHere(*variable)) variables.emplace_back(*variable);
  }
  std::vector<char*> envp;
  // envp points into the strings of variables, so variables must not grow after this or the
  // pointers could dangle.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  Child child;
  const int spawned =
      posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    return {};
  }
  child.output = pipeEnds[0];
  return child;
}

// Keeps everything read so far, so a line split across reads (say "ty" and then "ped\n") is still
// found. The loop stops at the first match, at end of file (0) or at an error (-1).
bool waitForLine(Child& child, const std::string& line) {
  std::string said;
  char buffer[256];
  for (ssize_t got; said.find(line) == std::string::npos &&
                    (got = ::read(child.output, buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(child.output);
  child.output = -1;
  // Checked again because the loop may also have ended on end of file or an error.
  return said.find(line) != std::string::npos;
}

int waitForEnd(Child& child, std::chrono::seconds limit) {
  // What the child writes is read and dropped, so that it never waits on a full pipe.
  if (child.output >= 0) ::fcntl(child.output, F_SETFL, O_NONBLOCK);
  const auto drain = [&child] {
    char buffer[4096];
    while (child.output >= 0 && ::read(child.output, buffer, sizeof buffer) > 0) {
    }
  };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // WNOHANG gives 0 while the child runs. The pid (with status filled) or -1 on error ends the
  // loop.
  while (::waitpid(child.pid, &status, WNOHANG) == 0) {
    drain();
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (child.output >= 0) ::close(child.output);
  child.output = -1;
  return status;
}

}  // namespace labdesk::testing
