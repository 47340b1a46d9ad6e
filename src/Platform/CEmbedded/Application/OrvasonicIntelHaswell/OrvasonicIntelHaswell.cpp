// The library's six C exports. Each is thin: its entry trace line, a guard against a null handle,
// one call through the control interface (or the shell module), its exit trace line. No exception
// and no allocation failure gets past them to the host.
#include "OrvasonicIntelHaswell.h"

#include <cstdint>
#include <memory>
#include <new>

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/IntelHaswellImpl.h"
#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/LibraryModule.h"
#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/LoadParametersFromFile.h"
#include "control/HalvoOrvasonicGeneric.h"
#include "os/registry.h"
#include "os/string_resources.h"
#include "os/text.h"
#include "trace/format.h"
#include "trace/trace.h"

namespace {

// A text-or-identifier argument below this value is a resource identifier (as MAKEINTRESOURCE
// makes them) and is never read as a pointer.
constexpr uintptr_t kLowestTextAddress = 0x10000;
// A display text can use the whole trace message, no more.
constexpr size_t kDisplayTextUnits = halvo::trace::kTraceBufferUnits;

using DisplayText = char16_t[kDisplayTextUnits];

// Runs body and answers its result, or fallback when anything is thrown: nothing may unwind into
// the host.
template <typename Body, typename Result>
Result Guarded(Body&& body, Result fallback) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

int32_t AsBoolean(bool value) {
  return value ? 1 : 0;
}

CHalvoOrvasonicGeneric* AsControl(HalvoFxHandle handle) {
  return static_cast<CHalvoOrvasonicGeneric*>(handle);
}

// "Debug" of type REG_DWORD sets the trace level; anything else leaves it as it is.
void ReadTraceLevel(const halvo::os::RegistryKey& general) {
  if (!general.IsOpen()) return;
  uint32_t level = 0;
  uint32_t size = sizeof level;
  halvo::os::RegType type = halvo::os::RegType::None;
  if (general.QueryValue(u"Debug", &level, &size, &type) && type == halvo::os::RegType::Dword) {
    halvo::trace::SetLevel(static_cast<int32_t>(level));
  }
}

// The text a text-or-identifier argument shows in the entry line; the empty text when the
// identifier is not found or the text does not convert (or would not fit the trace line).
void MakeDisplayText(const char* argument, DisplayText& text) {
  text[0] = u'\0';
  const auto value = reinterpret_cast<uintptr_t>(argument);
  if (value == 0) return;
  if (value < kLowestTextAddress) {
    // A missing identifier leaves the empty text; the library carries no string table.
    static_cast<void>(halvo::os::LoadStringResource(LibraryModule(), static_cast<uint32_t>(value),
                                                    text, kDisplayTextUnits));
    return;
  }
  if (!halvo::os::AnsiToUtf16(argument, text, kDisplayTextUnits).ok) text[0] = u'\0';
}

// A connected control object, or null; a control whose Initialize fails is destroyed at once.
CHalvoOrvasonicGeneric* CreateConnectedControl(const char* first, uint32_t number,
                                               const char* third) {
  std::unique_ptr<CHalvoOrvasonicGeneric> control(new (std::nothrow) CIntelHaswellManage());
  if (!control) return nullptr;
  if (!control->Initialize(reinterpret_cast<uintptr_t>(first), number,
                           reinterpret_cast<uintptr_t>(third))) {
    return nullptr;
  }
  return control.release();
}

HalvoFxHandle InitializeHandle(const char* first, uint32_t number, const char* third) {
  // Every setting of the call comes from one look at the store, taken afresh on every call, so
  // that a changed "Debug" value takes effect at the next handle.
  const halvo::os::RegistryReadScope settings;
  const halvo::os::RegistryKey general =
      halvo::os::RegistryKey::OpenLocalMachine(halvo::os::kGeneralKey);
  ReadTraceLevel(general);

  DisplayText thirdText;
  DisplayText firstText;
  MakeDisplayText(third, thirdText);
  MakeDisplayText(first, firstText);
  HALVO_TRACE(3, u"HalvoFX_Initialize(\"%s\", %u, \"%s\")", static_cast<const char16_t*>(firstText),
              number, static_cast<const char16_t*>(thirdText));

  CHalvoOrvasonicGeneric* const control =
      Guarded([&] { return CreateConnectedControl(first, number, third); },
              static_cast<CHalvoOrvasonicGeneric*>(nullptr));
  HALVO_TRACE(7, u"%s(...)=0x%x", u"HalvoFX_Initialize", halvo::trace::Low32(control));
  return control;
}

}  // namespace

extern "C" {

HALVOFX_EXPORT HalvoFxHandle HalvoFX_Initialize(const char* first, uint32_t number,
                                                const char* third) {
  return Guarded([&] { return InitializeHandle(first, number, third); },
                 static_cast<HalvoFxHandle>(nullptr));
}

HALVOFX_EXPORT int32_t HalvoFX_Uninitialize(HalvoFxHandle handle) {
  HALVO_TRACE(3, u"HalvoFX_Uninitialize([wfx==0x%x])", halvo::trace::Low32(handle));
  const bool result = Guarded(
      [&] {
        if (handle == nullptr) return false;
        delete AsControl(handle);
        return true;
      },
      false);
  HALVO_TRACE(7, u"%s(...)=%d", u"HalvoFX_Uninitialize", AsBoolean(result));
  return AsBoolean(result);
}

HALVOFX_EXPORT int32_t HalvoFX_IsConnectionActive(HalvoFxHandle handle) {
  HALVO_TRACE(3, u"HalvoFX_IsConnectionActive([wfx==0x%x])", halvo::trace::Low32(handle));
  const bool result =
      Guarded([&] { return handle != nullptr && AsControl(handle)->IsConnectionActive(); }, false);
  HALVO_TRACE(7, u"%s(...)=%d", u"HalvoFX_IsConnectionActive", AsBoolean(result));
  return AsBoolean(result);
}

HALVOFX_EXPORT int32_t HalvoFX_SetParameter(HalvoFxHandle handle, uint32_t id, double value) {
  HALVO_TRACE(3, u"HalvoFX_SetParameter([wfx==0x%x], %u, %g)", halvo::trace::Low32(handle), id,
              value);
  const bool result = Guarded(
      [&] { return handle != nullptr && AsControl(handle)->SetParameter(id, value); }, false);
  HALVO_TRACE(7, u"%s(...)=%d", u"HalvoFX_SetParameter", AsBoolean(result));
  return AsBoolean(result);
}

HALVOFX_EXPORT int32_t HalvoFX_GetParameter(HalvoFxHandle handle, uint32_t id, double* value) {
  HALVO_TRACE(3, u"HalvoFX_GetParameter(0x%x, %u, *)", halvo::trace::Low32(handle), id);
  const bool result = Guarded(
      [&] { return handle != nullptr && AsControl(handle)->GetParameter(id, value); }, false);
  char16_t valueText[halvo::trace::kDoubleTextUnits] = u"NULL";
  if (value != nullptr && halvo::trace::IsEnabled(7)) {
    halvo::trace::FormatText(valueText, halvo::trace::kDoubleTextUnits, u"%g", *value);
  }
  HALVO_TRACE(7, u"HalvoFX_GetParameter(_, _, %s)=%d", static_cast<const char16_t*>(valueText),
              AsBoolean(result));
  return AsBoolean(result);
}

HALVOFX_EXPORT int32_t LoadParametersFromFile(const char16_t* first, uint32_t number,
                                              const char16_t* third) {
  HALVO_TRACE(3, u"LoadParametersFromFile(\"%s\", %u, \"%s\")", first, number, third);
  CHalvoFX shell;
  const int32_t result =
      LoadParametersThroughShell(shell, first, third) ? HALVOFX_S_OK : HALVOFX_E_FAIL;
  HALVO_TRACE(7, u"%s(...)=0x%x", u"LoadParametersFromFile", static_cast<uint32_t>(result));
  return result;  // the shell's instance is closed and the module released on the way out
}

}  // extern "C"
