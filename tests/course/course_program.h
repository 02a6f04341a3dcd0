// The built labdesk-course run as the instructor runs it, with its standard output where a test
// puts it (a file, /dev/full) and its standard error captured; and a temporary folder to run it in.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace labdesk::testing {

struct ProgramRun {
  int status;  // the exit status; -1 when it had not ended after the time allowed (then killed)
  std::string out;
  std::string err;
};

class CourseProgramTest {
 public:
  CourseProgramTest() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "labdesk-course-run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    dir_ = pattern;
  }
  ~CourseProgramTest() { std::filesystem::remove_all(dir_); }

  std::string at(const std::string& name) const { return (dir_ / name).string(); }

  static std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Starts labdesk-course with the arguments in the folder, without waiting for it; its standard
  // output goes to `outPath`, its standard error to `errPath`.
  pid_t start(const std::vector<std::string>& arguments, const std::string& outPath,
              const std::string& errPath) const {
    std::vector<std::string> argv{LABDESK_COURSE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || outFd < 0 || errFd < 0 || ::dup2(in, 0) < 0 || ::dup2(outFd, 1) < 0 ||
          ::dup2(errFd, 2) < 0 || ::chdir(dir_.c_str()) != 0) {
        ::_exit(127);
      }
      ::execv(pointers[0], pointers.data());
      ::_exit(127);
    }
    return child;
  }

  // Runs labdesk-course with the arguments, standard output to `outPath` (empty: captured).
  ProgramRun run(const std::vector<std::string>& arguments, const std::string& outPath = {}) {
    const std::string captured = at(".out"), errors = at(".err");
    const std::string out = outPath.empty() ? captured : outPath;
    const pid_t child = start(arguments, out, errors);
    // A hang is a fault to report, not a test run that never ends.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return {-1, contentOf(captured), contentOf(errors)};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {exitStatus, outPath.empty() ? contentOf(captured) : std::string(), contentOf(errors)};
  }

 protected:
  std::filesystem::path dir_;
};

}  // namespace labdesk::testing
