// Helper of exports_test under Wine: loads the DLL by file name, as any host does, and calls every
// export on the device-absent path, so that dbgview can show the trace lines they write.
// Exit status 0 when each call answered as documented.
#include <windows.h>

#include "OrvasonicIntelHaswell.h"

namespace {

template <typename Function>
Function Find(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

int main() {
  HMODULE library =
      LoadLibraryExW(L"OrvasonicIntelHaswell.dll", nullptr,
                     LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return 3;
  const auto initialize = Find<HalvoFX_InitializeFn>(library, "HalvoFX_Initialize");
  const auto uninitialize = Find<HalvoFX_UninitializeFn>(library, "HalvoFX_Uninitialize");
  const auto isActive = Find<HalvoFX_IsConnectionActiveFn>(library, "HalvoFX_IsConnectionActive");
  const auto setParameter = Find<HalvoFX_SetParameterFn>(library, "HalvoFX_SetParameter");
  const auto getParameter = Find<HalvoFX_GetParameterFn>(library, "HalvoFX_GetParameter");
  const auto loadFile = Find<LoadParametersFromFileFn>(library, "LoadParametersFromFile");
  if (!initialize || !uninitialize || !isActive || !setParameter || !getParameter || !loadFile) {
    return 4;
  }

  bool answered = true;
  // Without a device every handle is null; identifiers below 0x10000 are never read as pointers.
  answered &= initialize(nullptr, 0, nullptr) == nullptr;
  answered &= initialize(HALVOFX_TEXT_ID(1), 7, "render") == nullptr;
  answered &= initialize("host", 42, HALVOFX_TEXT_ID(0xFFFF)) == nullptr;
  double value = 2.5;
  answered &= uninitialize(nullptr) == 0;
  answered &= isActive(nullptr) == 0;
  answered &= setParameter(nullptr, 2, 1.0) == 0;
  answered &= getParameter(nullptr, 2, &value) == 0;
  answered &= getParameter(nullptr, 2, nullptr) == 0;
  answered &= value == 2.5;
  answered &= loadFile(u"preset.xml", 3, nullptr) == HALVOFX_E_FAIL;
  FreeLibrary(library);
  return answered ? 0 : 5;
}
