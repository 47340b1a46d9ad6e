// The shell's 40 exports: three thin calls into the instances, 37 that answer 0.
#include "OrvasonicAPOShell64.h"

#include "shell_instance.h"

extern "C" {

uintptr_t HalvoFX_Initialize(const char* text, uint32_t /*number*/, const char* /*moduleName*/) {
  return halvo::shell::OpenInstance(text);
}

void HalvoFX_Uninitialize(uintptr_t instance) {
  halvo::shell::CloseInstance(instance);
}

uint8_t HalvoFX_Preset_RegisterFile(uintptr_t instance, const char* file, const char* section,
                                    uint32_t flags) {
  return halvo::shell::RegisterPresetFile(instance, file, section, flags) ? 1 : 0;
}

// Declared without parameters: the x64 calling conventions let a caller pass any arguments to a
// function that reads none.
#define HALVO_SHELL_ANSWER_ZERO(name)   \
  HALVO_SHELL_EXPORT uintptr_t name() { \
    return 0;                           \
  }
HALVO_SHELL_UNSUPPORTED_FUNCTIONS(HALVO_SHELL_ANSWER_ZERO)
#undef HALVO_SHELL_ANSWER_ZERO

}  // extern "C"
