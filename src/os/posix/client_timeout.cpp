/*
 * Reads the client timeout from the environment. An unset variable and a bad value both give no
 * value, so the caller can turn to its next source; only the bad value is reported.
 */
#include "os/client_timeout.h"

#include <cstdlib>
#include <string>

#include "os/posix/error_line.h"

namespace halvo::os {

std::optional<std::chrono::milliseconds> TimeoutFromEnvironment() {
  const char* text = std::getenv(kTimeoutVariable);
  if (text == nullptr) {
    return std::nullopt;
  }
  const auto milliseconds = ParseTimeout(text);
  if (!milliseconds) {
    posix::ReportError(std::string(kTimeoutVariable) + "=" + posix::Quoted(text) +
                       " is no number of milliseconds from 1 to " +
                       std::to_string(kMaxClientTimeout.count()) + "; it is passed over");
  }
  return milliseconds;
}

}  // namespace halvo::os
