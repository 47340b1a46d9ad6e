#include "os/posix/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/client_timeout.h"

namespace halvo::os::posix {
namespace {

constexpr char kGuardFileName[] = "sections.guard";  // no file of an object name ends so
constexpr mode_t kFileMode = 0600;
// A close waits for the guard briefly only: a file it leaves behind is one that nobody holds, and
// the next open replaces it as it replaces a dead client's.
constexpr std::chrono::milliseconds kCloseGuardLimit{100};

// Holds the folder's guard lock for the lifetime of the value.
class GuardLock {
 public:
  GuardLock(const SessionFolderHold& folder, std::chrono::milliseconds limit)
      : m_Lock(folder, kGuardFileName, limit) {}
  [[nodiscard]] bool IsHeld() const { return m_Lock.IsHeld(); }

 private:
  FolderFileLock m_Lock;
};

// A mapping that unmaps itself unless released. Its pages are mapped at once (MAP_POPULATE):
// every client touches all of them at its start (the creator writes them, a joiner reads the
// state), and one call costs less than a fault for each page.
class Mapping {
 public:
  Mapping(int fd, uint32_t size)
      : m_View(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0)),
        m_Size(size) {}
  ~Mapping() {
    if (IsValid()) {
      ::munmap(m_View, m_Size);
    }
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  [[nodiscard]] bool IsValid() const { return m_View != MAP_FAILED; }
  [[nodiscard]] void* Get() const { return m_View; }
  [[nodiscard]] void* Release() {
    void* view = m_View;
    m_View = MAP_FAILED;
    return view;
  }

 private:
  void* m_View;
  uint32_t m_Size;
};

bool IsOurs(int fd, uid_t user) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == user;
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

UniqueFd CreateExclusively(int folder, const char* name, uint32_t size) {
  UniqueFd fd(
      ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (!fd.IsValid()) {
    return fd;
  }
  // fchmod: the process's umask must neither widen nor narrow the owner-only mode.
  if (::fchmod(fd.Get(), kFileMode) != 0 || ::ftruncate(fd.Get(), size) != 0) {
    ::unlinkat(folder, name, 0);
    return UniqueFd();
  }
  return fd;
}

// The file `name`, created (*existed false) or joined (*existed true); under the guard.
UniqueFd CreateOrJoin(const SessionFolderHold& session, const char* name, uint32_t size,
                      bool* existed) {
  const int folder = session.Get();
  UniqueFd fd = CreateExclusively(folder, name, size);
  if (fd.IsValid()) {
    *existed = false;
    return fd;
  }
  if (errno != EEXIST) {
    return UniqueFd();
  }
  fd.Reset(::openat(folder, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.IsValid() || !IsOurs(fd.Get(), session.User())) {
    return UniqueFd();
  }
  if (FlockNoWait(fd.Get(), LOCK_EX)) {
    // No client holds it: what is left is the state of dead clients, not a live object.
    fd.Reset();
    ::unlinkat(folder, name, 0);
    *existed = false;
    return CreateExclusively(folder, name, size);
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

bool OpenSharedFile(const char16_t* objectName, const char* suffix, uint32_t size,
                    Initialiser initialise, SharedFile* out, bool* existed) {
  char name[kFileNameCapacity];
  if (size == 0 || !LockFileName(objectName, suffix, name)) {
    return false;
  }
  SessionFolderHold folder = SessionFolderHold::Take();
  if (!folder.IsValid()) {
    return false;
  }
  const GuardLock guard(folder, kDefaultClientTimeout);
  if (!guard.IsHeld()) {
    return false;
  }
  bool found = false;
  UniqueFd fd = CreateOrJoin(folder, name, size, &found);
  if (!fd.IsValid()) {
    return false;
  }
  Mapping view(fd.Get(), size);
  const bool ready = FlockNoWait(fd.Get(), LOCK_SH) && view.IsValid() &&
                     (found || initialise == nullptr || initialise(view.Get(), size));
  if (!ready) {
    if (!found) {
      ::unlinkat(folder.Get(), name,
                 0);  // ours alone: nobody could join it while we hold the guard
    }
    return false;
  }
  out->view = view.Release();
  out->size = size;
  out->file = fd.Release();
  out->folder = folder.Release();
  *existed = found;
  return true;
}

void CloseSharedFile(const SharedFile& opened, const char16_t* objectName, const char* suffix) {
  const SessionFolderHold folder = SessionFolderHold::Adopt(opened.folder);
  UniqueFd fd(opened.file);
  if (opened.view != nullptr) {
    ::munmap(opened.view, opened.size);
  }
  char name[kFileNameCapacity];
  if (!folder.IsValid() || !fd.IsValid() || !LockFileName(objectName, suffix, name)) {
    return;
  }
  const GuardLock guard(folder, kCloseGuardLimit);
  // Converting shared to exclusive drops the shared lock first; if another client holds one the
  // conversion fails and we simply hold nothing, which is what closing means.
  if (guard.IsHeld() && FlockNoWait(fd.Get(), LOCK_EX) &&
      IsCurrentFile(folder.Get(), name, fd.Get())) {
    ::unlinkat(folder.Get(), name, 0);
  }
}

SnapshotResult ReadSharedFile(const char16_t* objectName, const char* suffix, void* buffer,
                              uint32_t size) {
  char name[kFileNameCapacity];
  if (size == 0 || !LockFileName(objectName, suffix, name)) {
    return SnapshotResult::kFailed;
  }
  const SessionFolderHold folder = SessionFolderHold::Take();
  if (!folder.IsValid()) {
    return SnapshotResult::kFailed;
  }
  const GuardLock guard(folder, kDefaultClientTimeout);
  if (!guard.IsHeld()) {
    return SnapshotResult::kFailed;
  }
  UniqueFd fd(::openat(folder.Get(), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.IsValid()) {
    return errno == ENOENT ? SnapshotResult::kNoSection : SnapshotResult::kFailed;
  }
  if (!IsOurs(fd.Get(), folder.User())) {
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

}  // namespace halvo::os::posix
