#pragma once

// The one seam through which tests make any operating-system concern fail: "fail call N of
// concern C". Every platform function that can fail starts with
//
//   if (FaultInjected(OsConcern::kText)) return <the failure the system would give>;
//
// which costs one relaxed atomic load while nothing is armed. A test arms one concern at a time,
// in-process with ScopedFault, or for a whole process (a host that loads the library, whose copy
// of the platform layer the test cannot reach) through the environment:
//
//   HALVO_FAULT_INJECTION=CONCERN:N     e.g. "shared-memory:3"; read once when the module loads
//
// The first module of the process that loads takes the variable and removes it from the
// environment, so that the modules it loads later (the shell) run unarmed.
//
// When call N is failed, a module armed through the environment writes the line
// "halvo fault injected: CONCERN call N" to standard error, so that the test knows that the
// session reached that call. The concern names are those of OsConcernName.
//
// Threading: the calls of all threads count in one sequence per concern. Arm before the work that
// makes the calls starts and disarm after it ends.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace halvo::os {

enum class OsConcern : uint8_t {
  kRegistry,
  kDebugOutput,
  kSharedMemory,
  kSessionLock,
  kDeviceInterface,
  kDynamicLibrary,
  kText,
  kCom,
  kStringResources,
};
inline constexpr int kOsConcernCount = 9;

// "registry", "debug-output", "shared-memory", "session-lock", "device-interface",
// "dynamic-library", "text", "com", "string-resources".
[[nodiscard]] std::string_view OsConcernName(OsConcern concern);
[[nodiscard]] std::optional<OsConcern> OsConcernFromName(std::string_view name);

namespace fault_detail {
extern std::atomic<bool> armed;
[[nodiscard]] bool CountCall(OsConcern concern);
void RemoveEnvironmentVariable(const char* name);  // posix/ and win32/ bodies
}  // namespace fault_detail

// True when this call of the concern is the one armed to fail.
[[nodiscard]] inline bool FaultInjected(OsConcern concern) {
  if (!fault_detail::armed.load(std::memory_order_relaxed)) return false;
  return fault_detail::CountCall(concern);
}

// Call `failingCall` (1 for the next one) of `concern` fails, counted from now; 0 disarms.
void ArmFault(OsConcern concern, uint32_t failingCall);
void DisarmFault();
// The calls of the armed concern counted since it was armed (the failed one included).
[[nodiscard]] uint32_t CountedCalls();
// Whether the armed call has been reached and failed.
[[nodiscard]] bool FaultFired();

// Arms a fault for its lifetime.
class ScopedFault {
 public:
  ScopedFault(OsConcern concern, uint32_t failingCall) { ArmFault(concern, failingCall); }
  ~ScopedFault() { DisarmFault(); }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;
};

}  // namespace halvo::os
