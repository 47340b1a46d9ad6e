// The one limit on how long a client of the library waits for the device: every request to the DSP
// driver that has not completed within it is cancelled and fails with kErrorTimeout.
//
// The host sets it through the environment variable HALVO_TIMEOUT_MS (decimal milliseconds,
// 1 … 600000); without it, or with any other text, the default applies.
#pragma once

#include <cstdint>

namespace halvo::os {

inline constexpr uint32_t kDefaultClientTimeoutMs = 3000;
inline constexpr uint32_t kMaxClientTimeoutMs = 600000;
inline constexpr char kClientTimeoutVariable[] = "HALVO_TIMEOUT_MS";

// The limit in force, read at every call so that a host may change it between calls.
[[nodiscard]] uint32_t ClientTimeoutMs();

}  // namespace halvo::os
