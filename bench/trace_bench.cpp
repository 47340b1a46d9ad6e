// The cost of a trace call that the level filters out (it should be about one comparison) next to
// one that is formatted and handed to a debugger output that drops it.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "os/debug_output.h"
#include "trace/trace.h"

namespace {

void DropLine(const char16_t*) {}

// Traces with the level 7 messages of the exported functions' exit lines.
class TraceAtLevel {
 public:
  explicit TraceAtLevel(int32_t level) : m_Scope(halvo::os::DebugOutputCallTable(), kDrop) {
    halvo::trace::SetLevel(level);
  }
  ~TraceAtLevel() { halvo::trace::SetLevel(-1); }

 private:
  static constexpr halvo::os::DebugOutputCalls kDrop{&DropLine};
  halvo::os::ScopedCalls<halvo::os::DebugOutputCalls> m_Scope;
};

void FilteredMacro(benchmark::State& state) {
  const TraceAtLevel level(3);
  uint32_t id = 0;
  for (auto _ : state) {
    HALVO_TRACE(7, u"%s(...)=%d", u"HalvoFX_SetParameter", 1);
    benchmark::DoNotOptimize(++id);
  }
}
BENCHMARK(FilteredMacro);

void FilteredCall(benchmark::State& state) {
  const TraceAtLevel level(3);
  for (auto _ : state) {
    TraceMessage(u"OrvasonicIntelHaswell.cpp", 1, 7, nullptr, u"%s(...)=%d",
                 u"HalvoFX_SetParameter", 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(FilteredCall);

void UnfilteredCall(benchmark::State& state) {
  const TraceAtLevel level(7);
  for (auto _ : state) {
    TraceMessage(u"OrvasonicIntelHaswell.cpp", 1, 7, nullptr,
                 u"HalvoFX_SetParameter([wfx==0x%x], %u, %g)", uint32_t{0x5a5a0010U}, uint32_t{14},
                 -6.5);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(UnfilteredCall);

}  // namespace
