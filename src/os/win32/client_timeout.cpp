#include "os/client_timeout.h"

namespace halvo::os {

// Windows hosts set the limit in the registry only: a service's environment is not the user's.
std::optional<std::chrono::milliseconds> TimeoutFromEnvironment() {
  return std::nullopt;
}

}  // namespace halvo::os
