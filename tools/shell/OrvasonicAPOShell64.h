// The substitute shell module: OrvasonicAPOShell64.dll (Windows) or libOrvasonicAPOShell64.so
// (Linux), with the 40 HalvoFX_ functions of the shell's export table, so that a preset file
// handed to the control library's LoadParametersFromFile reaches the effect chain.
//
// Three functions work; the other 37 exist so that a caller resolving the whole table finds every
// name, and answer 0 (failure, or a null result) whatever they are given.
//
//   HalvoFX_Initialize(text, number, moduleName): text is "ExternalModule;" followed by the full
//     file name of the control library; that library is loaded by its full path and one control
//     handle is opened through its own HalvoFX_Initialize. Answers the instance, or 0 when the
//     text is not of that form (a relative path included) or the library cannot be loaded or gives
//     no handle. number and moduleName are not used.
//   HalvoFX_Preset_RegisterFile(instance, file, section, flags): reads the preset file whole
//     (docs/presets.md) and checks every line, then applies the lines that apply through the
//     control library's HalvoFX_SetParameter, in file order. section (narrow, ANSI code page;
//     null or empty: none) names the preset section to apply; flags must be 0. Answers 1 only
//     when the whole file was read and every change taken; otherwise 0 and one line on standard
//     error naming the file, the line and the reason. A file that fails its checks changes
//     nothing; a change the control library refuses stops the rest.
//   HalvoFX_Uninitialize(instance): closes the handle and releases the control library. An
//     instance that is not open (never opened, or closed already) is passed over.
//
// Instances are numbers handed out once, never addresses: a stale or foreign value finds no
// instance and is refused. Every function may be called from any thread; calls on one instance
// are serialised.
#pragma once

#include <stdint.h>

// Set by the shell's own build on POSIX; on Windows its .def file names the exports.
#ifndef HALVO_SHELL_EXPORT
#define HALVO_SHELL_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

HALVO_SHELL_EXPORT uintptr_t HalvoFX_Initialize(const char* text, uint32_t number,
                                                const char* moduleName);
HALVO_SHELL_EXPORT void HalvoFX_Uninitialize(uintptr_t instance);
HALVO_SHELL_EXPORT uint8_t HalvoFX_Preset_RegisterFile(uintptr_t instance, const char* file,
                                                       const char* section, uint32_t flags);

#ifdef __cplusplus
}
#endif

// The names that answer 0, in the table's order.
#define HALVO_SHELL_UNSUPPORTED_FUNCTIONS(X)   \
  X(HalvoFX_IsConnectionActive)                \
  X(HalvoFX_SetParameter)                      \
  X(HalvoFX_GetParameter)                      \
  X(HalvoFX_GetParametersArray)                \
  X(HalvoFX_SetParametersArray)                \
  X(HalvoFX_SetChunk)                          \
  X(HalvoFX_GetChunk)                          \
  X(HalvoFX_SetBypassMode)                     \
  X(HalvoFX_SetDoubleBufferingMode)            \
  X(HalvoFX_SetProperty)                       \
  X(HalvoFX_GetProperty)                       \
  X(HalvoFX_RegisterChangeNotification)        \
  X(HalvoFX_VendorSpecific)                    \
  X(HalvoFX_Preset_SaveDefault)                \
  X(HalvoFX_Preset_SaveDefault2)               \
  X(HalvoFX_Preset_RegisterMem)                \
  X(HalvoFX_Preset_SetActive)                  \
  X(HalvoFX_Preset_GetActive)                  \
  X(HalvoFX_Preset_SetParameter)               \
  X(HalvoFX_Preset_GetParameter)               \
  X(HalvoFX_Preset_GetDefaultParameter)        \
  X(HalvoFX_Preset_RevertToDefault)            \
  X(HalvoFX_Preset_SetType)                    \
  X(HalvoFX_Preset_GetType)                    \
  X(HalvoFX_Preset_GetDefaultType)             \
  X(HalvoFX_Preset_GetName)                    \
  X(HalvoFX_Preset_GetCount)                   \
  X(HalvoFX_Preset_GetNameW)                   \
  X(HalvoFX_Preset_SetNameW)                   \
  X(HalvoFX_Preset_GetParametersArray)         \
  X(HalvoFX_Preset_SetParametersArray)         \
  X(HalvoFX_Preset_Add)                        \
  X(HalvoFX_Preset_Delete)                     \
  X(HalvoFX_Preset_GetOutputName)              \
  X(HalvoFX_Preset_RegisterChangeNotification) \
  X(HalvoFX_CreatePluginWindow)                \
  X(HalvoFX_DetachPluginWindow)
