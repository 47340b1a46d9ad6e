// The shell's instances: each holds one control library with one open handle, under a number
// handed out once. The exported functions of OrvasonicAPOShell64.h are thin calls into these.
//
// Nothing here throws; failures are answered as 0/false, and RegisterPresetFile writes one line
// on standard error for each failure it answers.
#pragma once

#include <cstdint>

namespace halvo::shell {

// The text that names the control library: "ExternalModule;" followed by its full file name.
inline constexpr char kExternalModulePrefix[] = "ExternalModule;";
// Opens every line the shell writes on standard error.
inline constexpr char kMessagePrefix[] = "OrvasonicAPOShell64: ";

// An instance for the initialisation text, or 0 when the text is not of that form or the control
// library gives no handle.
[[nodiscard]] uintptr_t OpenInstance(const char* text) noexcept;

// Reads and checks the preset file, then applies the lines that apply on the instance's handle.
// True only when the file was read whole and every change was taken.
[[nodiscard]] bool RegisterPresetFile(uintptr_t instance, const char* file, const char* section,
                                      uint32_t flags) noexcept;

// Closes the instance's handle and releases its control library once no call uses it any more;
// an instance that is not open is passed over.
void CloseInstance(uintptr_t instance) noexcept;

}  // namespace halvo::shell
