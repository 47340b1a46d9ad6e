// The one session of the control library that the server holds open: a handle from the exports
// (the only way anything reaches the device) and a read-only look at the shared engine state that
// every client of the session writes.
//
// The handle is opened at construction when the device answers, and again by Reconnect() later
// when it did not; it stays open until destruction, so the engine state lasts between changes.
// All calls on the handle are serialised here (calls on one handle must not overlap).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "OrvasonicIntelHaswell.h"
#include "engine/state_blocks.h"
#include "os/session_lock.h"
#include "os/shared_memory.h"

namespace halvo::serve {

// The exports the session uses; all four must be set.
struct LibraryFunctions {
  HalvoFX_InitializeFn initialize = nullptr;
  HalvoFX_UninitializeFn uninitialize = nullptr;
  HalvoFX_IsConnectionActiveFn isConnectionActive = nullptr;
  HalvoFX_SetParameterFn setParameter = nullptr;
};

struct SessionStatus {
  bool connected = false;  // a handle is open and the library calls its connection active
  uint32_t moduleId = 0;   // the effect module the library addresses
  std::string lastError;   // empty while nothing failed
  uint64_t changesSent = 0;
};

class LiveSession {
 public:
  explicit LiveSession(const LibraryFunctions& library);
  ~LiveSession();  // closes the handle
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  // Opens a handle when none is open. true when one is open afterwards.
  bool Reconnect();

  // HalvoFX_SetParameter on the handle: whether the module took the change. false without a
  // handle (lastError then says so). A parameter that sends no block (sendsBlock false) is kept
  // by the engine although the library answers false; that is no error.
  [[nodiscard]] bool SetParameter(uint32_t id, double value, bool sendsBlock = true);

  // A consistent copy of the engine state (taken under the session lock, so no writer is half
  // way through a change), or nothing without a handle.
  [[nodiscard]] std::optional<orvasonic::EngineSection> Snapshot();

  [[nodiscard]] SessionStatus Status();

 private:
  bool OpenLocked();
  void CloseLocked();

  LibraryFunctions m_Library;
  std::mutex m_Mutex;
  HalvoFxHandle m_Handle = nullptr;
  os::SharedMemory m_Section;
  os::SessionLock m_Lock;
  SessionStatus m_Status;
};

// The module the library addresses: its configuration ("OrvasonicOptions") picks one of two.
[[nodiscard]] uint32_t ConfiguredModuleId();

}  // namespace halvo::serve
