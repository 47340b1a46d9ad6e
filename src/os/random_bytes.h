// Random bytes from the system's cryptographic source, for secrets such as access tokens.
//
// Win32: BCryptGenRandom with the system-preferred generator (bcrypt.dll).
// POSIX: getrandom(2), retried when a signal interrupts it.
#pragma once

#include <cstddef>

namespace halvo::os {

// Fills size bytes at buffer. false when the system source failed; the buffer is then not to be
// used as a secret.
[[nodiscard]] bool RandomBytes(void* buffer, size_t size);

}  // namespace halvo::os
