// Fake shell modules for the tests of LoadParametersFromFile: each is built from fake_shell.cpp
// with one behaviour (CMakeLists.txt) and copied beside a copy of the control library under the
// shell's file name. Every call it receives is written into its record, which a test reads by
// loading the same file itself and calling FakeShell_Record: the module then stays loaded, so the
// record outlives the library's own release of it.
#pragma once

#include <stdint.h>

extern "C" {

inline constexpr uint32_t kFakeShellMaxCalls = 16;
inline constexpr uint32_t kFakeShellTextBytes = 1024;

// A text argument as received: null, or its first kFakeShellTextBytes - 1 bytes.
struct FakeShellText {
  bool isNull;
  char text[kFakeShellTextBytes];
};

struct FakeShellRecord {
  // Calls in order: 'I' HalvoFX_Initialize, 'R' HalvoFX_Preset_RegisterFile, 'U'
  // HalvoFX_Uninitialize.
  char calls[kFakeShellMaxCalls + 1];
  uint32_t callCount;
  FakeShellText initText;
  uint32_t initNumber;
  FakeShellText initModuleName;
  uintptr_t registerInstance;
  FakeShellText registerFile;
  FakeShellText registerSecond;
  uint32_t registerFlags;
  uintptr_t uninitializeInstance;
};

using FakeShellRecordFn = FakeShellRecord* (*)();

}  // extern "C"

// The instance every fake that gives one answers: all 64 bits of it must arrive.
inline constexpr uintptr_t kFakeShellInstance = static_cast<uintptr_t>(0xC0FFEE0012345678ull);
