/*
 * Loads the shell module, copies its exported functions into a table of slots and drives one
 * instance through three of them. Load fills the slots, Open turns the initialise slot into an
 * instance, and RegisterFile works on that instance only. Release closes the instance before it
 * frees the module, because the slots point into the module's code.
 */
#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/HalvoFX.h"

#include <cstring>

namespace {

// HalvoFX_Preset_RegisterFile's flags: none.
constexpr uint32_t kRegisterFlags = 0;

}  // namespace

CHalvoFX::CHalvoFX() : m_nInstance(0), m_szModuleName{}, m_Functions{} {}

CHalvoFX::~CHalvoFX() {
  Release();
}

bool CHalvoFX::Load(const char* name, const char* folder) {
  if (name != nullptr && name[0] != '\0') {
    // A cut name would load some other file: a name that does not fit is refused.
    const size_t length = std::strlen(name);
    // 259 characters plus the terminator just fit in the 260 bytes; 260 are refused. The refusal
    // comes before Release, so a module already held stays loaded with its instance open.
    if (length >= kModuleNameBytes) return false;
    std::memcpy(m_szModuleName, name, length + 1);
  }
  // Release leaves m_szModuleName alone, so a null or empty name loads the last accepted name
  // again.
  Release();
  if (m_szModuleName[0] == '\0') return false;
  m_Module = halvo::os::DynamicLibrary::LoadFromFolderOrSystem(folder, m_szModuleName);
  if (!m_Module.IsLoaded()) return false;
  for (size_t position = 0; position < kFunctionCount; ++position) {
    m_Functions[position] = m_Module.FindSymbol(kFunctionNames[position]);
  }
  return true;
}

bool CHalvoFX::Open(const char* text, uint32_t number) {
  Close();
  const auto initialize = reinterpret_cast<InitializeFn>(m_Functions[kInitialize]);
  if (initialize == nullptr) return false;
  m_nInstance = initialize(text, number, m_szModuleName);
  return m_nInstance != 0;
}

bool CHalvoFX::RegisterFile(const char* file, const char* second) {
  const auto registerFile =
      reinterpret_cast<PresetRegisterFileFn>(m_Functions[kPresetRegisterFile]);
  if (m_nInstance == 0 || registerFile == nullptr) return false;
  return registerFile(m_nInstance, file, second, kRegisterFlags) != 0;
}

void CHalvoFX::Close() {
  const auto uninitialize = reinterpret_cast<UninitializeFn>(m_Functions[kUninitialize]);
  if (m_nInstance == 0 || uninitialize == nullptr) return;
  uninitialize(m_nInstance);
  m_nInstance = 0;
}

halvo::os::ProcAddress CHalvoFX::Function(size_t position) const {
  return position < kFunctionCount ? m_Functions[position] : nullptr;
}

void CHalvoFX::Release() {
  Close();
  // Without the shell's HalvoFX_Uninitialize an instance cannot be closed; it goes with the module.
  m_nInstance = 0;
  m_Module.Free();
  m_Functions.fill(nullptr);
}
