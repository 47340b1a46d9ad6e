#include "os/posix/owned_place.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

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

// Deepest folder examined; a device root deeper than that is refused as too long a name.
constexpr std::size_t kMaxWalkDepth = 64;

// What lstat found for "/" and for each folder below it down to a path: infos[i] is the folder
// that ends at ends[i] of the path ("/" first).
struct FolderWalk {
  std::size_t count = 0;
  std::size_t ends[kMaxWalkDepth] = {};
  struct stat infos[kMaxWalkDepth] = {};
};

// An absolute path of plain parts: no empty, "." or ".." part, no '/' at its end.
bool IsPlainPath(std::string_view path) {
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
  for (std::size_t start = 1; start < path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// lstat of "/" and of every folder down to `path`, in *walk. false when the path is not plain,
// deeper than kMaxWalkDepth or a part of it cannot be examined or is a link.
bool WalkPlainPath(const std::string& path, FolderWalk* walk) {
  if (!IsPlainPath(path)) return false;
  std::string prefix = path;
  walk->count = 0;
  for (std::size_t end = 1;; end = prefix.find('/', end + 1)) {
    const bool last = end == std::string::npos;
    const std::size_t length = last ? path.size() : end;
    if (walk->count == kMaxWalkDepth) return false;
    const char kept = length < prefix.size() ? prefix[length] : '\0';
    prefix[length] = '\0';
    const bool examined = lstat(prefix.c_str(), &walk->infos[walk->count]) == 0;
    if (length < prefix.size()) prefix[length] = kept;
    if (!examined || S_ISLNK(walk->infos[walk->count].st_mode)) return false;
    walk->ends[walk->count++] = length;
    if (last) return true;
  }
}

// lstat of "/" and of every folder down to the resolved path `place`, nearest first as the
// checks go; a system error when one cannot be examined.
uint32_t WalkResolvedPath(const std::string& place, FolderWalk* walk) {
  std::size_t ends[kMaxWalkDepth];
  std::size_t depth = 0;
  ends[depth++] = place.size();
  for (std::size_t end = place.rfind('/'); end != std::string::npos && end > 0;
       end = place.rfind('/', end - 1)) {
    if (depth == kMaxWalkDepth) return kErrorFilenameExcedRange;
    ends[depth++] = end;
  }
  walk->count = depth + 1;
  walk->ends[0] = 1;
  if (lstat("/", &walk->infos[0]) != 0) return ErrorFromErrno(errno);
  for (std::size_t i = 0; i < depth; ++i) {
    const std::size_t end = ends[depth - 1 - i];
    if (lstat(place.substr(0, end).c_str(), &walk->infos[i + 1]) != 0) return ErrorFromErrno(errno);
    walk->ends[i + 1] = end;
  }
  return kErrorSuccess;
}

}  // namespace

bool IsOwnedEntry(const struct stat& info, uid_t user) {
  return info.st_uid == user && !IsWritableByOthers(info);
}

std::string NotOwnedReason(const std::string& path, const struct stat& info, uid_t user) {
  if (info.st_uid != user)
    return halvo::QuotedText(path) + " belongs to user " + std::to_string(info.st_uid);
  return halvo::QuotedText(path) + " is writable by others";
}

uint32_t ResolveOwnedFolder(const std::string& path, uid_t user, std::string* canonical,
                            std::string* reason) {
  FolderWalk walk;
  std::string place = path;
  if (!WalkPlainPath(path, &walk)) {
    // Links or "." and ".." parts: the folders are examined on the path they lead to.
    const std::unique_ptr<char, FreeDeleter> resolved(realpath(path.c_str(), nullptr));
    if (!resolved) return ErrorFromErrno(errno);
    place = resolved.get();
    const uint32_t error = WalkResolvedPath(place, &walk);
    if (error != kErrorSuccess) return error;
  }
  const struct stat& info = walk.infos[walk.count - 1];
  if (!S_ISDIR(info.st_mode)) {
    *reason = halvo::QuotedText(place) + " is not a folder";
    return kErrorAccessDenied;
  }
  if (!IsOwnedEntry(info, user)) {
    *reason = NotOwnedReason(place, info, user);
    return kErrorAccessDenied;
  }
  for (std::size_t i = walk.count - 1; i-- > 1;) {
    const struct stat& above = walk.infos[i];
    if (!IsSafeAncestor(above, user)) {
      const std::string folder = place.substr(0, walk.ends[i]);
      *reason = above.st_uid == kSystemUser ? halvo::QuotedText(folder) + " is writable by others"
                                            : NotOwnedReason(folder, above, user);
      return kErrorAccessDenied;
    }
  }
  if (!IsSafeAncestor(walk.infos[0], user)) {
    *reason = "\"/\" is writable by others";
    return kErrorAccessDenied;
  }
  *canonical = place;
  return kErrorSuccess;
}

}  // namespace halvo::os::posix
