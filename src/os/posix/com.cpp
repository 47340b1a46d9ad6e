#include "os/com.h"

namespace halvo::os {

// No COM here: there is nothing to initialise and nothing to balance.
ComScope::ComScope() = default;
ComScope::~ComScope() = default;

}  // namespace halvo::os
