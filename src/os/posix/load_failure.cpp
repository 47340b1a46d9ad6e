/*
 * Hands over dlerror's pending message, which reading clears; null becomes empty.
 */
#include "os/load_failure.h"

#include <dlfcn.h>

namespace halvo::os {

std::string LastLoadFailure() {
  const char* reason = dlerror();
  return reason != nullptr ? reason : "";
}

}  // namespace halvo::os
