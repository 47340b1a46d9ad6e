#include "os/posix/owned_place.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "messages/quoted_text.h"
#include "os/device_interface.h"

namespace halvo::os::posix {
namespace {

constexpr uid_t kSystemUser = 0;

bool IsWritableByOthers(const struct stat& info) {
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A folder above the place: this user's or the system's, and closed to other writers unless the
// sticky bit keeps them from touching entries that are not theirs.
bool IsSafeAncestor(const struct stat& info, uid_t user) {
  if (!S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != user && info.st_uid != kSystemUser) return false;
  return !IsWritableByOthers(info) || (info.st_mode & S_ISVTX) != 0;
}

uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case ENAMETOOLONG:
      return kErrorFilenameExcedRange;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    default:
      return kErrorGenFailure;
  }
}

struct FreeDeleter {
  void operator()(char* text) const { std::free(text); }
};

}  // namespace

bool IsOwnedEntry(const struct stat& info, uid_t user) {
  return info.st_uid == user && !IsWritableByOthers(info);
}

std::string NotOwnedReason(const std::string& path, const struct stat& info, uid_t user) {
  if (info.st_uid != user)
    return halvo::QuotedText(path) + " belongs to user " + std::to_string(info.st_uid);
  return halvo::QuotedText(path) + " is writable by others";
}

uint32_t ResolveOwnedFolder(const std::string& path, std::string* canonical, std::string* reason) {
  const std::unique_ptr<char, FreeDeleter> resolved(realpath(path.c_str(), nullptr));
  if (!resolved) return ErrorFromErrno(errno);
  const std::string place = resolved.get();
  const uid_t user = geteuid();
  struct stat info {};
  if (lstat(place.c_str(), &info) != 0) return ErrorFromErrno(errno);
  if (!S_ISDIR(info.st_mode)) {
    *reason = halvo::QuotedText(place) + " is not a folder";
    return kErrorAccessDenied;
  }
  if (!IsOwnedEntry(info, user)) {
    *reason = NotOwnedReason(place, info, user);
    return kErrorAccessDenied;
  }
  for (std::size_t end = place.rfind('/'); end != std::string::npos && end > 0;
       end = place.rfind('/', end - 1)) {
    const std::string folder = place.substr(0, end);
    if (lstat(folder.c_str(), &info) != 0) return ErrorFromErrno(errno);
    if (!IsSafeAncestor(info, user)) {
      *reason = info.st_uid == kSystemUser ? halvo::QuotedText(folder) + " is writable by others"
                                           : NotOwnedReason(folder, info, user);
      return kErrorAccessDenied;
    }
  }
  if (lstat("/", &info) != 0 || !IsSafeAncestor(info, user)) {
    *reason = "\"/\" is writable by others";
    return kErrorAccessDenied;
  }
  *canonical = place;
  return kErrorSuccess;
}

}  // namespace halvo::os::posix
