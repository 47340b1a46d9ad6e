// The session lock is an exclusive flock on "<object name>.session" in the user's lock folder.
// Each handle opens the file itself, so its lock belongs to its own open file description and
// excludes every other handle, those of this process included.
//
// A handle that closes while nobody holds the lock removes the file, so that no file outlives the
// section's clients. That is safe because every holder checks, once it has the lock, that the
// name still designates the file it locked, and opens the file anew when it does not (see
// posix::LockExclusive); the removal itself is done holding the lock, as its last act.
#include "os/session_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "os/posix/lock_folder.h"

namespace halvo::os {
namespace {

constexpr char kSessionSuffix[] = ".session";

}  // namespace

bool SessionLock::Open(const char16_t* objectName) {
  char fileName[posix::kFileNameCapacity];
  if (IsOpen() || objectName == nullptr || objectName[0] == 0 ||
      std::char_traits<char16_t>::length(objectName) >= kObjectNameCapacity ||
      !posix::LockFileName(objectName, kSessionSuffix, fileName)) {
    return false;
  }
  posix::UniqueFd folder = posix::OpenLockFolder();
  if (!folder.IsValid()) {
    return false;
  }
  posix::UniqueFd file = posix::OpenLockFile(folder.Get(), fileName);
  if (!file.IsValid()) {
    return false;
  }
  std::char_traits<char16_t>::copy(m_Name, objectName,
                                   std::char_traits<char16_t>::length(objectName) + 1);
  m_Folder = folder.Release();
  m_Handle = file.Release();
  m_HoldCount = 0;
  return true;
}

void SessionLock::Close() {
  posix::UniqueFd file(static_cast<int>(m_Handle));
  posix::UniqueFd folder(static_cast<int>(m_Folder));
  char fileName[posix::kFileNameCapacity];
  if (file.IsValid() && folder.IsValid() && posix::LockFileName(m_Name, kSessionSuffix, fileName) &&
      (m_HoldCount > 0 || ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0) &&
      posix::IsCurrentFile(folder.Get(), fileName, file.Get())) {
    ::unlinkat(folder.Get(), fileName, 0);
  }
  m_Handle = kNoHandle;
  m_Folder = kNoHandle;
  m_HoldCount = 0;
  m_Name[0] = 0;
}

bool SessionLock::Lock() {
  char fileName[posix::kFileNameCapacity];
  if (!posix::LockFileName(m_Name, kSessionSuffix, fileName)) {
    return false;
  }
  posix::UniqueFd file(static_cast<int>(m_Handle));
  bool locked = posix::LockExclusive(static_cast<int>(m_Folder), fileName, &file);
  // The descriptor may have been reopened on a replaced file, or lost; keep what is held now.
  int fd = file.Release();
  m_Handle = fd >= 0 ? fd : kNoHandle;
  return locked;
}

void SessionLock::Unlock() {
  if (m_Handle != kNoHandle) {
    ::flock(static_cast<int>(m_Handle), LOCK_UN);
  }
}

}  // namespace halvo::os
