#include "os/stop_request.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace halvo::os {
namespace {

// The wait runs in a child, which reports the name it got through its exit code.
int ChildStoppedBy(int signal) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);  // as the wait does, before telling the parent
    const char byte = 1;
    static_cast<void>(write(ready[1], &byte, 1));
    const char* name = WaitForStopRequest();
    _exit(name == nullptr ? 10 : std::strcmp(name, "SIGINT") == 0 ? 11 : 12);
  }
  char byte = 0;
  static_cast<void>(read(ready[0], &byte, 1));
  close(ready[0]);
  close(ready[1]);
  kill(child, signal);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StopRequest, EndsWithTheSignalThatStoppedIt) {
  EXPECT_EQ(ChildStoppedBy(SIGINT), 11);
  EXPECT_EQ(ChildStoppedBy(SIGTERM), 12);
}

}  // namespace
}  // namespace halvo::os
