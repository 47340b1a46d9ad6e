#include "support/posix/simulator_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace adspsim::testing {
namespace {

constexpr char kDeviceRootVariable[] = "HALVO_DEVICE_ROOT";

// Starts the program with its standard output on a pipe; returns the pid and the read end.
pid_t Spawn(const std::vector<std::string>& arguments, int* output) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::vector<char*> argv;
  std::string program = ADSPSIM_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // A test that dies (a crash, a time-out) takes its foreground daemon with it, cleanly.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(fds[1], STDOUT_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  *output = fds[0];
  return pid;
}

// Reads until `stop` returns true on what was read, or the end of the stream.
std::string ReadUntil(int fd, bool (*stop)(const std::string&)) {
  std::string text;
  char chunk[4096];
  while (!stop(text)) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

SimulatorProcess::SimulatorProcess(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"--root", m_sRoot, "--foreground"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  m_nPid = Spawn(all, &m_nOutput);
  if (m_nPid < 0) {
    m_sStartError = "cannot start " ADSPSIM_PROGRAM;
    return;
  }
  const std::string line =
      ReadUntil(m_nOutput, [](const std::string& text) { return text.find('\n') != text.npos; });
  if (line.rfind("adspsim ready", 0) != 0) {
    m_sStartError = "adspsim did not become ready: " + line;
    Reap();
  }
}

SimulatorProcess::~SimulatorProcess() {
  if (Running()) {
    kill(m_nPid, SIGTERM);
    Reap();
  }
  if (m_nOutput >= 0) close(m_nOutput);
}

std::string SimulatorProcess::InterfaceFolder() const {
  return m_sRoot + "/{75A73EF4-699E-4E19-ACAC-8631A3095AD7}";
}

int SimulatorProcess::RunProgram(const std::vector<std::string>& arguments, std::string* output) {
  int fd = -1;
  const pid_t pid = Spawn(arguments, &fd);
  if (pid < 0) return -1;
  *output = ReadUntil(fd, [](const std::string&) { return false; });
  close(fd);
  return WaitFor(pid);
}

std::optional<std::string> SimulatorProcess::DumpText() const {
  std::string text;
  if (RunProgram({"--root", m_sRoot, "--dump"}, &text) != 0) return std::nullopt;
  return text;
}

std::optional<SimulatorState> SimulatorProcess::State() const {
  const std::optional<std::string> text = DumpText();
  if (!text) return std::nullopt;
  return ParseDump(*text);
}

int SimulatorProcess::Stop() {
  std::string ignored;
  const int status = RunProgram({"--root", m_sRoot, "--stop"}, &ignored);
  if (Running()) Reap();
  return status;
}

void SimulatorProcess::Kill() {
  if (!Running()) return;
  kill(m_nPid, SIGKILL);
  Reap();
}

void SimulatorProcess::Reap() {
  if (m_nPid > 0) (void)WaitFor(m_nPid);
  m_nPid = -1;
}

ScopedDeviceRoot::ScopedDeviceRoot(const std::string& root)
    : m_Variable(kDeviceRootVariable, root) {}

}  // namespace adspsim::testing
