// A lock shared by every client of one named section, across threads and processes, with a
// record of the change its holder is making.
//
// Every client handle of a section owns its own SessionLock opened on the section's object name;
// holding it excludes every other handle of that name, in this process or any other of the
// session, also one on another thread of this process.
//
// - Waits are bounded: Acquire gives up after the limit given to Open (os/client_timeout.h), so a
//   holder that never lets go (a device that never answers, a stopped process) holds up the other
//   clients for that long at most, never for good.
// - A process that dies holding the lock releases it: the next client takes it over.
// - The change record: the holder records the change it is about to make (an identifier and a
//   value) before it touches the shared state and clears it once the change is complete. A record
//   that a new holder finds is a change its previous holder died in; the new holder completes it
//   (InterruptedChange) before its own, so no torn state outlives a killed client.
//
// Win32: a named mutex "Local\<name>.session" with the same accounts as the section's access list
//   (abandoned = acquired), and the record in a section "Local\<name>.journal".
// POSIX: a lock object of its own, the shared file "<name>.session" of the session folder
//   (posix/lock_folder.h, posix/shared_file.h): a ticket lock, so waiters are served in the order
//   they came; taking and letting go of a free lock makes no system call. Each ticket's waiter or
//   holder keeps a process-shared robust mutex of the object locked, so its death is known
//   exactly (owner died) and the queue goes on without it. The record is in the lock object, which
//   lives exactly as long as the record must. A holder's thread can learn whether others wait for
//   its turn (posix/held_turn.h). See posix/session_lock.cpp.
//
// Calls on one SessionLock must not overlap (it belongs to one client handle, whose calls do not
// overlap either); a hold is released on the thread that took it. Acquire nests on the same
// handle: only the outermost Guard releases the lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "os/client_timeout.h"
#include "os/shared_memory.h"

namespace halvo::os {

class SessionLock {
 public:
  // Holds the lock from Acquire to its destruction; holds nothing when Acquire failed.
  class [[nodiscard]] Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept : m_Lock(other.m_Lock) { other.m_Lock = nullptr; }
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { Release(); }

    [[nodiscard]] bool IsHeld() const { return m_Lock != nullptr; }
    // Releases early; harmless when nothing is held.
    void Release();

   private:
    friend class SessionLock;
    explicit Guard(SessionLock* lock) : m_Lock(lock) {}
    SessionLock* m_Lock = nullptr;
  };

  // A change of the shared state: what the engine is given.
  struct Change {
    uint32_t id = 0;
    double value = 0.0;
  };
  // The bytes of the change record, which the system's part of Open keeps.
  static constexpr uint32_t kRecordBytes = 16;

  SessionLock() = default;
  ~SessionLock() { Close(); }
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Prepares this handle's lock for the section objectName ("Local\" + name); every Acquire waits
  // at most `limit`. false when the name is empty, too long or invalid, when the lock is open
  // already, or when the system refused (POSIX: a refused session folder is reported on standard
  // error).
  [[nodiscard]] bool Open(const char16_t* objectName,
                          std::chrono::milliseconds limit = kDefaultClientTimeout);
  // Releases the handle's lock object, and with it a hold a Guard still has (that Guard then
  // releases nothing).
  void Close();
  [[nodiscard]] bool IsOpen() const { return m_Record != nullptr; }
  // True while a Guard of this handle holds the lock.
  [[nodiscard]] bool IsHeld() const { return m_HoldCount > 0; }

  // Waits at most the limit given to Open until this handle holds the lock. The Guard holds
  // nothing when the lock is not open, the limit passed or the system failed.
  [[nodiscard]] Guard Acquire();

  // The change record; each call does nothing unless this handle holds the lock.
  // Records `change` as the one in progress.
  void RecordChange(const Change& change);
  // Clears the record: the change is complete (or there is none to complete).
  void ClearChange();
  // The change in progress that a holder before this one did not complete, if any.
  [[nodiscard]] std::optional<Change> InterruptedChange() const;

 private:
  // The system's part of Open: the lock, and the change record (zeros when it is new) at
  // m_Record.
  [[nodiscard]] bool OpenLock(const char16_t* objectName);
  void CloseLock();           // ... of Close
  [[nodiscard]] bool Lock();  // the system's part of the outermost Acquire
  void Unlock();              // the system's part of the outermost release

  intptr_t m_Handle = kNoHandle;  // Win32: the mutex; POSIX: the lock object's file
  intptr_t m_Folder = kNoHandle;  // POSIX: the session folder; Win32: unused
  void* m_Object = nullptr;       // POSIX: the mapped lock object; Win32: unused
  uint32_t m_Ticket = 0;          // POSIX: the ticket of the hold; Win32: unused
  uint32_t m_HoldCount = 0;
  std::chrono::milliseconds m_Limit = kDefaultClientTimeout;
  void* m_Record = nullptr;                   // the change record, kRecordBytes bytes
  SharedMemory m_RecordSection;               // Win32: the section of the record, "<name>.journal"
  char16_t m_Name[kObjectNameCapacity] = {};  // POSIX: to remove the lock object at Close
};

}  // namespace halvo::os
