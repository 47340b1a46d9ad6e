#pragma once

// Writing binary values under a key of HKEY_LOCAL_MACHINE: the stored settings that the registry
// (registry.h) gives back to the next client that seeds the engine.
//
// Windows: RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, KEY_SET_VALUE) and RegSetValueExW with
//          REG_BINARY. Writing HKEY_LOCAL_MACHINE needs an administrator's rights; without them
//          the result says so.
// POSIX:   the .reg file that the POSIX registry reads (HALVO_REGISTRY, else /etc/halvo/halvo.reg)
//          is rewritten with the values set (registry_file_edit.h: every other byte kept) into a
//          temporary file beside it, which then replaces it in one rename; a failure leaves the
//          file as it was. A missing file is created.
//
// Not synchronised with other writers of the same key or file.

#include <string>
#include <vector>

#include "os/registry_file_edit.h"

namespace halvo::os {

struct RegistryWriteResult {
  bool ok = false;
  std::string where;  // the key or file written, for messages
  std::string error;  // when !ok: one line, why nothing was written
};

[[nodiscard]] RegistryWriteResult WriteLocalMachineBinaryValues(
    const char16_t* subKey, const std::vector<RegBinaryValue>& values);

}  // namespace halvo::os
