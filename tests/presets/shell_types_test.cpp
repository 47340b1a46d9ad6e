// The substitute shell's exports and the library's calls to them agree in every type; checked
// when this unit is compiled. (A unit of its own: the shell's declarations and the control
// library's carry the same names.)
#include <type_traits>

#include "OrvasonicAPOShell64.h"
#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/HalvoFX.h"

static_assert(std::is_same_v<decltype(&::HalvoFX_Initialize), CHalvoFX::InitializeFn>);
static_assert(std::is_same_v<decltype(&::HalvoFX_Uninitialize), CHalvoFX::UninitializeFn>);
static_assert(
    std::is_same_v<decltype(&::HalvoFX_Preset_RegisterFile), CHalvoFX::PresetRegisterFileFn>);
