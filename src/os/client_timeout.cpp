// Portable body of the client time limit: the environment is read alike on both targets.
#include "os/client_timeout.h"

#include <cstdlib>

namespace halvo::os {

uint32_t ClientTimeoutMs() {
  const char* text = std::getenv(kClientTimeoutVariable);
  if (text == nullptr || *text < '0' || *text > '9') return kDefaultClientTimeoutMs;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || value == 0 || value > kMaxClientTimeoutMs) return kDefaultClientTimeoutMs;
  return static_cast<uint32_t>(value);
}

}  // namespace halvo::os
