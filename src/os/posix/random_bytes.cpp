/*
 * Fills a buffer with random bytes from the kernel, retrying until it is full.
 */
#include "os/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace halvo::os {

bool RandomBytes(void* buffer, size_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t filled = 0;
  while (filled < size) {
    // A signal can cut a large request short, so each pass asks for the rest.
    const ssize_t got = getrandom(out + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace halvo::os
