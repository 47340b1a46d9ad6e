// Reports the file name of the module that holds it, as the control library learns its own.
#include <cstddef>

#include "os/dynamic_library.h"

extern "C" __attribute__((visibility("default"))) bool halvo_own_file_name(char* out,
                                                                           std::size_t capacity) {
  return halvo::os::ModuleFileName(
      halvo::os::ModuleOfAddress(reinterpret_cast<const void*>(&halvo_own_file_name)), out,
      capacity);
}
