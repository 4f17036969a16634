#pragma once
// A program started as a child process with its output streams in files, for the tests that
// signal it or kill it while it works. The time limits here are safety nets, not measures: a
// child that outlives one is killed and the test fails instead of hanging.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace molvera::testkit {

// Starts `argv` (argv[0] the program's path) with standard output and error written to the two
// files and `environment` ("NAME=value", replacing this process's value of NAME) added to this
// process's environment. -1 when it cannot start.
inline pid_t StartChild(std::vector<std::string> argv, const std::filesystem::path& out,
                        const std::filesystem::path& err, const std::vector<std::string>& environment = {}) {
  std::vector<std::string> env = environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& mine : environment) replaced = replaced || mine.rfind(name, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  std::vector<char*> args, envp;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Whether a process (not necessarily a child of this one) has ended: gone, or a zombie its
// parent has not reaped yet (which still answers a signal of 0).
inline bool ProcessEnded(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

// Polls until `ready()` holds while the child runs: true then; false when the child has ended
// first (its wait status in `*status`) or `limit` has passed.
inline bool WaitWhileRunning(pid_t pid, const std::function<bool()>& ready, std::chrono::seconds limit,
                             int* status) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (ready()) return true;
    if (waitpid(pid, status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The child's wait status once it has ended; nullopt (and the child killed) when it has not
// ended within `limit`.
inline std::optional<int> WaitForChild(pid_t pid, std::chrono::seconds limit) {
  int status = 0;
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

}  // namespace molvera::testkit
