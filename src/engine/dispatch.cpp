#include "engine/dispatch.h"

#include <cstdint>
#include <optional>

#include "engine/Orvasonic3Control.h"
#include "engine/bass_treble_crossover.h"
#include "engine/dense_index.h"
#include "engine/equaliser.h"
#include "engine/fixed_point.h"
#include "engine/level.h"
#include "engine/parameter_ids.h"
#include "engine/parameter_metadata.h"
#include "engine/widener_centre.h"

namespace orvasonic {
namespace {

using Apply = void (*)(ParamsBlock&, CoefsBlock&, double);

struct Handler {
  uint32_t id;
  Apply apply;
};

constexpr double kPercent = 100.0;

// After every widener change the crossover follows the widener's corners, and the bass split as
// it is now. Each change redesigns only the words its input reaches (widener_centre.h); the
// others stay as the last design wrote them from the same settings. A change cut off half made
// has touched only words of its own input, which making it again redesigns whole.
void MergeWidener(CoefsBlock& c) {
  MergeWidenerSplits(c.crossover, c.widener);
}

// Sorted by identifier, as the dense index in FindHandler requires (it checks the order).
constexpr Handler kHandlers[] = {
    {param::kBypassAll,
     [](ParamsBlock&, CoefsBlock& c, double v) {
       c.bypass = OnFlag(v);
       c.chainGain = c.bypass == 1 ? 0 : kQ31Max;
     }},
    {param::kMute, [](ParamsBlock&, CoefsBlock& c, double v) { c.mute = OnFlag(v); }},
    {param::kBalance, [](ParamsBlock&, CoefsBlock& c, double v) { SetBalance(c.level, v); }},
    {param::kBassEffect,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetBassEffect(p.bass, c.bass, v); }},
    {param::kBassFrequency,
     [](ParamsBlock& p, CoefsBlock& c, double v) {
       // The merged split waits for the next widener change.
       SetBassFrequency(p.bass, c.bass, v);
       SetBassSplit(p.crossover, c.crossover, v);
     }},
    {param::kBassActive, [](ParamsBlock&, CoefsBlock& c,
                            double v) { c.bass.w[bass_word::kEnable] = TruncateToInt32(v); }},
    {param::kTrebleEffect,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetTrebleEffect(p.treble, c.treble, v); }},
    {param::kTrebleFrequency,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetTrebleFrequency(p.treble, c.treble, v); }},
    {param::kTrebleActive, [](ParamsBlock&, CoefsBlock& c,
                              double v) { c.treble.w[treble_word::kEnable] = TruncateToInt32(v); }},
    {param::kWidenerEffect,
     [](ParamsBlock& p, CoefsBlock& c, double v) {
       p.widener.effect = v / kPercent;
       RedesignWidenerEffect(p.widener, c.widener);
       MergeWidener(c);
     }},
    {param::kWidenerSpan,
     [](ParamsBlock& p, CoefsBlock& c, double v) {
       p.widener.span = v;
       DesignWidener(p.widener, c.widener);
       MergeWidener(c);
     }},
    {param::kWidenerLowFrequency,
     [](ParamsBlock& p, CoefsBlock& c, double v) {
       p.widener.lowFreq = v;
       RedesignWidenerLowFrequency(p.widener, c.widener);
       MergeWidener(c);
     }},
    {param::kWidenerActive,
     [](ParamsBlock&, CoefsBlock& c, double v) {
       // The switch is no input of any design word.
       c.widener.w[widener_word::kEnable] = TruncateToInt32(v);
       MergeWidener(c);
     }},
    {param::kVolumeGain,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetVolumeGain(p.level, c.level, v); }},
    {param::kVolumeDynamic,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetVolumeDynamic(p.level, c.level, v); }},
    {param::kVolumeLowLevelGain,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetLowLevelGain(p.level, c.level, v); }},
    {param::kVolumeGate,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetGate(p.level, c.level, v); }},
    {param::kVolumeHardKnee,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetHardKnee(p.level, c.level, v); }},
    {param::kVolumeActive,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetVolumeActive(p.level, c.level, v); }},
    {param::kEq1Active,
     [](ParamsBlock&, CoefsBlock& c, double v) { c.eq[0].w[kEqEnableWord] = TruncateToInt32(v); }},
    {param::kOutputTrim, [](ParamsBlock&, CoefsBlock& c, double v) { SetOutputTrim(c.level, v); }},
    {param::kHighPassActive,
     [](ParamsBlock&, CoefsBlock& c, double v) {
       c.crossover.w[crossover_word::kHighPassEnable] = TruncateToInt32(v);
     }},
    {param::kHighPassFrequency,
     [](ParamsBlock& p, CoefsBlock& c, double v) {
       SetHighPassFrequency(p.crossover, c.crossover, v);
     }},
    {param::kInputTrim, [](ParamsBlock&, CoefsBlock& c, double v) { c.inputTrim = GainWord(v); }},
    {param::kOriginalBass,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetOriginalBass(p.bass, c.bass, v); }},
    {param::kEq2Active,
     [](ParamsBlock&, CoefsBlock& c, double v) { c.eq[1].w[kEqEnableWord] = TruncateToInt32(v); }},
    {param::kEq3Active,
     [](ParamsBlock&, CoefsBlock& c, double v) { c.eq[2].w[kEqEnableWord] = TruncateToInt32(v); }},
    {param::kCentreActive,
     [](ParamsBlock&, CoefsBlock& c, double v) { SetCentreActive(c.centre, v); }},
    {param::kCentreGain,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetCentreGain(p.centre, c.centre, v); }},
    {param::kSideGain,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetSideGain(p.centre, c.centre, v); }},
    {param::kLevellerActive,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetLevellerActive(p.level, c.level, v); }},
    {param::kLevellerTarget,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetLevellerTarget(p.level, c.level, v); }},
    {param::kLevellerRange,
     [](ParamsBlock& p, CoefsBlock& c, double v) { SetLevellerRange(p.level, c.level, v); }},
    {param::kLevellerCurve,
     [](ParamsBlock& p, CoefsBlock& c, double v) {
       SetWeightingCurve(p.level, c.level, TruncateToInt32(v));
     }},
    // Only stored: both channels keep the words of their last design until a band changes.
    {param::kDiscreteEqMode,
     [](ParamsBlock& p, CoefsBlock&, double v) { p.eq[0].discrete = TruncateToInt32(v); }},
};

// The handlers and the metadata's single identifiers are one list.
static_assert(ListsTheSingleParameters<kHandlers>());

// A dense index finds a handler with one load instead of a search: a parameter change should cost
// little more than its design.
const Handler* FindHandler(uint32_t id) {
  return DenseIndex<kHandlers, &Handler::id>::Find(id);
}

}  // namespace

bool IsHandledParameter(uint32_t id) {
  return FindHandler(id) != nullptr || DecodeBandParameter(id).has_value();
}

SetParameterResult SetParameter(ParamsBlock& params, CoefsBlock& coefs, uint32_t id, double value) {
  if (const Handler* handler = FindHandler(id)) {
    handler->apply(params, coefs, value);
    return SetParameterResult::kHandled;
  }
  if (const std::optional<BandParameter> band = DecodeBandParameter(id)) {
    SetBandField(params.eq[band->equaliser], coefs.eq[band->equaliser], band->band, band->field,
                 band->right, value);
    return SetParameterResult::kHandled;
  }
  return SetParameterResult::kNotHandled;
}

}  // namespace orvasonic

extern "C" int32_t Orvasonic3Control_SetParameter(void* params, void* coefs, uint32_t id,
                                                  double value) {
  if (params == nullptr || coefs == nullptr) {
    return static_cast<int32_t>(orvasonic::SetParameterResult::kNullBlock);
  }
  return static_cast<int32_t>(orvasonic::SetParameter(*static_cast<orvasonic::ParamsBlock*>(params),
                                                      *static_cast<orvasonic::CoefsBlock*>(coefs),
                                                      id, value));
}
