// The limit of every wait a client makes for something it does not control: the session lock
// that other clients hold, and the DSP device's answers. One setting for all of them, read from
// the host's configuration:
//
//   POSIX:  the environment variable HALVO_TIMEOUT_MS, when set;
//   both:   else the registry value "TimeoutMs" (REG_DWORD, milliseconds) beside "Debug" in
//           HKEY_LOCAL_MACHINE\SOFTWARE\Halvo Audio\Orvasonic\General;
//   else    kDefaultClientTimeout.
//
// A value that is no number of milliseconds from 1 to kMaxClientTimeout is passed over (POSIX:
// with an "ERROR: " line on standard error naming it) and the next source decides.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace halvo::os {

inline constexpr std::chrono::milliseconds kDefaultClientTimeout{5000};
inline constexpr std::chrono::milliseconds kMaxClientTimeout{600000};  // ten minutes

inline constexpr char kTimeoutVariable[] = "HALVO_TIMEOUT_MS";
inline constexpr char16_t kTimeoutValueName[] = u"TimeoutMs";

// The setting, read afresh at each call (callers read it once per connection, not per change).
[[nodiscard]] std::chrono::milliseconds ClientTimeout();

// The milliseconds a decimal text gives, or nothing when it is no number from 1 to
// kMaxClientTimeout (signs, spaces and other characters are refused).
[[nodiscard]] std::optional<std::chrono::milliseconds> ParseTimeout(std::string_view text);

// The environment's part of ClientTimeout: POSIX reads HALVO_TIMEOUT_MS; Win32 has none.
[[nodiscard]] std::optional<std::chrono::milliseconds> TimeoutFromEnvironment();

}  // namespace halvo::os
