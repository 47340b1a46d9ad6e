// POSIX shared memory made to behave like a Windows paging-file section.
//
// A Windows section exists while any process holds it and vanishes with its last holder, even one
// that was killed; a POSIX shared memory object stays until someone unlinks it. The life of the
// object "/<object name>.<euid>" is therefore tracked with two file locks:
//
//  - Every client holds a shared flock on the object's own descriptor for as long as it has the
//    object open. A process that dies loses its locks with its descriptors, so "nobody holds a
//    shared lock" means "no live client", whatever happened to the clients before.
//  - Every decision to create, reuse or remove an object is taken under an exclusive flock on
//    "sections.guard" in the user's lock folder (posix/lock_folder.h), so opens and closes of all
//    processes follow one another and exactly one of several clients starting at once creates.
//    One guard serves all of the user's sections: it is held only for the few calls of an open or
//    a close, never while waiting for anything else.
//
// Open, under the guard: create the object exclusively (O_EXCL) -> created, zero-filled by
// ftruncate. If it exists, try to lock it exclusively without waiting: success means no client
// holds it (its last client died or never finished creating it), so it is removed and created
// afresh -> created; failure (it would block) means live clients -> existed. Either way the client
// then takes its shared lock, which never waits: nobody else takes the exclusive lock without the
// guard that we hold.
// Close, under the guard: unmap, then try to turn the shared lock into an exclusive one without
// waiting; success means we were the last client, so the object is removed if the name still
// designates our object. Without the guard (the folder was removed) Close only lets go: the next
// Open finds the object unheld and creates it afresh.
#include "os/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/posix/lock_folder.h"

namespace halvo::os {
namespace {

constexpr char kGuardFileName[] = "sections.guard";  // no "<name>.session" file is named so
constexpr mode_t kObjectMode = 0600;

using posix::UniqueFd;

// "/" + object name (UTF-8) + "." + euid, the object name shm_open takes.
bool ComposeObjectName(const char16_t* objectName, char (&out)[posix::kFileNameCapacity + 1]) {
  out[0] = '/';
  if (!posix::ObjectNameToUtf8(objectName, out + 1, posix::kFileNameCapacity)) {
    return false;
  }
  size_t length = std::strlen(out);
  int written =
      std::snprintf(out + length, sizeof out - length, ".%u", static_cast<unsigned>(geteuid()));
  return written > 0 && static_cast<size_t>(written) < sizeof out - length;
}

// Holds the user's guard lock for the lifetime of the value.
class GuardLock {
 public:
  GuardLock() : m_Folder(posix::OpenLockFolder()) {
    if (m_Folder.IsValid() && !posix::LockExclusive(m_Folder.Get(), kGuardFileName, &m_File)) {
      m_File.Reset();
    }
  }
  [[nodiscard]] bool IsHeld() const { return m_File.IsValid(); }

 private:
  UniqueFd m_Folder;
  UniqueFd m_File;  // closing it releases the lock
};

bool IsOurs(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

bool FlockNoWait(int fd, int operation) {
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

UniqueFd CreateExclusively(const char* name, uint32_t size) {
  UniqueFd fd(::shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kObjectMode));
  if (!fd.IsValid()) {
    return fd;
  }
  // fchmod: the process's umask must neither widen nor narrow the owner-only mode.
  if (::fchmod(fd.Get(), kObjectMode) != 0 || ::ftruncate(fd.Get(), size) != 0) {
    ::shm_unlink(name);
    return UniqueFd();
  }
  return fd;
}

// The object of `name`, created (*existed false) or joined (*existed true); under the guard.
UniqueFd CreateOrJoin(const char* name, uint32_t size, bool* existed) {
  UniqueFd fd = CreateExclusively(name, size);
  if (fd.IsValid()) {
    *existed = false;
    return fd;
  }
  if (errno != EEXIST) {
    return UniqueFd();
  }
  fd.Reset(::shm_open(name, O_RDWR | O_CLOEXEC, 0));
  if (!fd.IsValid() || !IsOurs(fd.Get())) {
    return UniqueFd();
  }
  if (FlockNoWait(fd.Get(), LOCK_EX)) {
    // No client holds it: what is left is the state of dead clients, not a live section.
    fd.Reset();
    ::shm_unlink(name);
    *existed = false;
    return CreateExclusively(name, size);
  }
  if (errno != EWOULDBLOCK) {
    return UniqueFd();
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || info.st_size < static_cast<off_t>(size)) {
    return UniqueFd();  // mapping past its end would fault on first touch
  }
  *existed = true;
  return fd;
}

}  // namespace

SharedMemory::SharedMemory() = default;

SharedMemory::~SharedMemory() {
  Close();
}

bool SharedMemory::Open(const char16_t* objectName, uint32_t size, bool* existed) {
  char name[posix::kFileNameCapacity + 1];
  if (IsOpen() || size == 0 || objectName == nullptr || objectName[0] == 0 ||
      std::char_traits<char16_t>::length(objectName) >= kObjectNameCapacity ||
      !ComposeObjectName(objectName, name)) {
    return false;
  }
  GuardLock guard;
  if (!guard.IsHeld()) {
    return false;
  }
  bool found = false;
  UniqueFd fd = CreateOrJoin(name, size, &found);
  if (!fd.IsValid()) {
    return false;
  }
  void* view = MAP_FAILED;
  if (FlockNoWait(fd.Get(), LOCK_SH)) {
    view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
  }
  if (view == MAP_FAILED) {
    if (!found) {
      ::shm_unlink(name);  // ours alone: nobody could join it while we hold the guard
    }
    return false;
  }
  std::char_traits<char16_t>::copy(m_Name, objectName,
                                   std::char_traits<char16_t>::length(objectName) + 1);
  m_View = view;
  m_Size = size;
  m_Handle = fd.Release();
  if (existed != nullptr) {
    *existed = found;
  }
  return true;
}

void SharedMemory::Close() {
  if (m_Handle == kNoHandle) {
    return;
  }
  UniqueFd fd(static_cast<int>(m_Handle));
  ::munmap(m_View, m_Size);
  m_View = nullptr;
  m_Size = 0;
  m_Handle = kNoHandle;

  GuardLock guard;
  char name[posix::kFileNameCapacity + 1];
  // Converting shared to exclusive drops the shared lock first; if another client holds one the
  // conversion fails and we simply hold nothing, which is what closing means.
  if (guard.IsHeld() && ComposeObjectName(m_Name, name) && FlockNoWait(fd.Get(), LOCK_EX)) {
    UniqueFd current(::shm_open(name, O_RDONLY | O_CLOEXEC, 0));
    struct stat ours {};
    struct stat named {};
    if (current.IsValid() && ::fstat(fd.Get(), &ours) == 0 && ::fstat(current.Get(), &named) == 0 &&
        ours.st_dev == named.st_dev && ours.st_ino == named.st_ino) {
      ::shm_unlink(name);
    }
  }
  m_Name[0] = 0;
}

SnapshotResult ReadSharedMemorySnapshot(const char16_t* objectName, void* buffer, uint32_t size) {
  char name[posix::kFileNameCapacity + 1];
  if (buffer == nullptr || size == 0 || objectName == nullptr || objectName[0] == 0 ||
      std::char_traits<char16_t>::length(objectName) >= kObjectNameCapacity ||
      !ComposeObjectName(objectName, name)) {
    return SnapshotResult::kFailed;
  }
  // Under the guard no client creates, joins or removes the object meanwhile.
  GuardLock guard;
  if (!guard.IsHeld()) {
    return SnapshotResult::kFailed;
  }
  UniqueFd fd(::shm_open(name, O_RDONLY | O_CLOEXEC, 0));
  if (!fd.IsValid()) {
    return errno == ENOENT ? SnapshotResult::kNoSection : SnapshotResult::kFailed;
  }
  if (!IsOurs(fd.Get())) {
    return SnapshotResult::kFailed;
  }
  if (FlockNoWait(fd.Get(), LOCK_EX)) {
    return SnapshotResult::kNoSection;  // held by nobody: the remains of dead clients
  }
  struct stat info {};
  if (errno != EWOULDBLOCK || ::fstat(fd.Get(), &info) != 0 ||
      info.st_size < static_cast<off_t>(size)) {
    return SnapshotResult::kFailed;
  }
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.Get(), 0);
  if (view == MAP_FAILED) {
    return SnapshotResult::kFailed;
  }
  std::memcpy(buffer, view, size);
  ::munmap(view, size);
  return SnapshotResult::kCopied;
}

}  // namespace halvo::os
