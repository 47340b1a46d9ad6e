/*
 * Waits for SIGINT or SIGTERM and returns the name of the one that came, or null on failure.
 */
#include "os/stop_request.h"

#include <pthread.h>
#include <signal.h>

namespace halvo::os {

const char* WaitForStopRequest() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  // Blocked first, so that a signal stays pending for sigwait instead of ending the process.
  if (pthread_sigmask(SIG_BLOCK, &stops, nullptr) != 0) return nullptr;
  int signal = 0;
  if (sigwait(&stops, &signal) != 0) return nullptr;
  return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace halvo::os
