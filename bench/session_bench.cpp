// HalvoFX_SetParameter end to end (library loaded by file name, tracing off, engine update, block,
// the 64017-byte request to the simulated DSP driver and its answer) next to the raw round trip of
// the same request: one sendmsg of the request on the driver's socket and the read of its status,
// nothing around them. Goal: end to end within 1.05 times the raw trip. Each iteration makes one
// change of each kind and then sends the same request raw, alternating between two values, so both
// variants run interleaved on the same inputs; the counters are the means of each and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iterator>

#include "bench_session.h"
#include "raw_channel.h"

namespace {

using Clock = std::chrono::steady_clock;
using halvo::bench::kChanges;
using halvo::bench::TheLibrary;
using halvo::bench::TheSession;

double Seconds(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

void BM_SetParameterVersusRawTrip(benchmark::State& state) {
  if (!TheSession().Serving()) return state.SkipWithError("adspsim did not start");
  if (!TheLibrary().Loaded()) return state.SkipWithError("no library");
  const halvo::bench::ChangeKind& change = kChanges[state.range(0)];
  state.SetLabel(change.name);
  const auto requests = halvo::bench::RequestsFor(change);
  if (!requests[0] || !requests[1]) return state.SkipWithError("no block");
  HalvoFxHandle handle = TheLibrary().initialize(nullptr, 0, nullptr);
  if (handle == nullptr) return state.SkipWithError("no handle");
  const halvo::bench::RawChannel raw;
  if (!raw.IsOpen()) return state.SkipWithError("no device socket");

  double endToEnd = 0.0;
  double rawTrip = 0.0;
  size_t turn = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const bool changed = TheLibrary().setParameter(handle, change.id, change.values[turn]) == 1;
    const Clock::time_point middle = Clock::now();
    const bool sent = raw.Send(*requests[turn]);
    const Clock::time_point end = Clock::now();
    if (!changed || !sent) {
      state.SkipWithError("a change or a raw trip failed");
      break;
    }
    endToEnd += Seconds(start, middle);
    rawTrip += Seconds(middle, end);
    state.SetIterationTime(Seconds(start, middle));
    turn ^= 1;
  }
  static_cast<void>(TheLibrary().uninitialize(handle));
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["end_to_end_us"] = endToEnd * 1e6 / iterations;
  state.counters["raw_trip_us"] = rawTrip * 1e6 / iterations;
  state.counters["ratio"] = rawTrip > 0.0 ? endToEnd / rawTrip : 0.0;
}
BENCHMARK(BM_SetParameterVersusRawTrip)
    ->DenseRange(0, static_cast<int>(std::size(kChanges)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
