// A fake shell module (see fake_shell.h). Its behaviour is chosen when it is built:
//   FAKE_SHELL_INSTANCE        what HalvoFX_Initialize answers (0: no instance)
//   FAKE_SHELL_REGISTER_ANSWER what HalvoFX_Preset_RegisterFile answers
//   FAKE_SHELL_HAS_INITIALIZE, FAKE_SHELL_HAS_REGISTER   0 leaves the function out
// The shell's function types come from CHalvoFX, so a fake and the library cannot disagree.
#include <cstring>
#include <type_traits>

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/HalvoFX.h"
#include "fake_shell.h"

namespace {

FakeShellRecord record;

void Note(char call) {
  if (record.callCount < kFakeShellMaxCalls) record.calls[record.callCount++] = call;
}

void Keep(FakeShellText& kept, const char* text) {
  kept.isNull = text == nullptr;
  kept.text[0] = '\0';
  if (text != nullptr) {
    std::strncpy(kept.text, text, kFakeShellTextBytes - 1);
    kept.text[kFakeShellTextBytes - 1] = '\0';
  }
}

}  // namespace

extern "C" {

FakeShellRecord* FakeShell_Record() {
  return &record;
}

#if FAKE_SHELL_HAS_INITIALIZE
uintptr_t HalvoFX_Initialize(const char* text, uint32_t number, const char* moduleName) {
  Note('I');
  Keep(record.initText, text);
  record.initNumber = number;
  Keep(record.initModuleName, moduleName);
  return static_cast<uintptr_t>(FAKE_SHELL_INSTANCE);
}
static_assert(std::is_same_v<decltype(&HalvoFX_Initialize), CHalvoFX::InitializeFn>);
#endif

void HalvoFX_Uninitialize(uintptr_t instance) {
  Note('U');
  record.uninitializeInstance = instance;
}
static_assert(std::is_same_v<decltype(&HalvoFX_Uninitialize), CHalvoFX::UninitializeFn>);

#if FAKE_SHELL_HAS_REGISTER
uint8_t HalvoFX_Preset_RegisterFile(uintptr_t instance, const char* file, const char* second,
                                    uint32_t flags) {
  Note('R');
  record.registerInstance = instance;
  Keep(record.registerFile, file);
  Keep(record.registerSecond, second);
  record.registerFlags = flags;
  return FAKE_SHELL_REGISTER_ANSWER;
}
static_assert(
    std::is_same_v<decltype(&HalvoFX_Preset_RegisterFile), CHalvoFX::PresetRegisterFileFn>);
#endif

}  // extern "C"
