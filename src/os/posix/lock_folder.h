// The per-user lock folder and its lock files, shared by the POSIX bodies of the shared section
// and the session lock.
//
// The folder is /dev/shm/halvo-<euid>: beside the shared memory objects it guards, so it lives in
// the same namespace and for the same time as they do (cleared together at boot, seen alike by
// every process that sees the objects, whatever its environment or private /tmp). It is created
// with mode 0700 and used only when it is a real folder (not a link) owned by this user that no
// one else may enter. Files in it are opened relative to the folder's descriptor, never through a
// link, and used only when they are regular files owned by this user.
#pragma once

#include <cstddef>
#include <cstdint>

namespace halvo::os::posix {

// A file descriptor that closes itself.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_Fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_Fd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  [[nodiscard]] bool IsValid() const { return m_Fd >= 0; }
  [[nodiscard]] int Get() const { return m_Fd; }
  [[nodiscard]] int Release();
  void Reset(int fd = -1);

 private:
  int m_Fd = -1;
};

// Longest file name the folder's file system takes, terminator included.
inline constexpr size_t kFileNameCapacity = 256;

// Converts an object name ("Local\" + name) to the UTF-8 text used in file and object names.
// false when the text holds a '/', a lone surrogate or does not fit `capacity` bytes with its
// terminator.
[[nodiscard]] bool ObjectNameToUtf8(const char16_t* objectName, char* out, size_t capacity);

// out := objectName (UTF-8) + suffix, as a file name of the lock folder. false as above.
[[nodiscard]] bool LockFileName(const char16_t* objectName, const char* suffix,
                                char (&out)[kFileNameCapacity]);

// Opens (creating it when missing) the user's lock folder. Invalid when it cannot be made or is
// not safe to use (a link, not a folder, another owner, open to group or others).
[[nodiscard]] UniqueFd OpenLockFolder();

// Opens (creating it, mode 0600, when missing) the lock file `name` in `folder`. Invalid when it
// cannot be opened or is not a regular file owned by this user.
[[nodiscard]] UniqueFd OpenLockFile(int folder, const char* name);

// True when the file `name` of `folder` is the file open as fd (not removed, not replaced).
[[nodiscard]] bool IsCurrentFile(int folder, const char* name, int fd);

// Takes an exclusive flock on the file `name` of `folder` through *fd, waiting as long as needed.
// When the name no longer designates the locked file (it was removed or replaced while we
// waited), the lock is worthless: *fd is reopened on the current file and the lock taken again.
// false when the file cannot be opened again or the system fails; *fd then holds no lock.
[[nodiscard]] bool LockExclusive(int folder, const char* name, UniqueFd* fd);

}  // namespace halvo::os::posix
