/*
 * Decides whether a given platform call must fail. FaultInjected checks the armed flag and, when
 * it is set, asks CountCall, which numbers the calls of the one armed concern and picks out the
 * chosen number. ArmFault resets the shared atomics and sets that choice; the environment can do
 * the same while the module's statics are initialised.
 */
#include "os/fault_injection.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace halvo::os {
namespace {

// Indexed by the value of OsConcern, so the order must follow the enum; both name lookups rely on
// it.
constexpr std::array<std::string_view, kOsConcernCount> kConcernNames = {
    "registry",        "debug-output", "shared-memory", "session-lock",    "device-interface",
    "dynamic-library", "text",         "com",           "string-resources"};

constexpr char kEnvironmentVariable[] = "HALVO_FAULT_INJECTION";

std::atomic<int> armedConcern{-1};
std::atomic<uint32_t> failingCall{0};
std::atomic<uint32_t> calls{0};
std::atomic<bool> fired{false};
std::atomic<bool> reportToStandardError{false};

// "CONCERN:N" from the environment; a malformed value arms nothing.
bool ArmFromEnvironment() {
  const char* value = std::getenv(kEnvironmentVariable);
  if (value == nullptr) return false;
  const std::string_view text(value);
  // "shared-memory:3" splits into "shared-memory" and "3".
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::optional<OsConcern> concern = OsConcernFromName(text.substr(0, colon));
  uint32_t call = 0;
  const std::string_view number = text.substr(colon + 1);
  // The number must fill the rest of the text: "text:3x", "text:", "text:-1" and a value beyond 32
  // bits are all refused, as is 0, which ArmFault would take as a request to disarm.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), call);
  if (!concern || error != std::errc() || end != number.data() + number.size() || call == 0)
    return false;
  reportToStandardError = true;
  ArmFault(*concern, call);
  // The first module of the process to load takes the fault; modules it loads later (the shell)
  // run unarmed, so that call N is one call of one sequence.
  fault_detail::RemoveEnvironmentVariable(kEnvironmentVariable);
  return true;
}

[[maybe_unused]] const bool armedFromEnvironment = ArmFromEnvironment();

}  // namespace

namespace fault_detail {

// Constant-initialised, so the value that ArmFromEnvironment stores during dynamic initialisation
// is not overwritten by this later definition.
std::atomic<bool> armed{false};

bool CountCall(OsConcern concern) {
  if (armedConcern.load(std::memory_order_acquire) != static_cast<int>(concern)) return false;
  // fetch_add returns the old count, so the first call is number 1. Each thread gets its own
  // number, so with call 3 armed just the thread that moves the count from 2 to 3 sees the match;
  // later calls are still counted.
  const uint32_t call = calls.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (call != failingCall.load(std::memory_order_acquire)) return false;
  fired = true;
  if (reportToStandardError) {
    std::fprintf(stderr, "halvo fault injected: %.*s call %u\n",
                 static_cast<int>(OsConcernName(concern).size()), OsConcernName(concern).data(),
                 call);
  }
  return true;
}

}  // namespace fault_detail

std::string_view OsConcernName(OsConcern concern) {
  // A value outside the enum, such as 9, gives "unknown", which OsConcernFromName does not accept
  // back.
  const auto index = static_cast<size_t>(concern);
  return index < kConcernNames.size() ? kConcernNames[index] : std::string_view("unknown");
}

std::optional<OsConcern> OsConcernFromName(std::string_view name) {
  for (size_t i = 0; i < kConcernNames.size(); ++i) {
    if (kConcernNames[i] == name) return static_cast<OsConcern>(i);
  }
  return std::nullopt;
}

void ArmFault(OsConcern concern, uint32_t call) {
  // The flag goes down first and up last, so that FaultInjected lets calls through while the other
  // values change.
  fault_detail::armed = false;
  calls = 0;
  fired = false;
  failingCall = call;
  armedConcern = call == 0 ? -1 : static_cast<int>(concern);
  fault_detail::armed = call != 0;
}

void DisarmFault() {
  // Call 0 disarms, so the concern named here has no effect. The count and the fired flag are
  // cleared too: read them before a ScopedFault ends.
  ArmFault(OsConcern::kRegistry, 0);
}

uint32_t CountedCalls() {
  return calls.load();
}

bool FaultFired() {
  return fired.load();
}

}  // namespace halvo::os
