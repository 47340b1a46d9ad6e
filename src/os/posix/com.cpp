#include "os/com.h"

#include "os/fault_injection.h"

namespace halvo::os {

// No COM here: there is nothing to initialise and nothing to balance.
// A failed initialisation leaves a scope that initialised nothing, as on Windows.
ComScope::ComScope() {
  (void)FaultInjected(OsConcern::kCom);
}
ComScope::~ComScope() = default;

}  // namespace halvo::os
