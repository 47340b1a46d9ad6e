/*
 * Pairs a successful CoInitialize, S_FALSE included, with one CoUninitialize, which COM expects on
 * the same thread.
 */
#include "os/com.h"

#include <objbase.h>
#include <windows.h>

#include "os/fault_injection.h"

namespace halvo::os {

ComScope::ComScope()
    : initialized_(!FaultInjected(OsConcern::kCom) && SUCCEEDED(CoInitialize(nullptr))) {}

ComScope::~ComScope() {
  if (initialized_) {
    CoUninitialize();
  }
}

}  // namespace halvo::os
