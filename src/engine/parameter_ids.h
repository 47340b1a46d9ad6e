// The render-set parameter identifiers that the engine handles, and the decoding of the four
// equaliser band families. Shared by the dispatch and the block packer so that both agree on
// which identifier is which.
#pragma once

#include <cstdint>
#include <optional>

namespace orvasonic {

namespace param {
inline constexpr uint32_t kBypassAll = 1;             // RNDR_BYPASS_ALL
inline constexpr uint32_t kMute = 2;                  // RNDR_MUTE
inline constexpr uint32_t kBalance = 3;               // RNDR_BALANCE
inline constexpr uint32_t kBassEffect = 4;            // RNDR_ZEVO_BASS_EFFECT
inline constexpr uint32_t kBassFrequency = 5;         // RNDR_ZEVO_BASS_FREQUENCY
inline constexpr uint32_t kBassActive = 6;            // RNDR_ZEVO_BASS_ACTIVE
inline constexpr uint32_t kTrebleEffect = 7;          // RNDR_ZEVO_HF_EFFECT
inline constexpr uint32_t kTrebleFrequency = 8;       // RNDR_ZEVO_HF_FREQUENCY
inline constexpr uint32_t kTrebleActive = 9;          // RNDR_ZEVO_HF_ACTIVE
inline constexpr uint32_t kWidenerEffect = 10;        // RNDR_ZEVO_3D_EFFECT
inline constexpr uint32_t kWidenerSpan = 11;          // RNDR_ZEVO_3D_SPAN
inline constexpr uint32_t kWidenerLowFrequency = 12;  // RNDR_ZEVO_3D_LOW_FREQUENCY
inline constexpr uint32_t kWidenerActive = 13;        // RNDR_ZEVO_3D_ACTIVE
inline constexpr uint32_t kVolumeGain = 14;           // RNDR_IVOLUME_GAIN
inline constexpr uint32_t kVolumeDynamic = 15;        // RNDR_IVOLUME_DYNAMIC
inline constexpr uint32_t kVolumeLowLevelGain = 16;   // RNDR_IVOLUME_LOW_LEVEL_GAIN
inline constexpr uint32_t kVolumeGate = 17;           // RNDR_IVOLUME_GATE
inline constexpr uint32_t kVolumeHardKnee = 19;       // RNDR_IVOLUME_HARDKNEE
inline constexpr uint32_t kVolumeActive = 20;         // RNDR_IVOLUME_ACTIVE
inline constexpr uint32_t kEq1Active = 21;            // RNDR_IPEQ_ACTIVE
inline constexpr uint32_t kOutputTrim = 27;           // RNDR_IVOLUME_TRIM_OUTPUT
inline constexpr uint32_t kHighPassActive = 28;       // RNDR_ZEVO_BASS_HIGH_PASS_ACTIVE
inline constexpr uint32_t kHighPassFrequency = 29;    // RNDR_ZEVO_BASS_HIGH_PASS_FREQ
inline constexpr uint32_t kInputTrim = 32;            // RNDR_TRIM_INPUT
inline constexpr uint32_t kOriginalBass = 37;         // RNDR_ZEVO_BASS_ORIGINAL_BASS
inline constexpr uint32_t kEq2Active = 39;            // RNDR_IPEQ_2_ACTIVE
inline constexpr uint32_t kEq3Active = 141;           // RNDR_IPEQ_3_ACTIVE
inline constexpr uint32_t kCentreActive = 150;        // RNDR_CENTER_ACTIVE
inline constexpr uint32_t kCentreGain = 151;          // RNDR_CENTER_GAIN_CENTER
inline constexpr uint32_t kSideGain = 152;            // RNDR_CENTER_GAIN_LEFTRIGHT
inline constexpr uint32_t kLevellerActive = 153;      // RNDR_LEVELER_ACTIVE
inline constexpr uint32_t kLevellerTarget = 154;      // RNDR_LEVELER_TARGET
inline constexpr uint32_t kLevellerRange = 155;       // RNDR_LEVELER_RANGE
inline constexpr uint32_t kLevellerCurve = 156;       // RNDR_LEVELER_CURVE
inline constexpr uint32_t kDiscreteEqMode = 174;      // RNDR_DISCRETE_EQ_MODE
}  // namespace param

// One equaliser band family: identifiers base + 10 k + f for band k = 0 ... 9 and field f = 0
// ... 4.
struct BandFamily {
  uint32_t base;
  int equaliser;       // 0 EQ1, 1 EQ2, 2 EQ3
  bool right;          // EQ1's right-channel set
  uint32_t blockBase;  // the band's block is blockBase + 10 k (its left TYPE identifier)
};

inline constexpr BandFamily kBandFamilies[] = {
    {40, 0, false, 40},    // RNDR_BANDn_field
    {340, 0, true, 40},    // RNDR_BANDn_R_field
    {45, 1, false, 45},    // RNDR_PEQ2_BANDn_field
    {345, 2, false, 345},  // RNDR_PEQ3_BANDn_field
};

inline constexpr int kBandsPerEqualiser = 10;
inline constexpr int kFieldsPerBand = 5;  // TYPE, FREQ, GAIN, Q, ACTIVE
inline constexpr int kBandIdStride = 10;

struct BandParameter {
  int equaliser;
  int band;   // k
  int field;  // f
  bool right;
  uint32_t blockId;
};

// The band parameter that id names, if any. The difference id - base is taken in 64 bits, so the
// whole unsigned range decodes without wrapping.
constexpr std::optional<BandParameter> DecodeBandParameter(uint32_t id) {
  for (const BandFamily& family : kBandFamilies) {
    const int64_t d = static_cast<int64_t>(id) - static_cast<int64_t>(family.base);
    const int64_t k = d / kBandIdStride;  // truncates toward zero, as the rule says
    const int64_t f = d - kBandIdStride * k;
    if (k >= 0 && k < kBandsPerEqualiser && f >= 0 && f < kFieldsPerBand) {
      const int band = static_cast<int>(k);
      return BandParameter{family.equaliser, band, static_cast<int>(f), family.right,
                           family.blockBase + static_cast<uint32_t>(kBandIdStride * band)};
    }
  }
  return std::nullopt;
}

static_assert(DecodeBandParameter(44)->equaliser == 0 && DecodeBandParameter(44)->field == 4);
static_assert(DecodeBandParameter(45)->equaliser == 1 && DecodeBandParameter(45)->field == 0);
static_assert(DecodeBandParameter(139)->equaliser == 1 && DecodeBandParameter(139)->band == 9);
static_assert(DecodeBandParameter(344)->right && DecodeBandParameter(344)->blockId == 40);
static_assert(DecodeBandParameter(349)->equaliser == 2 && DecodeBandParameter(349)->field == 4);
static_assert(DecodeBandParameter(439)->equaliser == 2 && DecodeBandParameter(439)->band == 9);
static_assert(!DecodeBandParameter(140) && !DecodeBandParameter(339) && !DecodeBandParameter(440) &&
              !DecodeBandParameter(1000));
static_assert(!DecodeBandParameter(35) && !DecodeBandParameter(0xFFFFFFFFu));

}  // namespace orvasonic
