// A file of the session folder (posix/lock_folder.h) that its clients map and share, made to
// behave like a Windows paging-file section: it exists while any client holds it and is gone
// with its last one, also when that client was killed. The section's engine state and the
// session lock's object are such files.
//
// Its life is tracked with two file locks:
//  - Every client holds a shared flock on its own descriptor of the file for as long as it has
//    the file open. A process that dies loses its locks with its descriptors, so "nobody holds a
//    shared lock" means "no live client", whatever happened to the clients before.
//  - Every decision to create, reuse or remove a file is taken under an exclusive flock on
//    "sections.guard" in the session folder, so opens and closes of all processes follow one
//    another and exactly one of several clients starting at once creates. One guard serves all
//    files of the folder: it is held only for the few calls of an open or a close, never while
//    waiting for anything else. A wait for it past kDefaultClientTimeout (os/client_timeout.h)
//    means its holder was stopped: the open fails. A close waits for it briefly only, and
//    without it only lets go of the file (the next open replaces a file nobody holds).
//
// Open, under the guard: create the file exclusively (O_EXCL) -> created: sized (zeros), mapped
// and prepared by the caller's initialiser before any other client can see it. If it exists, try
// to lock it exclusively without waiting: success means no client holds it (its last client died
// or never finished creating it), so it is removed and created afresh -> created; failure (it
// would block) means live clients -> existed. Either way the client then takes its shared lock,
// which never waits: nobody else takes the exclusive lock without the guard that we hold.
// Close, under the guard: unmap, then try to turn the shared lock into an exclusive one without
// waiting; success means we were the last client, so the file is removed if the name still
// designates our file.
#pragma once

#include <cstdint>

#include "os/posix/lock_folder.h"
#include "os/shared_memory.h"

namespace halvo::os::posix {

// Prepares a created file's zero bytes before any other client may map them; false refuses it.
using Initialiser = bool (*)(void* view, uint32_t size);

// An open shared file: the session folder, the file and its mapping.
struct SharedFile {
  int folder = -1;  // a hold of the session folder (SessionFolderHold::Release)
  int file = -1;
  void* view = nullptr;
  uint32_t size = 0;
};

// Creates the file objectName (UTF-8) + suffix of `size` bytes in the session folder, or joins it
// when it exists, and maps all of it for reading and writing. true with *out filled and *existed
// telling whether it existed; false when the name makes no file name, the folder is refused
// (reported on standard error), an existing file is smaller than `size`, is no regular file of
// this user, the initialiser refused or the system failed (*out and *existed untouched).
[[nodiscard]] bool OpenSharedFile(const char16_t* objectName, const char* suffix, uint32_t size,
                                  Initialiser initialise, SharedFile* out, bool* existed);

// Unmaps and releases what OpenSharedFile gave; the last client's close removes the file.
void CloseSharedFile(const SharedFile& opened, const char16_t* objectName, const char* suffix);

// Copies the first `size` bytes of the file objectName (UTF-8) + suffix into buffer while a live
// client holds it, without creating, joining or writing it (under the guard, so nobody creates,
// joins or removes it meanwhile). A file nobody holds counts as none.
[[nodiscard]] SnapshotResult ReadSharedFile(const char16_t* objectName, const char* suffix,
                                            void* buffer, uint32_t size);

}  // namespace halvo::os::posix
