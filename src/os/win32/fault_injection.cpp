#include "os/fault_injection.h"

#include <cstdlib>

namespace halvo::os::fault_detail {

void RemoveEnvironmentVariable(const char* name) {
  ::_putenv_s(name, "");  // an empty value removes the variable
}

}  // namespace halvo::os::fault_detail
