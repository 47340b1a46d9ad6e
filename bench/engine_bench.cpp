// The cost of the coefficient engine's entry points next to the bare design arithmetic they run.
//
// Goals: Orvasonic3Control_Initialize within 50 us; a parameter change (SetParameter followed by
// CreateBinaryCoefficientsArray) within 3 times the design of the same section measured alone in
// the same run, so that decoding, storing and packing stay small next to the arithmetic. Each
// pair below is named Change/<section> and Design/<section>. Values alternate between two settings
// so that every iteration really redesigns.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/Orvasonic3Control.h"
#include "engine/bass_treble_crossover.h"
#include "engine/equaliser.h"
#include "engine/fixed_point.h"
#include "engine/level.h"
#include "engine/state_blocks.h"
#include "engine/widener_centre.h"

namespace orvasonic {
namespace {

constexpr double kFs = 48000.0;

// Identifiers of one parameter per section.
constexpr uint32_t kBand1Type = 40;        // RNDR_BAND1_TYPE
constexpr uint32_t kBand1Gain = 42;        // RNDR_BAND1_GAIN
constexpr uint32_t kBand1Active = 44;      // RNDR_BAND1_ACTIVE
constexpr uint32_t kBalance = 3;           // RNDR_BALANCE
constexpr uint32_t kBassFrequency = 5;     // RNDR_ZEVO_BASS_FREQUENCY
constexpr uint32_t kWidenerEffect = 10;    // RNDR_ZEVO_3D_EFFECT
constexpr uint32_t kVolumeGain = 14;       // RNDR_IVOLUME_GAIN
constexpr uint32_t kVolumeActive = 20;     // RNDR_IVOLUME_ACTIVE
constexpr uint32_t kLevellerActive = 153;  // RNDR_LEVELER_ACTIVE

struct Engine {
  ParamsBlock params;
  CoefsBlock coefs;
  StatesBlock states;
  alignas(8) uint8_t buffer[ORVASONIC3CONTROL_MAX_BLOCK_BYTES];
};

Engine& FreshEngine() {
  static Engine engine;
  Orvasonic3Control_Initialize(&engine.params, &engine.coefs, &engine.states, kFs);
  return engine;
}

void Set(Engine& e, uint32_t id, double value) {
  benchmark::DoNotOptimize(Orvasonic3Control_SetParameter(&e.params, &e.coefs, id, value));
}

// Two values per parameter; the iteration count picks one.
struct TwoValues {
  double a;
  double b;
  double operator()(uint64_t i) const { return (i & 1) != 0 ? b : a; }
};

void Initialize(benchmark::State& state) {
  static Engine engine;
  for (auto _ : state) {
    Orvasonic3Control_Initialize(&engine.params, &engine.coefs, &engine.states, kFs);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Initialize);

// SetParameter and CreateBinaryCoefficientsArray for one identifier, as the embedded control
// calls them for a host's change.
void RunChange(benchmark::State& state, Engine& e, uint32_t id, TwoValues values) {
  uint64_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Orvasonic3Control_SetParameter(&e.params, &e.coefs, id, values(i++)));
    uint32_t blockId = 0;
    int32_t size = sizeof e.buffer;
    benchmark::DoNotOptimize(
        Orvasonic3Control_CreateBinaryCoefficientsArray(&e.coefs, id, &blockId, e.buffer, &size));
    benchmark::ClobberMemory();
  }
}

// --- Equaliser: an active peaking band's gain -------------------------------------------------

constexpr TwoValues kBandGains{3.0, -4.5};

void ChangeEqualiserBand(benchmark::State& state) {
  Engine& e = FreshEngine();
  Set(e, kBand1Type, 0.0);
  Set(e, kBand1Active, 1.0);
  RunChange(state, e, kBand1Gain, kBandGains);
}
BENCHMARK(ChangeEqualiserBand)->Name("Change/EqualiserBand");

void DesignEqualiserBand(benchmark::State& state) {
  uint64_t i = 0;
  for (auto _ : state) {
    const BiquadSection section =
        DesignPeaking(kBandInitialFrequency, kBandGains(i++), kBandInitialQ, kFs);
    benchmark::DoNotOptimize(QuantiseBiquad(section));
  }
}
BENCHMARK(DesignEqualiserBand)->Name("Design/EqualiserBand");

// --- Widener: strength ------------------------------------------------------------------------

constexpr TwoValues kWidenerEffects{67.0, 40.0};

void ChangeWidener(benchmark::State& state) {
  RunChange(state, FreshEngine(), kWidenerEffect, kWidenerEffects);
}
BENCHMARK(ChangeWidener)->Name("Change/Widener");

void DesignWidenerAlone(benchmark::State& state) {
  Engine& e = FreshEngine();
  uint64_t i = 0;
  for (auto _ : state) {
    e.params.widener.effect = kWidenerEffects(i++) / 100.0;
    DesignWidener(e.params.widener, e.coefs.widener);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DesignWidenerAlone)->Name("Design/Widener");

// --- Level: volume gain with the volume and the leveller on ------------------------------------

constexpr TwoValues kVolumeGains{6.0, -3.0};

void ChangeLevel(benchmark::State& state) {
  Engine& e = FreshEngine();
  Set(e, kVolumeActive, 1.0);
  Set(e, kLevellerActive, 1.0);
  RunChange(state, e, kVolumeGain, kVolumeGains);
}
BENCHMARK(ChangeLevel)->Name("Change/Level");

void DesignLevel(benchmark::State& state) {
  Engine& e = FreshEngine();
  Set(e, kVolumeActive, 1.0);
  Set(e, kLevellerActive, 1.0);
  uint64_t i = 0;
  for (auto _ : state) {
    e.params.level.gain = kVolumeGains(i++);
    UpdateLevellerWords(e.params.level, e.coefs.level);
    UpdateGainWords(e.params.level, e.coefs.level);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DesignLevel)->Name("Design/Level");

// --- Balance ----------------------------------------------------------------------------------

constexpr TwoValues kBalances{20.0, -35.0};

void ChangeBalance(benchmark::State& state) {
  RunChange(state, FreshEngine(), kBalance, kBalances);
}
BENCHMARK(ChangeBalance)->Name("Change/Balance");

void DesignBalance(benchmark::State& state) {
  Engine& e = FreshEngine();
  uint64_t i = 0;
  for (auto _ : state) {
    SetBalance(e.coefs.level, kBalances(i++));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DesignBalance)->Name("Design/Balance");

// --- Bass frequency: the enhancer's two splits and the crossover's bass split -----------------

constexpr TwoValues kBassFrequencies{350.0, 120.0};

void ChangeBassFrequency(benchmark::State& state) {
  RunChange(state, FreshEngine(), kBassFrequency, kBassFrequencies);
}
BENCHMARK(ChangeBassFrequency)->Name("Change/BassFrequency");

void DesignBassFrequency(benchmark::State& state) {
  Engine& e = FreshEngine();
  uint64_t i = 0;
  for (auto _ : state) {
    const double hz = kBassFrequencies(i++);
    SetBassFrequency(e.params.bass, e.coefs.bass, hz);
    SetBassSplit(e.params.crossover, e.coefs.crossover, hz);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DesignBassFrequency)->Name("Design/BassFrequency");

}  // namespace
}  // namespace orvasonic
