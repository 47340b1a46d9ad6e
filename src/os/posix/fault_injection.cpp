/*
 * Removes a variable from the process's environment through POSIX unsetenv.
 */
#include "os/fault_injection.h"

#include <cstdlib>

namespace halvo::os::fault_detail {

void RemoveEnvironmentVariable(const char* name) {
  ::unsetenv(name);
}

}  // namespace halvo::os::fault_detail
