/*
 * Finds the client wait limit by trying the environment, then the registry, then the built-in
 * default, and parses the decimal form. Parsed text and the registry value both pass through
 * IsInRange, so 0 and anything above the maximum count as no setting.
 */
#include "os/client_timeout.h"

#include <cstdint>

#include "os/registry.h"

namespace halvo::os {
namespace {

bool IsInRange(uint64_t milliseconds) {
  return milliseconds >= 1 && milliseconds <= static_cast<uint64_t>(kMaxClientTimeout.count());
}

std::optional<std::chrono::milliseconds> TimeoutFromRegistry() {
  const RegistryKey general = RegistryKey::OpenLocalMachine(kGeneralKey);
  uint32_t milliseconds = 0;
  uint32_t size = sizeof milliseconds;
  RegType type = RegType::None;
  // The order matters: type and milliseconds hold just their starting values until the query has
  // succeeded, so they are tested last.
  if (!general.IsOpen() || !general.QueryValue(kTimeoutValueName, &milliseconds, &size, &type) ||
      type != RegType::Dword || !IsInRange(milliseconds)) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(milliseconds);
}

}  // namespace

std::optional<std::chrono::milliseconds> ParseTimeout(std::string_view text) {
  constexpr size_t kMaxDigits = 9;  // past kMaxClientTimeout already; no overflow below
  // Leading zeros count towards the nine digits: 0600000 is accepted, while ten digits are refused
  // whatever their value.
  if (text.empty() || text.size() > kMaxDigits) {
    return std::nullopt;
  }
  uint64_t milliseconds = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    milliseconds = milliseconds * 10 + static_cast<uint64_t>(c - '0');
  }
  if (!IsInRange(milliseconds)) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(milliseconds);
}

std::chrono::milliseconds ClientTimeout() {
  if (const auto fromEnvironment = TimeoutFromEnvironment()) {
    return *fromEnvironment;
  }
  if (const auto fromRegistry = TimeoutFromRegistry()) {
    return *fromRegistry;
  }
  return kDefaultClientTimeout;
}

}  // namespace halvo::os
