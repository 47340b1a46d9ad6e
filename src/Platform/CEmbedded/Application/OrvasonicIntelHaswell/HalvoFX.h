// CHalvoFX: the external shell module as LoadParametersFromFile uses it. It loads the module,
// resolves the 40 functions of the shell's export table by name, opens at most one shell instance
// and, when it goes, closes the instance and releases the module.
//
// Where the module is looked for: in the folder given to Load (this library's own) first, and
// otherwise in the system's own places only, never in the current directory or along PATH
// (os/dynamic_library.h, LoadFromFolderOrSystem).
//
// Not thread-safe: one CHalvoFX belongs to one call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "os/dynamic_library.h"

class CHalvoFX {
 public:
  // The shell's export table, in its order; a slot stays null when the module lacks the name.
  static constexpr size_t kFunctionCount = 40;
  static constexpr std::array<const char*, kFunctionCount> kFunctionNames = {
      "HalvoFX_Initialize",
      "HalvoFX_Uninitialize",
      "HalvoFX_IsConnectionActive",
      "HalvoFX_SetParameter",
      "HalvoFX_GetParameter",
      "HalvoFX_GetParametersArray",
      "HalvoFX_SetParametersArray",
      "HalvoFX_SetChunk",
      "HalvoFX_GetChunk",
      "HalvoFX_SetBypassMode",
      "HalvoFX_SetDoubleBufferingMode",
      "HalvoFX_SetProperty",
      "HalvoFX_GetProperty",
      "HalvoFX_RegisterChangeNotification",
      "HalvoFX_VendorSpecific",
      "HalvoFX_Preset_SaveDefault",
      "HalvoFX_Preset_SaveDefault2",
      "HalvoFX_Preset_RegisterFile",
      "HalvoFX_Preset_RegisterMem",
      "HalvoFX_Preset_SetActive",
      "HalvoFX_Preset_GetActive",
      "HalvoFX_Preset_SetParameter",
      "HalvoFX_Preset_GetParameter",
      "HalvoFX_Preset_GetDefaultParameter",
      "HalvoFX_Preset_RevertToDefault",
      "HalvoFX_Preset_SetType",
      "HalvoFX_Preset_GetType",
      "HalvoFX_Preset_GetDefaultType",
      "HalvoFX_Preset_GetName",
      "HalvoFX_Preset_GetCount",
      "HalvoFX_Preset_GetNameW",
      "HalvoFX_Preset_SetNameW",
      "HalvoFX_Preset_GetParametersArray",
      "HalvoFX_Preset_SetParametersArray",
      "HalvoFX_Preset_Add",
      "HalvoFX_Preset_Delete",
      "HalvoFX_Preset_GetOutputName",
      "HalvoFX_Preset_RegisterChangeNotification",
      "HalvoFX_CreatePluginWindow",
      "HalvoFX_DetachPluginWindow",
  };

  // Positions of the three functions this library calls.
  static constexpr size_t kInitialize = 0;
  static constexpr size_t kUninitialize = 1;
  static constexpr size_t kPresetRegisterFile = 17;

  // The shell's side of those calls.
  using InitializeFn = uintptr_t (*)(const char* text, uint32_t number, const char* moduleName);
  using UninitializeFn = void (*)(uintptr_t instance);
  using PresetRegisterFileFn = uint8_t (*)(uintptr_t instance, const char* file, const char* second,
                                           uint32_t flags);

  // Room for a file name, its terminator included.
  static constexpr size_t kModuleNameBytes = 260;

  // Holds nothing: no module, no instance, an empty module name, every slot null.
  CHalvoFX();
  // Close(), then releases the module.
  virtual ~CHalvoFX();
  CHalvoFX(const CHalvoFX&) = delete;
  CHalvoFX& operator=(const CHalvoFX&) = delete;

  // Releases a module already held (its instance closed first), then loads the module by its
  // file name: `name` when given and not empty (it becomes the module name), else the module name
  // held. `folder` (absolute; null or empty: none) is looked in first. False when the name is
  // empty, longer than kModuleNameBytes - 1 or not a bare file name, or when no module loads;
  // otherwise every slot holds the module's function of that name, or null.
  [[nodiscard]] bool Load(const char* name, const char* folder);

  // The shell's HalvoFX_Initialize(text, number, module name): false when the function is missing
  // or answers no instance. An instance already open is closed first.
  [[nodiscard]] bool Open(const char* text, uint32_t number);

  // The shell's HalvoFX_Preset_RegisterFile(instance, file, second, 0) on the open instance: true
  // when it answers non-zero; false without an instance or when the function is missing.
  [[nodiscard]] bool RegisterFile(const char* file, const char* second);

  // The shell's HalvoFX_Uninitialize on the open instance, once; the instance is then 0.
  void Close();

  [[nodiscard]] bool IsLoaded() const { return m_Module.IsLoaded(); }
  [[nodiscard]] uintptr_t Instance() const { return m_nInstance; }
  [[nodiscard]] const char* ModuleName() const { return m_szModuleName; }
  // The slot at position (null beyond the table).
  [[nodiscard]] halvo::os::ProcAddress Function(size_t position) const;

 private:
  void Release();

  halvo::os::DynamicLibrary m_Module;
  uintptr_t m_nInstance;
  char m_szModuleName[kModuleNameBytes];
  std::array<halvo::os::ProcAddress, kFunctionCount> m_Functions;
};
