// The session lock's cost per change: taking and letting go of it with the change record written
// and cleared, as every change does, beside a process-local std::mutex as the yardstick (run with
// --benchmark_enable_random_interleaving=true to interleave them); and the changes per second of
// 1 and 8 clients (threads with handles of their own) sharing it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "os/session_lock.h"

namespace {

constexpr char16_t kLockName[] = u"Local\\HalvoLockBench";

// A session namespace of the program's own: no lock shared with a live session.
const bool kOwnSession = [] {
  return ::setenv("HALVO_SESSION", ("bench-" + std::to_string(::getpid())).c_str(), 1) == 0;
}();

void SessionLockChange(benchmark::State& state) {
  halvo::os::SessionLock lock;
  if (!kOwnSession || !lock.Open(kLockName)) {
    state.SkipWithError("the session lock does not open");
    return;
  }
  double value = 0.0;
  for (auto _ : state) {
    const halvo::os::SessionLock::Guard guard = lock.Acquire();
    lock.RecordChange({14, value});
    value += 1.0;
    benchmark::DoNotOptimize(value);
    lock.ClearChange();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SessionLockChange)->Threads(1)->Threads(8)->UseRealTime();

std::mutex g_LocalMutex;

void LocalMutexChange(benchmark::State& state) {
  double value = 0.0;
  for (auto _ : state) {
    const std::lock_guard<std::mutex> guard(g_LocalMutex);
    value += 1.0;
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LocalMutexChange)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
