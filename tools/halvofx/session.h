// One handle of the control library, opened and closed through its exports, for the commands that
// change the live state (set, load, restore, sync, hold).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "OrvasonicIntelHaswell.h"

namespace halvo::halvofx {

// The exported functions a session uses.
struct SessionFunctions {
  HalvoFX_InitializeFn initialize = nullptr;
  HalvoFX_UninitializeFn uninitialize = nullptr;
  HalvoFX_SetParameterFn setParameter = nullptr;
};

class LibrarySession {
 public:
  // Opens one handle. Null when the library gives none, after saying so on err with where the
  // device was looked for (on a line of its own, after the library's own lines).
  [[nodiscard]] static std::unique_ptr<LibrarySession> Open(const SessionFunctions& functions,
                                                            std::FILE* err);
  ~LibrarySession();
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;

  // HalvoFX_SetParameter: true when the library confirms the change (stored and delivered).
  [[nodiscard]] bool Set(uint32_t id, double value) const;

 private:
  LibrarySession(const SessionFunctions& functions, HalvoFxHandle handle)
      : m_Functions(functions), m_Handle(handle) {}

  SessionFunctions m_Functions;
  HalvoFxHandle m_Handle;
};

}  // namespace halvo::halvofx
