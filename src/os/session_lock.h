// A lock shared by every client of one named section, across threads and processes.
//
// Every client handle of a section owns its own SessionLock opened on the section's object name;
// holding it excludes every other handle of that name, in this process or any other of the
// session, also one on another thread of this process. A process that dies holding the lock
// releases it (Win32: the abandoned mutex counts as acquired by the next waiter; POSIX: the file
// lock goes with the process).
//
// Win32: a named mutex "Local\<name>.session" with the same accounts as the section's access list.
// POSIX: an exclusive flock on "<name>.session" in the user's lock folder, through a descriptor of
//   this handle's own (flock excludes per open file description, so two handles of one process
//   exclude each other too).
//
// Calls on one SessionLock must not overlap (it belongs to one client handle, whose calls do not
// overlap either). Acquire nests on the same handle: only the outermost Guard releases the lock.
#pragma once

#include <cstdint>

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

  SessionLock() = default;
  ~SessionLock() { Close(); }
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Prepares this handle's lock for the section objectName ("Local\" + name). false when the
  // name is empty, too long or invalid, when the lock is open already, or when the system refused.
  [[nodiscard]] bool Open(const char16_t* objectName);
  // Releases the handle's lock object, and with it a hold a Guard still has (that Guard then
  // releases nothing).
  void Close();
  [[nodiscard]] bool IsOpen() const { return m_Handle != kNoHandle; }
  // True while a Guard of this handle holds the lock.
  [[nodiscard]] bool IsHeld() const { return m_HoldCount > 0; }

  // Blocks until this handle holds the lock. The Guard holds nothing when the lock is not open or
  // the system failed (POSIX: the lock file cannot be opened again after it was removed).
  [[nodiscard]] Guard Acquire();

 private:
  [[nodiscard]] bool Lock();  // the system's part of the outermost Acquire
  void Unlock();              // the system's part of the outermost release

  intptr_t m_Handle = kNoHandle;  // Win32: the mutex; POSIX: the lock file's descriptor
  intptr_t m_Folder = kNoHandle;  // POSIX: the user's lock folder; Win32: unused
  uint32_t m_HoldCount = 0;
  char16_t m_Name[kObjectNameCapacity] = {};  // POSIX: to reopen the lock file if it was replaced
};

}  // namespace halvo::os
