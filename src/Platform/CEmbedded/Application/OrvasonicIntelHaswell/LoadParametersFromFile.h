// LoadParametersFromFile's work behind the export: the parameter file through the shell module.
#pragma once

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/HalvoFX.h"

// Loads the shell module into shell, opens one instance of it for this library and asks it to
// register the file (first) with the second text (third). Answers whether the shell took the
// file; never throws. The instance is closed and the module released when shell is destroyed,
// which the caller does after its exit trace line.
[[nodiscard]] bool LoadParametersThroughShell(CHalvoFX& shell, const char16_t* first,
                                              const char16_t* third) noexcept;
