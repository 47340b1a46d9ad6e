/*
 * Starts the running executable again with posix_spawn and keeps the child's pid until it is
 * reaped. A pid of -1 means no child: Start needs that state, and Wait and Kill return to it. Wait
 * polls and falls back on Kill at its limit; the destructor calls Kill too.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <thread>

#include "shared_state/child_process.h"

extern char** environ;

namespace halvo::testing {
namespace {

std::string OwnExecutable() {
  char path[PATH_MAX];
  // readlink adds no terminating null, so its result gives the length.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  // A child ended by SIGKILL (9) gives 137.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

ChildProcess::~ChildProcess() {
  Kill();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : m_Process(other.m_Process) {
  // Otherwise the destructor of `other` would kill the child now held here.
  other.m_Process = -1;
}

bool ChildProcess::Start(const std::string& test, const Environment& environment) {
  const std::string executable = OwnExecutable();
  if (m_Process != -1 || executable.empty()) {
    return false;
  }
  std::vector<std::string> arguments = {executable, "--gtest_filter=" + test,
                                        "--gtest_also_run_disabled_tests", "--gtest_brief=1"};
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    variables.emplace_back(*entry);
  }
  for (const auto& [name, value] : environment) {
    variables.push_back(name + "=" + value);
  }
  // These pointers lead into the strings above, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : variables) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
    return false;
  }
  m_Process = pid;
  return true;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (m_Process == -1) {
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(static_cast<pid_t>(m_Process), &status, WNOHANG);
    if (done == static_cast<pid_t>(m_Process)) {
      // A reaped pid may be reused, so Kill must no longer signal it.
      m_Process = -1;
      return ExitCodeOf(status);
    }
    // Tested after the poll, so even a zero limit finds a child that has already ended.
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
      Kill();
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::Kill() {
  if (m_Process == -1) {
    return;
  }
  ::kill(static_cast<pid_t>(m_Process), SIGKILL);
  int status = 0;
  ::waitpid(static_cast<pid_t>(m_Process), &status, 0);
  m_Process = -1;
}

}  // namespace halvo::testing
