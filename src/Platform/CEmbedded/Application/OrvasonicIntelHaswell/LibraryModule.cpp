#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/LibraryModule.h"

#include <atomic>

namespace {

// Written once by the loader's thread before any export runs; atomic so that no export thread
// races with that write in the memory model's sense.
std::atomic<void*> libraryModule{nullptr};

}  // namespace

void RecordLibraryModule(void* module) noexcept {
  libraryModule.store(module, std::memory_order_release);
}

void* LibraryModule() noexcept {
  return libraryModule.load(std::memory_order_acquire);
}
