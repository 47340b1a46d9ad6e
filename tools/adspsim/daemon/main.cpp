// adspsim: the simulated DSP driver for Linux (docs/adspsim.md).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "adspsim/daemon/options.h"
#include "adspsim/daemon/server.h"

namespace {

constexpr int kUsageError = 2;

// A script that captures the output through a pipe sees its end only after the daemon has let go
// of its copies of stdout and stderr.
void DetachStandardStreams() {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  close(null);
}

int ServeInForeground(adspsim::Server& server) {
  std::printf("%s\n", server.ReadyLine().c_str());
  // On a pipe stdout is fully buffered, so without the flush a waiting script would not get the
  // line while Run blocks.
  std::fflush(stdout);
  return server.Run();
}

// The parent returns once the child serves (or has failed), so that a script can go on at once.
int ServeInBackground(const adspsim::Options& options) {
  int pipeFds[2];
  // Carries the child's report. The end of the report is the closing of the pipe, which also
  // happens when the child dies without a word.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    std::perror("adspsim: pipe");
    return 1;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("adspsim: fork");
    return 1;
  }
  if (child > 0) {
    // As long as the parent held this end open, its own read would not reach an end of file.
    close(pipeFds[1]);
    std::string report;
    char chunk[256];
    ssize_t got;
    while ((got = read(pipeFds[0], chunk, sizeof chunk)) != 0) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      report.append(chunk, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    // Success is recognised by the first words of ReadyLine, so the two texts must change
    // together.
    const bool ready = report.rfind("adspsim ready", 0) == 0;
    std::fprintf(
        ready ? stdout : stderr, "%s\n",
        report.empty() ? "adspsim: the simulator ended before it was ready" : report.c_str());
    return ready ? 0 : 1;
  }
  close(pipeFds[0]);
  setsid();
  adspsim::Server server(options);
  std::string error;
  const bool started = server.Start(&error);
  const std::string report = started ? server.ReadyLine() : "adspsim: " + error;
  (void)!write(pipeFds[1], report.data(), report.size());
  // Lets the waiting parent go on; it has to follow Start, whose result the report carries.
  close(pipeFds[1]);
  if (!started) return 1;
  DetachStandardStreams();
  // Comes after Start, which still takes a relative root and log path from the caller's folder.
  if (chdir("/") != 0) return 1;
  return server.Run();
}

}  // namespace

int main(int argc, char** argv) {
  adspsim::Options options;
  std::string error;
  if (!adspsim::ParseOptions(argc - 1, argv + 1, &options, &error)) {
    std::fprintf(stderr, "adspsim: %s\nTry 'adspsim --help' for more information.\n",
                 error.c_str());
    return kUsageError;
  }
  switch (options.action) {
    case adspsim::Action::Help:
      std::fputs(adspsim::UsageText(), stdout);
      return 0;
    case adspsim::Action::Version:
      std::puts("adspsim " HALVO_VERSION);
      return 0;
    case adspsim::Action::Dump:
      return adspsim::RunDump(options.root);
    case adspsim::Action::Stop:
      return adspsim::RunStop(options.root);
    case adspsim::Action::Serve:
      break;
  }
  if (!options.foreground) return ServeInBackground(options);
  adspsim::Server server(options);
  if (!server.Start(&error)) {
    std::fprintf(stderr, "adspsim: %s\n", error.c_str());
    return 1;
  }
  return ServeInForeground(server);
}
