// The session lock is a named mutex "<object name>.session" in the session's namespace, its change
// record the section "<object name>.journal". A mutex belongs to the thread that waited for it,
// and each handle opens its own mutex handle, so handles on different threads of one process
// exclude each other as handles of different processes do.
#include "os/session_lock.h"

#include <windows.h>

#include <string>

#include "os/fault_injection.h"
#include "os/win32/session_access.h"

namespace halvo::os {
namespace {

constexpr char16_t kSessionSuffix[] = u".session";
constexpr char16_t kRecordSuffix[] = u".journal";  // the change record's section
constexpr size_t kSuffixUnits = sizeof kSessionSuffix / sizeof kSessionSuffix[0] - 1;

// CreateMutexExW opens an existing mutex with the rights asked for here, so sharers need no more.
constexpr DWORD kMutexRights = SYNCHRONIZE | MUTEX_MODIFY_STATE;

HANDLE AsHandle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

}  // namespace

bool SessionLock::OpenLock(const char16_t* objectName) {
  if (FaultInjected(OsConcern::kSessionLock)) {
    return false;
  }
  const size_t length = std::char_traits<char16_t>::length(objectName);
  char16_t mutexName[kObjectNameCapacity + kSuffixUnits];
  std::char_traits<char16_t>::copy(mutexName, objectName, length);
  std::char_traits<char16_t>::copy(mutexName + length, kSessionSuffix, kSuffixUnits + 1);

  win32::SecurityDescriptor descriptor = win32::BuildSessionDescriptor(kMutexRights);
  if (descriptor.Get() == nullptr ||
      !m_RecordSection.Open(objectName, kRecordBytes, nullptr, kRecordSuffix)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), FALSE};
  HANDLE mutex =
      ::CreateMutexExW(&attributes, reinterpret_cast<const wchar_t*>(mutexName), 0, kMutexRights);
  if (mutex == nullptr) {
    m_RecordSection.Close();
    return false;
  }
  m_Handle = reinterpret_cast<intptr_t>(mutex);
  m_Record = m_RecordSection.View();
  return true;
}

void SessionLock::CloseLock() {
  if (m_Handle != kNoHandle) {
    ::CloseHandle(AsHandle(m_Handle));
  }
  m_Handle = kNoHandle;
  m_RecordSection.Close();
  m_Record = nullptr;
}

bool SessionLock::Lock() {
  if (FaultInjected(OsConcern::kSessionLock)) {
    return false;
  }
  // An abandoned mutex (its holder died) is ours now; the change record says what the dead
  // holder left half made.
  const DWORD limit = static_cast<DWORD>(m_Limit.count());
  const DWORD result = ::WaitForSingleObject(AsHandle(m_Handle), limit);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void SessionLock::Unlock() {
  ::ReleaseMutex(AsHandle(m_Handle));  // ownership stays with the thread, not the handle
}

}  // namespace halvo::os
