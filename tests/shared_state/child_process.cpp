/*
 * Reads an environment variable; unset and empty ones look alike to callers.
 */
#include "shared_state/child_process.h"

#include <cstdlib>

namespace halvo::testing {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace halvo::testing
