// Block sizes and engine initialisation.
#include "engine/engine_init.h"

#include <cmath>
#include <cstring>

#include "engine/Orvasonic3Control.h"
#include "engine/bass_treble_crossover.h"
#include "engine/equaliser.h"
#include "engine/fixed_point.h"
#include "engine/level.h"
#include "engine/portable_math.h"
#include "engine/widener_centre.h"

namespace orvasonic {
namespace {

constexpr double kFloorExponent = -4.5;  // Coefs word 4 = ToQ31(10^-4.5)

void InitEngineWords(ParamsBlock& p, CoefsBlock& c, StatesBlock& s, double fs) {
  p.engineState = kEngineInitialised;
  p.fs = fs;
  c.bypass = 0;
  c.inputTrim = GainWord(0.0);
  s.field64[0] = 0;
  s.field64[1] = 0;
  c.chainGain = kQ31Max;
  c.tc7 = TimeConstantWord(fs, 7);
  c.mute = 0;
  c.tc100 = TimeConstantWord(fs, 100);
  c.floorWord = ToQ31(math::Pow(10.0, kFloorExponent));
  s.lead[0] = kQ31Max;
  s.lead[1] = kQ31Max;
  c.tc1 = ToQ31(math::Exp(-1000.0 / fs));
  c.tc10 = TimeConstantWord(fs, 10);
}

}  // namespace

void InitializeEngine(ParamsBlock& p, CoefsBlock& c, StatesBlock& s, double fs) {
  // Coefs word 661 and the last 4 States bytes lie outside the content and keep what they hold.
  std::memset(&p, 0, kParamsContentBytes);
  std::memset(&c, 0, kCoefsContentBytes);
  std::memset(&s, 0, kStatesContentBytes);
  InitCrossover(p.crossover, c.crossover, s.crossover, fs);
  InitBass(p.bass, c.bass, s.bass, fs);
  InitTreble(p.treble, c.treble, s.treble, fs);
  for (int i = 0; i < kEqualiserCount; ++i) InitEqualiser(p.eq[i], c.eq[i], s.eq[i], fs);
  // The merge reads the crossover's bass split and the widener's corners, so it follows both.
  InitWidener(p.widener, c.widener, s.widener, fs);
  MergeWidenerSplits(c.crossover, c.widener);
  InitCentre(p.centre, c.centre, s.centre, fs);
  InitLevel(p.level, c.level, s.level, fs, kLevelHeadroomDb);
  // The engine state says "initialised" only once every section is.
  InitEngineWords(p, c, s, fs);
}

}  // namespace orvasonic

extern "C" int32_t Orvasonic3Control_MemorySize(uint32_t* paramsSize, uint32_t* coefsSize,
                                                uint32_t* statesSize) {
  if (paramsSize == nullptr || coefsSize == nullptr || statesSize == nullptr) {
    return orvasonic::kMemorySizeNullPointer;
  }
  *paramsSize = orvasonic::kParamsBlockBytes;
  *coefsSize = orvasonic::kCoefsBlockBytes;
  *statesSize = orvasonic::kStatesBlockBytes;
  return ORVASONIC3CONTROL_OK;
}

extern "C" void Orvasonic3Control_Initialize(void* params, void* coefs, void* states, double fs) {
  orvasonic::InitializeEngine(*static_cast<orvasonic::ParamsBlock*>(params),
                              *static_cast<orvasonic::CoefsBlock*>(coefs),
                              *static_cast<orvasonic::StatesBlock*>(states), fs);
}
