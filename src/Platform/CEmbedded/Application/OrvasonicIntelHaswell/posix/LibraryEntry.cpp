// The shared object's entry point: a constructor that the loader runs when the library is loaded
// into a process, before dlopen returns and so before any export can run. It records the
// library's own module, found from an address inside it.
#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/LibraryModule.h"
#include "os/dynamic_library.h"

namespace {

[[gnu::constructor]] void RecordOwnModule() {
  RecordLibraryModule(halvo::os::ModuleOfAddress(reinterpret_cast<const void*>(&RecordOwnModule)));
}

}  // namespace
