// The DLL's entry point: records the module handle on process attach and does nothing else on any
// notification. Declared with the plain types of its signature (HINSTANCE, DWORD, LPVOID), so that
// no system header is needed here.
#include <cstdint>

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/LibraryModule.h"

namespace {

constexpr unsigned long kProcessAttach = 1;  // DLL_PROCESS_ATTACH
constexpr int kSuccess = 1;                  // TRUE

}  // namespace

extern "C" int __stdcall DllMain(void* module, unsigned long reason, void* /*reserved*/) {
  if (reason == kProcessAttach) RecordLibraryModule(module);
  return kSuccess;
}
