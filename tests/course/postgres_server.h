// A throw-away PostgreSQL server for the tests: a cluster made with initdb in a temporary folder,
// listening on a Unix socket in that folder only (no TCP port), stopped and removed when the
// object goes, also when a test failed. The server refuses to run as root, so when the tests run
// as root the cluster belongs to the unprivileged user "nobody".
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace labdesk::testing {

class PostgresServer {
 public:
  PostgresServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "labdesk-pg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    dir_ = pattern;
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr) throw std::runtime_error("no user nobody to run PostgreSQL as");
      uid_ = nobody->pw_uid;
      gid_ = nobody->pw_gid;
      if (::chown(dir_.c_str(), uid_, gid_) != 0) throw std::runtime_error("cannot chown");
    }
    const std::string bin = binFolder();
    run({bin + "/initdb", "-D", dir_ + "/data", "-U", "labdesk", "--auth=trust", "-E", "UTF8",
         "--locale=C", "--no-sync"});
    start();
  }
  ~PostgresServer() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  void start() {
    run({binFolder() + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/log", "-w", "-o",
         "-c listen_addresses='' -c unix_socket_directories='" + dir_ +
             "' -c fsync=off -c max_connections=40",
         "start"});
    running_ = true;
  }
  void stop() {
    if (!running_) return;
    running_ = false;
    run({binFolder() + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
  }

  // A new empty database of this name, and the URI that reaches it.
  std::string createDatabase(const std::string& name) {
    run({binFolder() + "/createdb", "-h", dir_, "-U", "labdesk", name});
    return uri(name);
  }
  std::string uri(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + dir_ + "&user=labdesk";
  }
  const std::string& folder() const { return dir_; }

 private:
  static std::string binFolder() {
    FILE* pipe = ::popen("pg_config --bindir", "r");
    if (pipe == nullptr) throw std::runtime_error("no pg_config");
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    std::string folder = read ? line : "";
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
    if (folder.empty()) throw std::runtime_error("pg_config names no bin folder");
    return folder;
  }

  // Runs a server program as the cluster's owner, its output in the folder's log, and waits.
  void run(std::vector<std::string> arguments) const {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string log = dir_ + "/commands.log";
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) {
      if (uid_ != 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)) {
        ::_exit(126);
      }
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      const int in = ::open("/dev/null", O_RDONLY);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      if (in >= 0) ::dup2(in, 0);
      ::chdir(dir_.c_str());
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error(arguments.front() + " failed; see " + log);
    }
  }

  std::string dir_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool running_ = false;
};

}  // namespace labdesk::testing
