#include "os/posix/lock_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "os/posix/error_line.h"
#include "os/text.h"

namespace halvo::os::posix {
namespace {

constexpr char kFolderPrefix[] = "halvo-";
constexpr char kSessionSeparator = '.';
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

bool IsOwnedPrivately(const struct stat& info) {
  return info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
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

std::string DescribeOwner(const struct stat& info) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return "owner " + DescribeUser(static_cast<unsigned>(info.st_uid)) + ", mode " + mode +
         " (this user: " + DescribeUser(static_cast<unsigned>(geteuid())) + ")";
}

// Says why the session folder `path` (`name` in `base`) was refused.
void ReportRefusedFolder(int base, const std::string& path, const std::string& name) {
  struct stat info {};
  if (::fstatat(base, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    ReportError("session folder " + Quoted(path) + " cannot be opened: " + std::strerror(errno));
    return;
  }
  const char* what = S_ISLNK(info.st_mode)      ? " is a symbolic link, not a folder"
                     : !S_ISDIR(info.st_mode)   ? " is not a folder"
                     : info.st_uid != geteuid() ? " belongs to another user"
                                                : " is open to group or others";
  ReportError("session folder " + Quoted(path) + what + ": " + DescribeOwner(info) +
              "; it cannot be used");
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
  *name = kFolderPrefix + std::to_string(static_cast<unsigned>(geteuid()));
  const char* session = std::getenv(kSessionVariable);
  if (session != nullptr && session[0] != 0) {
    const std::string_view value(session);
    if (value.size() > kMaxSessionNameBytes || !IsFileNameText(value)) {
      *problem = std::string(kSessionVariable) + "=" + Quoted(value) +
                 " is no session name (1 to " + std::to_string(kMaxSessionNameBytes) +
                 " bytes, no '/' and no control characters)";
      return false;
    }
    *name += kSessionSeparator;
    *name += value;
  }
  // A relative runtime folder counts as unset, as the base directory conventions say.
  const char* runtime = std::getenv(kRuntimeFolderVariable);
  *base = runtime != nullptr && runtime[0] == '/' ? runtime : kSharedMemoryFolder;
  return true;
}

UniqueFd OpenSessionFolder() {
  std::string base;
  std::string name;
  std::string problem;
  if (!SessionFolderPlace(&base, &name, &problem)) {
    ReportError(problem);
    return UniqueFd();
  }
  UniqueFd baseFolder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat baseInfo {};
  if (!baseFolder.IsValid() || ::fstat(baseFolder.Get(), &baseInfo) != 0) {
    ReportError("session folder " + Quoted(base) + " cannot be opened: " + std::strerror(errno));
    return UniqueFd();
  }
  if (base != kSharedMemoryFolder && !IsOwnedPrivately(baseInfo)) {
    ReportError(std::string(kRuntimeFolderVariable) + "=" + Quoted(base) +
                " is no private folder of this user: " + DescribeOwner(baseInfo));
    return UniqueFd();
  }
  if (::mkdirat(baseFolder.Get(), name.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
    ReportError("session folder " + Quoted(base + "/" + name) +
                " cannot be made: " + std::strerror(errno));
    return UniqueFd();
  }
  UniqueFd folder(
      ::openat(baseFolder.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (folder.IsValid() && ::fstat(folder.Get(), &info) == 0 && S_ISDIR(info.st_mode) &&
      IsOwnedPrivately(info)) {
    return folder;
  }
  ReportRefusedFolder(baseFolder.Get(), base + "/" + name, name);
  return UniqueFd();
}

UniqueFd OpenLockFile(int folder, const char* name) {
  UniqueFd file(
      ::openat(folder, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode));
  struct stat info {};
  if (!file.IsValid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != geteuid()) {
    return UniqueFd();
  }
  return file;
}

bool IsCurrentFile(int folder, const char* name, int fd) {
  struct stat held {};
  struct stat current {};
  return ::fstat(fd, &held) == 0 && ::fstatat(folder, name, &current, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(held, current);
}

bool LockExclusive(int folder, const char* name, UniqueFd* fd, std::chrono::milliseconds limit) {
  // Such locks are held for a few system calls: polling costs nothing while nobody holds them,
  // and unlike a blocking flock it gives up when a holder was stopped.
  constexpr std::chrono::microseconds kPollInterval{500};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (!fd->IsValid()) {
      *fd = OpenLockFile(folder, name);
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
    if (IsCurrentFile(folder, name, fd->Get())) {
      return true;
    }
    fd->Reset();  // closing drops the worthless lock; the next round opens the current file
  }
}

}  // namespace halvo::os::posix
