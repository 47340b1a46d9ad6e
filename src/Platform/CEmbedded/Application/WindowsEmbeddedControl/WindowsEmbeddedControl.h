// CWindowsEmbeddedControl: the effect control of a chain that runs on an embedded signal
// processor. It keeps the coefficient engine's three blocks in the session's shared section,
// initialises and seeds the engine when it creates the section, and turns each parameter change
// into a binary coefficient block that a derived class delivers (CIntelHaswellManage reads
// m_pBinaryArray, m_nBinaryArraySize and m_nBinaryId right after a successful SetParameter).
//
// The session lock (os/session_lock.h, named after the section) makes the shared engine state
// sound across clients:
//  - creation of the section, engine initialisation and registry seeding are one step under the
//    lock, so a client that finds the section existing never reads a half-initialised engine;
//  - every parameter change runs under the lock from the engine update to the delivery of its
//    block, so no two clients interleave their changes of the shared blocks and none is lost.
//    SetParameter takes the lock around UpdateEngine; a derived class that delivers the block
//    takes LockSession() itself, calls UpdateEngine, delivers, and then lets the guard go;
//  - every wait for the lock is bounded (os/client_timeout.h): a client that does not get it in
//    time refuses the change ("session lock error"), or the connection;
//  - each change of the engine is recorded in the lock's change record before the engine touches
//    the blocks; a client that takes the lock and finds a change recorded (its client died in it)
//    makes that change again first, so a killed client leaves no band whose words do not match
//    its settings.
//
// Threading: calls on one object must not overlap (the block buffer and its size and id are
// handed to the derived class after SetParameter returns). Objects on different threads or in
// different processes may run at once. COM is initialised on the thread that constructs the
// object and uninitialised on the thread that destroys it.
#pragma once

#include <cstdint>

#include "Platform/CEmbedded/Application/WindowsEmbeddedControl/SharedSection.h"
#include "control/HalvoOrvasonicGeneric.h"
#include "engine/state_blocks.h"
#include "os/com.h"
#include "os/session_lock.h"

class CWindowsEmbeddedControl : public CHalvoOrvasonicGeneric {
 public:
  // The engine's sample rate, given to the engine by the client that creates the section.
  static constexpr double kSampleRate = 48000.0;
  // Room for the registry value name "Param%u", terminator included.
  static constexpr size_t kValueNameUnits = 30;

  // Constructs the section (its access rules), initialises COM on this thread (the result is not
  // looked at); not connected.
  CWindowsEmbeddedControl();
  // Runs this class's own Uninitialize, uninitialises COM, closes the section.
  ~CWindowsEmbeddedControl() override;
  CWindowsEmbeddedControl(const CWindowsEmbeddedControl&) = delete;
  CWindowsEmbeddedControl& operator=(const CWindowsEmbeddedControl&) = delete;

  // first: the section name, zero-terminated narrow text in the calling thread's ANSI code page;
  // number and third are not used. Connects to the section "Local\" + name: the client that
  // creates it initialises the engine at kSampleRate and seeds it (LoadParametersFromRegistry,
  // through the virtual table); a client that joins completes a change a dead client left half
  // made. Answers whether the object is connected (not when the session lock did not come within
  // its limit, os/client_timeout.h); a connected object only traces its block pointers again.
  [[nodiscard]] bool Initialize(uintptr_t first, uint32_t number, uintptr_t third) override;
  // Frees the block buffer, closes the section and the session lock. Always true.
  bool Uninitialize() override;
  // Takes the session lock and runs UpdateEngine.
  [[nodiscard]] bool SetParameter(uint32_t id, double value) override;
  // True while the three block pointers are set.
  [[nodiscard]] bool IsConnectionActive() override;

  [[nodiscard]] virtual bool Reserved45();  // slot 45, answers false
  // Slot 46. Seeds the engine from the registry values "Param%u" of the render set: a value of
  // binary type becomes the double its bytes encode (little-endian; a shorter value fills the
  // low-order bytes), other types and values longer than 8 bytes are passed over. Changes the
  // engine state only; nothing is sent and the registry is never written. false when not
  // connected, when the key does not open, or when the parameter table cannot be built. Takes the
  // session lock (Initialize holds it already when it seeds).
  [[nodiscard]] virtual bool LoadParametersFromRegistry();

 protected:
  using SessionGuard = halvo::os::SessionLock::Guard;

  // The session lock of this object's section, once it has completed a change a dead client left
  // half made; holds nothing while not connected or when the lock did not come in time.
  [[nodiscard]] SessionGuard LockSession();
  // The set-parameter algorithm without taking the lock: stores the value in the engine, makes
  // the binary coefficient block of id into m_pBinaryArray and traces each step. The caller holds
  // LockSession() (a connected object refuses the change otherwise). After the first call of a
  // connection it allocates nothing.
  [[nodiscard]] bool UpdateEngine(uint32_t id, double value);

  orvasonic::CoefsBlock* m_pOrvasonicCoefs = nullptr;    // in the section at kCoefsOffset
  orvasonic::StatesBlock* m_pOrvasonicStates = nullptr;  // in the section at kStatesOffset
  orvasonic::ParamsBlock* m_pOrvasonicParams = nullptr;  // the start of the section
  uint8_t* m_pBinaryArray = nullptr;  // largest-block buffer, owned; from the first SetParameter
  int32_t m_nBinaryArraySize = 0;     // capacity in, then the last block's length
  uint32_t m_nBinaryId = 0;           // the last block's binary id
  bool m_bConnected = false;          // all three block pointers set
  CSharedSection m_Section;
  halvo::os::SessionLock m_SessionLock;  // named after the section; with its change record

 private:
  void Connect(const char* name);
  // Makes again the change the lock's record holds, if any, and clears the record (lock held).
  void CompleteInterruptedChange();
  // Orvasonic3Control_SetParameter under the change record (lock held).
  [[nodiscard]] int32_t StoreInEngine(uint32_t id, double value);

  halvo::os::ComScope m_Com;  // after m_Section: COM is initialised after and ended before it
};
