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
#include <cstdint>
#include <optional>
#include <string_view>

namespace halvo::os {

inline constexpr std::chrono::milliseconds kDefaultClientTimeout{5000};
inline constexpr std::chrono::milliseconds kMaxClientTimeout{600000};  // ten minutes

inline constexpr char kTimeoutVariable[] = "HALVO_TIMEOUT_MS";
inline constexpr char16_t kTimeoutValueName[] = u"TimeoutMs";

// The end of one wait of a given limit, fixed when the wait first looks at it rather than when
// the wait is set up: a wait that never needs its end (a free lock taken, a request whose
// transfers go at once) reads the clock once less, and the first look at the time left reads it
// not at all. Not for sharing between threads.
class WaitDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WaitDeadline(Clock::duration limit) : m_Limit(limit) {}

  [[nodiscard]] Clock::time_point End() {
    Start();
    return m_End;
  }

  // Milliseconds left, at least 1 while any time is left; 0 once the end has passed.
  [[nodiscard]] uint32_t RemainingMs() {
    const bool first = !m_bStarted;
    Start();
    const Clock::duration left = first ? m_Limit : m_End - Clock::now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 0 ? static_cast<uint32_t>(ms) : 0;
  }

 private:
  void Start() {
    if (!m_bStarted) {
      m_bStarted = true;
      m_End = Clock::now() + m_Limit;
    }
  }

  Clock::duration m_Limit;
  bool m_bStarted = false;
  Clock::time_point m_End;
};

// The setting, read afresh at each call (callers read it once per connection, not per change).
[[nodiscard]] std::chrono::milliseconds ClientTimeout();

// The milliseconds a decimal text gives, or nothing when it is no number from 1 to
// kMaxClientTimeout (signs, spaces and other characters are refused).
[[nodiscard]] std::optional<std::chrono::milliseconds> ParseTimeout(std::string_view text);

// The environment's part of ClientTimeout: POSIX reads HALVO_TIMEOUT_MS; Win32 has none.
[[nodiscard]] std::optional<std::chrono::milliseconds> TimeoutFromEnvironment();

}  // namespace halvo::os
