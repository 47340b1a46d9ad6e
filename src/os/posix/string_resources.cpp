#include "os/string_resources.h"

#include "os/fault_injection.h"

namespace halvo::os {

size_t LoadStringResource(ModuleHandle /*module*/, uint32_t /*id*/, char16_t* out,
                          size_t capacity) {
  (void)FaultInjected(OsConcern::kStringResources);  // the answer is "none" either way
  if (out != nullptr && capacity > 0) {
    out[0] = u'\0';
  }
  return 0;
}

}  // namespace halvo::os
