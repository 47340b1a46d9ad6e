#include "os/com.h"

#include <objbase.h>
#include <windows.h>

namespace halvo::os {

ComScope::ComScope() : initialized_(SUCCEEDED(CoInitialize(nullptr))) {}

ComScope::~ComScope() {
  if (initialized_) {
    CoUninitialize();
  }
}

}  // namespace halvo::os
