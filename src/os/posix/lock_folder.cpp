#include "os/posix/lock_folder.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "os/posix/error_line.h"
#include "os/text.h"

namespace halvo::os::posix {
namespace {

constexpr char kFolderPrefix[] = "halvo-";
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;
// The prefix, a user number, the separator, a session name and the terminator.
constexpr size_t kFolderNameCapacity = sizeof kFolderPrefix + 10 + 1 + kMaxSessionNameBytes + 1;
// Longest base folder whose session folder is held for several files (longer ones are opened
// for each file).
constexpr size_t kHeldBaseCapacity = 512;

bool IsOwnedPrivately(const struct stat& info, uid_t user) {
  return info.st_uid == user && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// A file name part that reaches no other folder and forges no line where it is printed.
bool IsFileNameText(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '/' || byte < 0x20 || byte == 0x7f) {
      return false;
    }
  }
  return true;
}

std::string DescribeOwner(const struct stat& info, uid_t user) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return "owner " + DescribeUser(static_cast<unsigned>(info.st_uid)) + ", mode " + mode +
         " (this user: " + DescribeUser(static_cast<unsigned>(user)) + ")";
}

// Says why the session folder `path` (`name` in `base`) was refused.
void ReportRefusedFolder(int base, const std::string& path, const char* name, uid_t user) {
  struct stat info {};
  if (::fstatat(base, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    ReportError("session folder " + Quoted(path) + " cannot be opened: " + std::strerror(errno));
    return;
  }
  const char* what = S_ISLNK(info.st_mode)    ? " is a symbolic link, not a folder"
                     : !S_ISDIR(info.st_mode) ? " is not a folder"
                     : info.st_uid != user    ? " belongs to another user"
                                              : " is open to group or others";
  ReportError("session folder " + Quoted(path) + what + ": " + DescribeOwner(info, user) +
              "; it cannot be used");
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsCurrentFile(int folder, const char* name, const struct stat& held) {
  struct stat current {};
  return ::fstatat(folder, name, &current, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, current);
}

// Where the session folder is: the folder it lives in and its own name.
struct FolderPlace {
  const char* base = nullptr;  // from the environment, or kSharedMemoryFolder
  char name[kFolderNameCapacity] = {};
};

// The place of `user`'s session folder, from the environment; false as SessionFolderPlace.
bool FindFolderPlace(uid_t user, FolderPlace* place, std::string* problem) {
  const char* session = std::getenv(kSessionVariable);
  const bool named = session != nullptr && session[0] != 0;
  if (named) {
    const std::string_view value(session);
    if (value.size() > kMaxSessionNameBytes || !IsFileNameText(value)) {
      *problem = std::string(kSessionVariable) + "=" + Quoted(value) +
                 " is no session name (1 to " + std::to_string(kMaxSessionNameBytes) +
                 " bytes, no '/' and no control characters)";
      return false;
    }
  }
  std::snprintf(place->name, sizeof place->name, "%s%u%s%s", kFolderPrefix,
                static_cast<unsigned>(user), named ? "." : "", named ? session : "");
  // A relative runtime folder counts as unset, as the base directory conventions say.
  const char* runtime = std::getenv(kRuntimeFolderVariable);
  place->base = runtime != nullptr && runtime[0] == '/' ? runtime : kSharedMemoryFolder;
  return true;
}

// Opens (creating it when missing) the session folder at `place` for `user`; see
// OpenSessionFolder.
// The session folder in /dev/shm opened at once by its path when it is there and usable: that
// folder needs no check of its own (it is open to all, and sticky). Invalid otherwise, and then
// OpenFolderAt makes it or says why it is refused.
UniqueFd OpenExistingSharedMemoryFolder(const FolderPlace& place, uid_t user) {
  char path[sizeof kSharedMemoryFolder + kFolderNameCapacity];
  std::snprintf(path, sizeof path, "%s/%s", kSharedMemoryFolder, place.name);
  UniqueFd folder(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (folder.IsValid() && ::fstat(folder.Get(), &info) == 0 && S_ISDIR(info.st_mode) &&
      IsOwnedPrivately(info, user)) {
    return folder;
  }
  return UniqueFd();
}

UniqueFd OpenFolderAt(const FolderPlace& place, uid_t user) {
  const std::string_view base = place.base;
  if (base == kSharedMemoryFolder) {
    if (UniqueFd folder = OpenExistingSharedMemoryFolder(place, user); folder.IsValid()) {
      return folder;
    }
  }
  UniqueFd baseFolder(::open(place.base, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat baseInfo {};
  if (!baseFolder.IsValid() || ::fstat(baseFolder.Get(), &baseInfo) != 0) {
    ReportError("session folder " + Quoted(base) + " cannot be opened: " + std::strerror(errno));
    return UniqueFd();
  }
  if (base != kSharedMemoryFolder && !IsOwnedPrivately(baseInfo, user)) {
    ReportError(std::string(kRuntimeFolderVariable) + "=" + Quoted(base) +
                " is no private folder of this user: " + DescribeOwner(baseInfo, user));
    return UniqueFd();
  }
  constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  // Made only when missing: the folder outlives its sessions, so it is there most of the time.
  UniqueFd folder(::openat(baseFolder.Get(), place.name, kFolderFlags));
  if (!folder.IsValid() && errno == ENOENT) {
    if (::mkdirat(baseFolder.Get(), place.name, kPrivateFolderMode) != 0 && errno != EEXIST) {
      ReportError("session folder " + Quoted(std::string(base) + "/" + place.name) +
                  " cannot be made: " + std::strerror(errno));
      return UniqueFd();
    }
    folder.Reset(::openat(baseFolder.Get(), place.name, kFolderFlags));
  }
  struct stat info {};
  if (folder.IsValid() && ::fstat(folder.Get(), &info) == 0 && S_ISDIR(info.st_mode) &&
      IsOwnedPrivately(info, user)) {
    return folder;
  }
  ReportRefusedFolder(baseFolder.Get(), std::string(base) + "/" + place.name, place.name, user);
  return UniqueFd();
}

// The one session folder this process holds for its shared files, with the place and the user
// it was opened for, and the lock file kept open in it (FolderFileLock). Trivially destroyed, so
// that a hold let go during exit finds it intact.
struct HeldFolder {
  std::mutex lock;
  int fd = -1;
  unsigned holders = 0;
  uid_t user = 0;
  char base[kHeldBaseCapacity] = {};
  char name[kFolderNameCapacity] = {};
  std::mutex fileTurn;      // the kept file is used by one thread of the process at a time
  int file = -1;            // the kept lock file, under fileTurn
  struct stat fileInfo {};  // ... what it was when opened
  char fileName[kFileNameCapacity] = {};

  [[nodiscard]] bool Holds(const FolderPlace& place, uid_t forUser) const {
    return holders > 0 && user == forUser && std::strcmp(base, place.base) == 0 &&
           std::strcmp(name, place.name) == 0;
  }
};

static_assert(std::is_trivially_destructible_v<HeldFolder>);

HeldFolder& TheHeldFolder();

void CloseKeptFile(HeldFolder& held) {
  if (held.file >= 0) {
    ::close(held.file);
    held.file = -1;
  }
}

// A child of fork has copies of the kept lock file, which share the parent's locks: it opens its
// own. Its only thread holds neither mutex, whatever the parent's other threads held.
void ForgetKeptFileInChild() {
  HeldFolder& held = TheHeldFolder();
  new (&held.lock) std::mutex();
  new (&held.fileTurn) std::mutex();
  CloseKeptFile(held);
}

// Whether lock files may be kept open: only when children of fork are sure to let go of them.
bool KeepsFiles() {
  static const bool forkHandled = ::pthread_atfork(nullptr, nullptr, ForgetKeptFileInChild) == 0;
  return forkHandled;
}

HeldFolder& TheHeldFolder() {
  static HeldFolder held;
  return held;
}

bool IsHeldFolder(int folder) {
  HeldFolder& held = TheHeldFolder();
  const std::lock_guard<std::mutex> guard(held.lock);
  return held.holders > 0 && held.fd == folder;
}

// Takes an exclusive flock on the file `name` of `folder` through *fd, which *info describes when
// it is open; as LockExclusive, by the deadline.
bool LockFile(int folder, const char* name, uid_t user, UniqueFd* fd, struct stat* info,
              std::chrono::steady_clock::time_point deadline) {
  // Such locks are held for a few system calls: polling costs nothing while nobody holds them,
  // and unlike a blocking flock it gives up when a holder was stopped.
  constexpr std::chrono::microseconds kPollInterval{500};
  for (;;) {
    if (!fd->IsValid()) {
      *fd = OpenLockFile(folder, name, user, info);
      if (!fd->IsValid()) {
        return false;
      }
    }
    if (::flock(fd->Get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    // The file's identity stays what it was at its open.
    if (IsCurrentFile(folder, name, *info)) {
      return true;
    }
    fd->Reset();  // closing drops the worthless lock; the next round opens the current file
  }
}

// Takes `turn` by the deadline. A turn lasts the few system calls of a hold of the kept file, so
// polling costs little, and each waiter keeps to its own deadline.
bool TakeTurn(std::mutex& turn, std::chrono::steady_clock::time_point deadline) {
  constexpr std::chrono::microseconds kTurnPollInterval{20};
  while (!turn.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(kTurnPollInterval);
  }
  return true;
}

// Lets go of one hold of `folder`; the last hold of the held folder, or any of another, closes it.
void LetGo(int folder) {
  HeldFolder& held = TheHeldFolder();
  {
    const std::lock_guard<std::mutex> guard(held.lock);
    if (held.holders > 0 && held.fd == folder) {
      if (--held.holders > 0) {
        return;
      }
      held.fd = -1;
      CloseKeptFile(held);  // no FolderFileLock is left: each needs a hold
    }
  }
  ::close(folder);
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset(other.Release());
  }
  return *this;
}

int UniqueFd::Release() {
  int fd = m_Fd;
  m_Fd = -1;
  return fd;
}

void UniqueFd::Reset(int fd) {
  if (m_Fd >= 0) {
    ::close(m_Fd);
  }
  m_Fd = fd;
}

bool ObjectNameToUtf8(const char16_t* objectName, char* out, size_t capacity) {
  if (objectName == nullptr || capacity == 0) {
    return false;
  }
  // The converter would put U+FFFD for a lone surrogate, folding distinct names into one; and a
  // '/' would reach outside the folder (file names) or be refused by shm_open.
  const std::u16string_view name(objectName);
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == u'/') {
      return false;
    }
    if (IsHighSurrogate(name[i]) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(name[i]) || IsLowSurrogate(name[i])) {
      return false;
    }
  }
  return Utf16ToUtf8(name, out, capacity).ok;
}

bool LockFileName(const char16_t* objectName, const char* suffix, char (&out)[kFileNameCapacity]) {
  if (!ObjectNameToUtf8(objectName, out, sizeof out)) {
    return false;
  }
  size_t length = std::strlen(out);
  size_t suffixLength = std::strlen(suffix);
  if (length + suffixLength >= sizeof out) {
    return false;
  }
  std::memcpy(out + length, suffix, suffixLength + 1);
  return true;
}

bool SessionFolderPlace(std::string* base, std::string* name, std::string* problem) {
  FolderPlace place;
  if (!FindFolderPlace(::geteuid(), &place, problem)) {
    return false;
  }
  *base = place.base;
  *name = place.name;
  return true;
}

UniqueFd OpenSessionFolder() {
  const uid_t user = ::geteuid();
  FolderPlace place;
  std::string problem;
  if (!FindFolderPlace(user, &place, &problem)) {
    ReportError(problem);
    return UniqueFd();
  }
  return OpenFolderAt(place, user);
}

SessionFolderHold SessionFolderHold::Take() {
  const uid_t user = ::geteuid();
  FolderPlace place;
  std::string problem;
  if (!FindFolderPlace(user, &place, &problem)) {
    ReportError(problem);
    return SessionFolderHold(-1, user);
  }
  HeldFolder& held = TheHeldFolder();
  const std::lock_guard<std::mutex> guard(held.lock);
  if (held.Holds(place, user)) {
    ++held.holders;
    return SessionFolderHold(held.fd, user);
  }
  UniqueFd folder = OpenFolderAt(place, user);
  if (folder.IsValid() && held.holders == 0 && std::strlen(place.base) < sizeof held.base) {
    std::memcpy(held.base, place.base, std::strlen(place.base) + 1);
    std::memcpy(held.name, place.name, sizeof held.name);
    held.fd = folder.Get();
    held.user = user;
    held.holders = 1;
  }
  return SessionFolderHold(folder.Release(), user);
}

SessionFolderHold SessionFolderHold::Adopt(int folder) {
  HeldFolder& held = TheHeldFolder();
  {
    const std::lock_guard<std::mutex> guard(held.lock);
    if (held.holders > 0 && held.fd == folder) {
      return SessionFolderHold(folder, held.user);
    }
  }
  return SessionFolderHold(folder, ::geteuid());
}

SessionFolderHold::SessionFolderHold(SessionFolderHold&& other) noexcept
    : m_Fd(std::exchange(other.m_Fd, -1)), m_User(other.m_User) {}

SessionFolderHold::~SessionFolderHold() {
  if (m_Fd >= 0) {
    LetGo(m_Fd);
  }
}

int SessionFolderHold::Release() {
  return std::exchange(m_Fd, -1);
}

UniqueFd OpenLockFile(int folder, const char* name, uid_t user, struct stat* info) {
  UniqueFd file(
      ::openat(folder, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode));
  if (!file.IsValid() || ::fstat(file.Get(), info) != 0 || !S_ISREG(info->st_mode) ||
      info->st_uid != user) {
    return UniqueFd();
  }
  return file;
}

bool IsCurrentFile(int folder, const char* name, int fd) {
  struct stat held {};
  return ::fstat(fd, &held) == 0 && IsCurrentFile(folder, name, held);
}

bool LockExclusive(int folder, const char* name, uid_t user, UniqueFd* fd,
                   std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  struct stat info {};
  if (fd->IsValid() && ::fstat(fd->Get(), &info) != 0) {
    return false;
  }
  return LockFile(folder, name, user, fd, &info, deadline);
}

FolderFileLock::FolderFileLock(const SessionFolderHold& folder, const char* name,
                               std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (!KeepsFiles() || !IsHeldFolder(folder.Get())) {
    if (!LockExclusive(folder.Get(), name, folder.User(), &m_Own, limit)) {
      m_Own.Reset();
    }
    return;
  }
  // The folder stays held, and so the kept file's slot is ours to use, while the turn is taken.
  HeldFolder& held = TheHeldFolder();
  if (!TakeTurn(held.fileTurn, deadline)) {
    return;
  }
  std::unique_lock<std::mutex> turn(held.fileTurn, std::adopt_lock);
  if (held.file >= 0 && std::strcmp(held.fileName, name) != 0) {
    turn.unlock();  // another lock file is kept: this one is opened for the hold
    if (!LockExclusive(folder.Get(), name, folder.User(), &m_Own, limit)) {
      m_Own.Reset();
    }
    return;
  }
  if (std::strlen(name) >= sizeof held.fileName) {
    return;
  }
  UniqueFd kept(held.file);
  const bool locked = LockFile(folder.Get(), name, folder.User(), &kept, &held.fileInfo, deadline);
  held.file = kept.Release();
  if (!locked) {
    return;
  }
  std::memcpy(held.fileName, name, std::strlen(name) + 1);
  m_Kept = held.file;
  m_Turn = std::move(turn);
}

FolderFileLock::~FolderFileLock() {
  if (m_Kept >= 0) {
    ::flock(m_Kept, LOCK_UN);
  }
}

}  // namespace halvo::os::posix
