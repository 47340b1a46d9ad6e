// Places under a device root that the library and the simulator trust: a folder, or a socket in
// it, is taken only when nobody but this user (and the system) can replace it or what it holds.
//
// A folder is owned when this user owns it and neither group nor others may write to it. The
// folders above it may also belong to root, and may be writable by others when they are sticky
// (/tmp): there nobody but an entry's owner can rename or remove it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace halvo::os::posix {

// Resolves `path` (links followed) into *canonical and checks it and every folder above it for
// `user` (the effective user, read once by the caller for all its checks).
// kErrorSuccess; kErrorFileNotFound when it does not exist; kErrorAccessDenied when it or a folder
// above it is not owned as above (*reason then names the folder and what is wrong with it); any
// other system error when it cannot be examined.
[[nodiscard]] uint32_t ResolveOwnedFolder(const std::string& path, uid_t user,
                                          std::string* canonical, std::string* reason);

// True when an entry of an owned folder (a folder or a socket) is `user`'s (the effective user)
// and not writable by group or others.
[[nodiscard]] bool IsOwnedEntry(const struct stat& info, uid_t user);

// '"<path>" belongs to user <uid>' or '"<path>" is writable by others': why `info` is not owned
// by `user`.
[[nodiscard]] std::string NotOwnedReason(const std::string& path, const struct stat& info,
                                         uid_t user);

}  // namespace halvo::os::posix
