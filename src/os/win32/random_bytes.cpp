/*
 * Fills a buffer from the system's preferred random generator, piece by piece.
 */
#include "os/random_bytes.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstdint>

namespace halvo::os {

bool RandomBytes(void* buffer, size_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    // The API takes a 32-bit length, so larger sizes go in pieces of 256 MiB.
    const ULONG chunk = size > 0x10000000u ? 0x10000000u : static_cast<ULONG>(size);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    out += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace halvo::os
