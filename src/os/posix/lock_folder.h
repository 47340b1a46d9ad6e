// The session folder and the files in it, shared by the POSIX bodies of the shared section and
// the session lock.
//
// A session namespace is one folder, "halvo-<euid>" (the user's default session) or
// "halvo-<euid>.<HALVO_SESSION>" (a session of its own, e.g. a test run or a second tuning set-up),
// in $XDG_RUNTIME_DIR when that is set, else in /dev/shm. Everything the clients of a namespace
// share lives in its folder: the section files, the session lock objects and the guard that
// orders their creation and removal; two namespaces share nothing.
//
// $XDG_RUNTIME_DIR is used only when it is a folder owned by this user that no one else may
// enter, so no other user can take a name in it first. In /dev/shm (sticky, open to all) another
// user may create the folder's name first; the folder is then refused with an "ERROR: " line on
// standard error naming the path and its owner. Either way the folder is created with mode 0700
// and used only when it is a real folder (not a link) owned by this user that no one else may
// enter. Files in it are opened relative to the folder's descriptor, never through a link, and
// used only when they are regular files owned by this user.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace halvo::os::posix {

// The environment variables that place the session folder.
inline constexpr char kSessionVariable[] = "HALVO_SESSION";
inline constexpr char kRuntimeFolderVariable[] = "XDG_RUNTIME_DIR";
// Where the folder lives without a runtime folder: beside the system's shared memory objects, so
// it is cleared at boot like them and seen alike by every process whatever its private /tmp.
inline constexpr char kSharedMemoryFolder[] = "/dev/shm";
// Longest HALVO_SESSION value taken, in bytes.
inline constexpr size_t kMaxSessionNameBytes = 128;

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

// Converts an object name ("Local\" + name) to the UTF-8 text used in file names. false when the
// text holds a '/', a lone surrogate or does not fit `capacity` bytes with its terminator.
[[nodiscard]] bool ObjectNameToUtf8(const char16_t* objectName, char* out, size_t capacity);

// out := objectName (UTF-8) + suffix, as a file name of the session folder. false as above.
[[nodiscard]] bool LockFileName(const char16_t* objectName, const char* suffix,
                                char (&out)[kFileNameCapacity]);

// Where the session folder is, from the environment: the folder it lives in (*base) and its own
// name (*name). false, with *problem saying why, when HALVO_SESSION is set to a value that makes
// no folder name: longer than kMaxSessionNameBytes, or holding a '/' or a control character. An
// empty value counts as unset.
[[nodiscard]] bool SessionFolderPlace(std::string* base, std::string* name, std::string* problem);

// Opens (creating it when missing) the session folder. Invalid when it cannot be made or is not
// safe to use; the reason is reported on standard error.
[[nodiscard]] UniqueFd OpenSessionFolder();

// The session folder as the shared files of this process hold it: opened and checked
// (OpenSessionFolder) by the first of them and kept, one descriptor for all, until the last one
// lets go, so that a start-up opening several files finds and checks the folder once. While the
// folder is held, no other client can remove it (its files are in it) and no other user can
// replace or open it (it is this user's, closed to others). A process whose environment names
// another place or whose effective user changed gets a folder of its own for it.
class SessionFolderHold {
 public:
  // Holds the folder the environment names now; invalid when it cannot be opened (reported).
  [[nodiscard]] static SessionFolderHold Take();
  // Holds again the descriptor `folder` that Take gave and Release let go of.
  [[nodiscard]] static SessionFolderHold Adopt(int folder);

  SessionFolderHold(SessionFolderHold&& other) noexcept;
  SessionFolderHold& operator=(SessionFolderHold&&) = delete;
  SessionFolderHold(const SessionFolderHold&) = delete;
  SessionFolderHold& operator=(const SessionFolderHold&) = delete;
  ~SessionFolderHold();

  [[nodiscard]] bool IsValid() const { return m_Fd >= 0; }
  [[nodiscard]] int Get() const { return m_Fd; }
  // The user the folder was checked for: the owner its files must have.
  [[nodiscard]] uid_t User() const { return m_User; }
  // Gives up the hold without letting go of the folder: Adopt takes it back.
  [[nodiscard]] int Release();

 private:
  SessionFolderHold(int fd, uid_t user) : m_Fd(fd), m_User(user) {}
  int m_Fd = -1;
  uid_t m_User = 0;
};

// Opens (creating it, mode 0600, when missing) the lock file `name` in `folder`. Invalid when it
// cannot be opened or is not a regular file owned by `user`; *info then describes the open file.
[[nodiscard]] UniqueFd OpenLockFile(int folder, const char* name, uid_t user, struct stat* info);

// True when the file `name` of `folder` is the file open as fd (not removed, not replaced).
[[nodiscard]] bool IsCurrentFile(int folder, const char* name, int fd);

// Takes an exclusive flock on the file `name` of `folder` (its files owned by `user`) through
// *fd, waiting at most `limit`. When the name no longer designates the locked file (it was
// removed or replaced while we waited), the lock is worthless: *fd is reopened on the current
// file and the lock taken again. false when the limit passed, the file cannot be opened again or
// the system fails; *fd then holds no lock.
[[nodiscard]] bool LockExclusive(int folder, const char* name, uid_t user, UniqueFd* fd,
                                 std::chrono::milliseconds limit);

// Holds an exclusive lock (LockExclusive) on the lock file `name` of a session folder for the
// life of the value, waiting at most `limit`. While the folder is held for several files, the
// lock file is kept open between holds (opened and checked once) and the threads of this process
// take it one at a time, since a flock belongs to the open file that all of them use; a folder
// held for one file alone has the lock file opened for each hold.
class FolderFileLock {
 public:
  FolderFileLock(const SessionFolderHold& folder, const char* name,
                 std::chrono::milliseconds limit);
  ~FolderFileLock();
  FolderFileLock(const FolderFileLock&) = delete;
  FolderFileLock& operator=(const FolderFileLock&) = delete;

  [[nodiscard]] bool IsHeld() const { return m_Own.IsValid() || m_Kept >= 0; }

 private:
  UniqueFd m_Own;                       // the file opened for this hold alone
  int m_Kept = -1;                      // or the held folder's kept file, locked
  std::unique_lock<std::mutex> m_Turn;  // ... with the process's turn to use it
};

}  // namespace halvo::os::posix
