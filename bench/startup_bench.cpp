// HalvoFX_Initialize of the first client of a session (the section created, the engine
// initialised and seeded from the registry), then HalvoFX_Uninitialize, which ends the session
// again: with an empty registry and with a "Param%u" value for each of the 235 identifiers the
// engine handles. Goals: at most 100 us and 250 us. Counters: the time of Initialize alone and
// the allocations it makes through operator new (this program replaces it, as the allocation tests
// do; the library, loaded by file name, takes the program's), and the simulator's part of it: the
// same connection and the module's three queries made straight on the driver's socket, timed after
// every start-up ("simulator_us"), and what is left for the library ("own_us"). On one processor
// the simulated driver's answers cost two process switches each, which a driver in the kernel does
// not. The registry files are old files, as a configuration file is.
//
// With HALVO_BENCH_BASELINE_LIBRARY and HALVO_BENCH_BASELINE_ADSPSIM naming another build's
// library and simulator (copies kept from before a change), BM_FirstClientInitializeAgainstBaseline
// runs both builds, each served by its own simulator, alternating start-up by start-up on the same
// inputs: its time is this build's, its counter "ratio" this build's time over the other's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "adspsim/model/adspsim_model.h"
#include "bench_session.h"
#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"
#include "params/param_names.h"
#include "raw_channel.h"
#include "support/alloc_hooks.h"

namespace {

using halvo::bench::TheLibrary;
using halvo::bench::TheSession;

bool EndsWith(const char* text, const char* suffix) {
  const size_t length = std::strlen(text);
  const size_t suffixLength = std::strlen(suffix);
  return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

// A value a host could store: a frequency for frequencies, else 1 (on, a type, 1 dB, a Q of 1).
double StoredValue(const char* name) {
  return EndsWith(name, "FREQ") || EndsWith(name, "FREQUENCY") ? 1000.0 : 1.0;
}

// "Param%u" lines for every render identifier the engine handles.
std::string HandledParamLines(int& count) {
  auto engine = std::make_unique<orvasonic::EngineSection>();
  Orvasonic3Control_Initialize(&engine->params, &engine->coefs, &engine->states, 48000.0);
  std::string lines;
  count = 0;
  for (const halvo::params::ParamName& name :
       halvo::params::NamesOfSet(halvo::params::kRenderSet)) {
    const double value = StoredValue(name.narrowName);
    if (Orvasonic3Control_SetParameter(&engine->params, &engine->coefs, name.id, value) != 0) {
      continue;
    }
    uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    lines += "\"Param" + std::to_string(name.id) + "\"=hex:";
    for (size_t i = 0; i < sizeof bytes; ++i) {
      static constexpr char kDigits[] = "0123456789abcdef";
      lines += {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
      if (i + 1 < sizeof bytes) lines += ',';
    }
    lines += "\r\n";
    ++count;
  }
  return lines;
}

// The registry of a run: empty, or with the values the engine handles (*values of them).
void UseRegistry(bool seeded, int* values) {
  *values = 0;
  const std::string registry =
      seeded ? TheSession().WriteRegistry("seeded.reg", HandledParamLines(*values))
             : TheSession().WriteRegistry("empty.reg", "");
  halvo::bench::Session::UseRegistry(registry);
}

// The simulated driver's part of a start-up with nothing of the library around it: a connection to
// the driver's socket and the module's API version, information and status queries, as the library
// makes them. The seconds it took, or a negative number when the driver did not answer them all.
double TimedDeviceExchanges(const std::string& socketPath) {
  const auto start = std::chrono::steady_clock::now();
  const halvo::bench::RawChannel channel(socketPath);
  const bool answered = channel.IsOpen() &&
                        channel.Query(ADSPSIM_COMMAND_GET_API_VERSION, ADSPSIM_API_VERSION_BYTES) &&
                        channel.Query(ADSPSIM_COMMAND_GET_MODULE_INFO, ADSPSIM_MODULE_INFO_BYTES) &&
                        channel.Query(ADSPSIM_COMMAND_GET_STATUS, ADSPSIM_STATUS_BYTES);
  const auto end = std::chrono::steady_clock::now();
  return answered ? std::chrono::duration<double>(end - start).count() : -1.0;
}

void FirstClientInitialize(benchmark::State& state, bool seeded) {
  if (!TheSession().Serving()) return state.SkipWithError("adspsim did not start");
  if (!TheLibrary().Loaded()) return state.SkipWithError("no library");
  TheSession().UseDevice();
  int values = 0;
  UseRegistry(seeded, &values);
  const std::string socketPath = halvo::bench::DeviceSocket();
  double seconds = 0.0;
  double simulatorSeconds = 0.0;
  int64_t allocations = 0;
  for (auto _ : state) {
    halvo::testing::StartCountingAllocations();
    const auto start = std::chrono::steady_clock::now();
    HalvoFxHandle handle = TheLibrary().initialize(nullptr, 0, nullptr);
    const auto end = std::chrono::steady_clock::now();
    halvo::testing::StopCountingAllocations();
    if (handle == nullptr) {
      state.SkipWithError("no handle");
      break;
    }
    static_cast<void>(TheLibrary().uninitialize(handle));
    const double elapsed = std::chrono::duration<double>(end - start).count();
    const double exchanges = TimedDeviceExchanges(socketPath);
    if (exchanges < 0.0) {
      state.SkipWithError("the simulator did not answer the raw queries");
      break;
    }
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    simulatorSeconds += exchanges;
    allocations += halvo::testing::CountedAllocations();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["initialize_us"] = seconds * 1e6 / iterations;
  state.counters["simulator_us"] = simulatorSeconds * 1e6 / iterations;
  state.counters["own_us"] = (seconds - simulatorSeconds) * 1e6 / iterations;
  state.counters["allocations"] = static_cast<double>(allocations) / iterations;
  state.counters["param_values"] = values;
}

void BM_FirstClientInitialize(benchmark::State& state) {
  FirstClientInitialize(state, state.range(0) != 0);
}
// Arg 0: empty registry; 1: the 235 values. Repetitions alternate nothing by themselves, so the
// script runs both in one program, several rounds.
BENCHMARK(BM_FirstClientInitialize)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr char kBaselineLibraryVariable[] = "HALVO_BENCH_BASELINE_LIBRARY";
constexpr char kBaselineAdspsimVariable[] = "HALVO_BENCH_BASELINE_ADSPSIM";

// The build to compare with, from the environment, or null.
struct Baseline {
  Baseline(const char* library, const char* adspsim) : session(adspsim), build(library) {}
  halvo::bench::Session session;
  halvo::bench::Library build;
};

Baseline* TheBaseline() {
  const char* library = std::getenv(kBaselineLibraryVariable);
  const char* adspsim = std::getenv(kBaselineAdspsimVariable);
  if (library == nullptr || adspsim == nullptr) return nullptr;
  static Baseline baseline(library, adspsim);
  return &baseline;
}

// One first-client start-up of `build` served by `session`: the seconds its Initialize took, or a
// negative number when it gave no handle.
double TimedStartUp(const halvo::bench::Session& session, halvo::bench::Library& build) {
  session.UseDevice();
  const auto start = std::chrono::steady_clock::now();
  HalvoFxHandle handle = build.initialize(nullptr, 0, nullptr);
  const auto end = std::chrono::steady_clock::now();
  if (handle == nullptr) return -1.0;
  static_cast<void>(build.uninitialize(handle));
  return std::chrono::duration<double>(end - start).count();
}

void FirstClientInitializeAgainstBaseline(benchmark::State& state) {
  Baseline* baseline = TheBaseline();  // made before the registry is chosen: it names its own
  if (baseline == nullptr) return state.SkipWithError("no baseline build named");
  if (!TheSession().Serving() || !baseline->session.Serving())
    return state.SkipWithError("adspsim did not start");
  if (!TheLibrary().Loaded() || !baseline->build.Loaded()) return state.SkipWithError("no library");
  int values = 0;
  UseRegistry(state.range(0) != 0, &values);
  double ours = 0.0;
  double theirs = 0.0;
  bool baselineFirst = false;  // the order alternates, so that neither build always goes first
  for (auto _ : state) {
    double baselineTime = baselineFirst ? TimedStartUp(baseline->session, baseline->build) : 0.0;
    const double time = TimedStartUp(TheSession(), TheLibrary());
    if (!baselineFirst) baselineTime = TimedStartUp(baseline->session, baseline->build);
    baselineFirst = !baselineFirst;
    if (time < 0.0 || baselineTime < 0.0) {
      state.SkipWithError("no handle");
      break;
    }
    state.SetIterationTime(time);
    ours += time;
    theirs += baselineTime;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["initialize_us"] = ours * 1e6 / iterations;
  state.counters["baseline_us"] = theirs * 1e6 / iterations;
  state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
  state.counters["param_values"] = values;
}

// Registered only when a baseline is named, so that an ordinary run shows no skipped lines.
const bool kBaselineRegistered = [] {
  if (std::getenv(kBaselineLibraryVariable) == nullptr ||
      std::getenv(kBaselineAdspsimVariable) == nullptr)
    return false;
  benchmark::RegisterBenchmark("BM_FirstClientInitializeAgainstBaseline",
                               FirstClientInitializeAgainstBaseline)
      ->Arg(0)
      ->Arg(1)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
