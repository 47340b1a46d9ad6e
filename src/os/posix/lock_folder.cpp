#include "os/posix/lock_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "os/text.h"

namespace halvo::os::posix {
namespace {

constexpr char kLockFolderFormat[] = "/dev/shm/halvo-%u";
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

bool IsOwnedPrivately(const struct stat& info) {
  return info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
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

UniqueFd OpenLockFolder() {
  char path[64];
  std::snprintf(path, sizeof path, kLockFolderFormat, static_cast<unsigned>(geteuid()));
  if (::mkdir(path, kPrivateFolderMode) != 0 && errno != EEXIST) {
    return UniqueFd();
  }
  UniqueFd folder(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!folder.IsValid() || ::fstat(folder.Get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      !IsOwnedPrivately(info)) {
    return UniqueFd();
  }
  return folder;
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

bool LockExclusive(int folder, const char* name, UniqueFd* fd) {
  for (;;) {
    if (!fd->IsValid()) {
      *fd = OpenLockFile(folder, name);
      if (!fd->IsValid()) {
        return false;
      }
    }
    if (::flock(fd->Get(), LOCK_EX) != 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (IsCurrentFile(folder, name, fd->Get())) {
      return true;
    }
    fd->Reset();  // closing drops the worthless lock; the next round opens the current file
  }
}

}  // namespace halvo::os::posix
