// The engine over its own correctly rounded math next to the same engine sources over the C
// library's math (glibc), both loaded as modules built with the same flags, on the same calls in
// the same run: the ratio is the cost of the engine's own math. Goals: a mixed run of in-range
// changes over every handled identifier within 1.2 times, a widener strength change and a bass
// frequency change within 1.3 times, Orvasonic3Control_Initialize within 1.3 times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/dispatch.h"
#include "engine/parameter_ids.h"
#include "engine/state_blocks.h"
#include "os/dynamic_library.h"
#include "paired_rounds.h"

namespace orvasonic {
namespace {

constexpr double kFs = 48000.0;
constexpr int kMixedChanges = 10000;
constexpr int kHighestIdentifier = 1000;

// The engine's four entry points as one module exports them.
struct EngineModule {
  halvo::os::DynamicLibrary library;
  void (*initialize)(void*, void*, void*, double) = nullptr;
  int32_t (*setParameter)(void*, void*, uint32_t, double) = nullptr;
  int32_t (*createBlock)(const void*, uint32_t, uint32_t*, void*, int32_t*) = nullptr;

  explicit EngineModule(const char* path) : library(halvo::os::DynamicLibrary::LoadFromPath(path)) {
    using Initialize = void (*)(void*, void*, void*, double);
    using SetParameter = int32_t (*)(void*, void*, uint32_t, double);
    using CreateBlock = int32_t (*)(const void*, uint32_t, uint32_t*, void*, int32_t*);
    initialize = library.FindFunction<Initialize>("Orvasonic3Control_Initialize");
    setParameter = library.FindFunction<SetParameter>("Orvasonic3Control_SetParameter");
    createBlock =
        library.FindFunction<CreateBlock>("Orvasonic3Control_CreateBinaryCoefficientsArray");
    if (initialize == nullptr || setParameter == nullptr || createBlock == nullptr) {
      std::fprintf(stderr, "engine_math_bench: cannot load %s\n", path);
      std::exit(1);
    }
  }
};

// One engine's blocks, initialised by its own module.
struct Engine {
  const EngineModule* module;
  ParamsBlock params{};
  CoefsBlock coefs{};
  StatesBlock states{};
  alignas(8) uint8_t buffer[4096]{};

  explicit Engine(const EngineModule& m) : module(&m) { Initialize(); }
  void Initialize() { module->initialize(&params, &coefs, &states, kFs); }
  // SetParameter and CreateBinaryCoefficientsArray, as the embedded control calls them.
  void Change(uint32_t id, double value) {
    benchmark::DoNotOptimize(module->setParameter(&params, &coefs, id, value));
    uint32_t blockId = 0;
    int32_t size = sizeof buffer;
    benchmark::DoNotOptimize(module->createBlock(&coefs, id, &blockId, buffer, &size));
    benchmark::ClobberMemory();
  }
};

const EngineModule& OwnModule() {
  static const EngineModule module(HALVO_BENCH_ENGINE_OWN);
  return module;
}
const EngineModule& LibmModule() {
  static const EngineModule module(HALVO_BENCH_ENGINE_LIBM);
  return module;
}

struct Change {
  uint32_t id;
  double value;
};

// A value the parameter may meet in use, by what it holds.
double InRangeValue(uint32_t id, std::mt19937_64& random) {
  auto real = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  if (const std::optional<BandParameter> band = DecodeBandParameter(id)) {
    switch (band->field) {
      case 0:
        return whole(0, 4);  // type
      case 1:
        return real(20.0, 20000.0);  // frequency
      case 2:
        return real(-15.0, 15.0);  // gain
      case 3:
        return real(0.3, 8.0);  // Q
      default:
        return whole(0, 1);  // active
    }
  }
  switch (whole(0, 4)) {
    case 0:
      return whole(0, 1);
    case 1:
      return whole(0, 10);
    case 2:
      return real(-30.0, 30.0);
    case 3:
      return real(20.0, 20000.0);
    default:
      return real(0.0, 100.0);
  }
}

std::vector<Change> MixedChanges() {
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; id <= kHighestIdentifier; ++id) {
    if (IsHandledParameter(id)) ids.push_back(id);
  }
  std::mt19937_64 random(15);
  std::vector<Change> changes(kMixedChanges);
  for (Change& c : changes) {
    c.id = ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(random)];
    c.value = InRangeValue(c.id, random);
  }
  return changes;
}

void RunChanges(Engine& e, const std::vector<Change>& changes) {
  for (const Change& c : changes) e.Change(c.id, c.value);
}

void CompareChanges(benchmark::State& state, const std::vector<Change>& changes) {
  Engine own(OwnModule());
  Engine libm(LibmModule());
  halvo::bench::RunPairedRounds(
      state, static_cast<int64_t>(changes.size()), [&] { RunChanges(own, changes); },
      [&] { RunChanges(libm, changes); }, "own", "libm");
}

void MixedChangesBench(benchmark::State& state) {
  CompareChanges(state, MixedChanges());
}
BENCHMARK(MixedChangesBench)->Name("Engine/MixedChanges");

// One identifier alternating between two in-range values, so that every change redesigns.
std::vector<Change> Alternating(uint32_t id, double a, double b) {
  std::vector<Change> changes;
  for (int i = 0; i < 100; ++i) changes.push_back({id, (i & 1) != 0 ? b : a});
  return changes;
}

void WidenerEffectBench(benchmark::State& state) {
  CompareChanges(state, Alternating(param::kWidenerEffect, 67.0, 40.0));
}
BENCHMARK(WidenerEffectBench)->Name("Engine/WidenerEffect");

void BassFrequencyBench(benchmark::State& state) {
  CompareChanges(state, Alternating(param::kBassFrequency, 350.0, 120.0));
}
BENCHMARK(BassFrequencyBench)->Name("Engine/BassFrequency");

void InitializeBench(benchmark::State& state) {
  Engine own(OwnModule());
  Engine libm(LibmModule());
  halvo::bench::RunPairedRounds(
      state, 1, [&] { own.Initialize(); }, [&] { libm.Initialize(); }, "own", "libm");
}
BENCHMARK(InitializeBench)->Name("Engine/Initialize");

}  // namespace
}  // namespace orvasonic
