/*
 * Checks the fixed-point words that the level section derives from its dB parameters, against
 * literal words or values recomputed through ToQ31. The fixture runs InitLevel at 48 kHz with 18
 * dB of headroom before a test body, so a case starts with volume off, leveller on and curve 1.
 * The setters then write the shared params_ and coefs_. Their order inside a test matters, because
 * a setter recomputes words from the parameters and enables that earlier calls left behind.
 */
#include "engine/level.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/fixed_point.h"

namespace orvasonic {
namespace {

constexpr double kFs = 48000.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Holds only for kFs and 18 dB: the time constants depend on the rate, and the headroom fixes word
// 3 as 8388607 >> 3 = 1048575 and word 5 as 8 + 3 = 11.
constexpr std::array<int32_t, kLevelWordCount> kInitialWords48k{
    0,          1,          2147483647, 1048575,    8,          11,         2147484,   270352174,
    0,          1073741824, 0,          2147483647, 2146589050, 2147458889, 0,         135497058,
    17058069,   2147110853, 2146895054, 2147432518, 2143758612, 2147466307, 529368034, -1050512837,
    521176704,  1050401919, -513784700, 0,          667673282,  -400556768, 60076437,  962037305,
    -215488431, 0,          64,         63,         64,         63,         64,        63,
    37,         58040099,   64,         63,         27,         79536431,   64,        63,
    2147483647, 2141101829, 2147483647, 2141101829, 2098600952, 2147036302};

class LevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    params_ = {};
    coefs_ = {};
    state_.fill(0x11111111);  // InitLevel must lay down the whole state area
    InitLevel(params_, coefs_, state_.data(), kFs, kLevelHeadroomDb);
  }
  std::array<int32_t, 4> GainWords() const {
    return {coefs_.w[6], coefs_.w[7], coefs_.w[8], coefs_.w[9]};
  }

  LevelParams params_{};
  LevelCoefs coefs_{};
  std::array<int32_t, kLevelStateWords> state_{};
};

TEST_F(LevelTest, InitialWordsAt48k) {
  for (int i = 0; i < kLevelWordCount; ++i) EXPECT_EQ(coefs_.w[i], kInitialWords48k[i]) << i;
}

TEST_F(LevelTest, InitialParameters) {
  EXPECT_EQ(params_.state, 2);
  EXPECT_EQ(params_.fs, kFs);
  EXPECT_EQ(params_.gain, 0.0);
  EXPECT_EQ(params_.softKnee, 0);
  EXPECT_EQ(params_.dynamic, -80.0);
  EXPECT_EQ(params_.lowLevelGain, 0.0);
  EXPECT_EQ(params_.gate, -96.0);
  // The stored target lies 6 dB below the value a caller gives, so -6 here stands for a target of
  // 0.
  EXPECT_EQ(params_.target, -6.0);
  EXPECT_EQ(params_.range, 0.0);
  EXPECT_EQ(params_.curve, 1);
  EXPECT_EQ(params_.reference, 1000.0);
  EXPECT_EQ(params_.headroom, 18.0);
  EXPECT_EQ(params_.offset, 0.0);
}

TEST_F(LevelTest, InitialStateArea) {
  for (int i = 0; i < kLevelStateWords; ++i) {
    int32_t expected = 0;
    // These entries start at full scale rather than zero; entry 350 starts at the -0.2 dB output
    // trim, the same value as coefficient word 52.
    if (i == 1 || i == 3 || i == 16 || (i >= 149 && i <= 212) || i == 346 || i == 348)
      expected = 2147483647;
    if (i == 350) expected = 2098600952;
    EXPECT_EQ(state_[i], expected) << i;
  }
}

TEST_F(LevelTest, VolumeGainWithLevellerGivesLevellerWords) {
  SetVolumeActive(params_, coefs_, 1);
  SetVolumeGain(params_, coefs_, 6);
  EXPECT_EQ(coefs_.w[14], 0);
  EXPECT_EQ(coefs_.w[15], 135497058);
  // 34035322 is -36 dB of full scale, 6 dB above the initial 17058069, while word 15 keeps its
  // initial value.
  EXPECT_EQ(coefs_.w[16], 34035322);
}

TEST_F(LevelTest, VolumeGainWithoutLeveller) {
  SetVolumeActive(params_, coefs_, 1);
  SetLevellerActive(params_, coefs_, 0);
  SetVolumeGain(params_, coefs_, -10);
  // With gain g and no leveller, G1 is -60 dB + g, here -70 dB, and G4 is 1 / (1 + 10^(g / 20)) =
  // 0.7598. G2 stays at -18 dB, the headroom.
  EXPECT_EQ(GainWords(), (std::array<int32_t, 4>{679094, 270352174, 0, 1631544102}));
}

TEST_F(LevelTest, GainChangeRecomputesOffsetsBeforeGainWords) {
  SetVolumeActive(params_, coefs_, 1);
  EXPECT_EQ(params_.offset, 0.0);
  EXPECT_EQ(GainWords(), (std::array<int32_t, 4>{2147484, 270352174, 0, 1073741824}));
  SetVolumeGain(params_, coefs_, 6);
  EXPECT_EQ(params_.offset, -6.0);
  EXPECT_EQ(params_.negOffset, 6.0);
  // The offset of -6 cancels the 6 dB gain in G1, which stays at -60 dB, and takes G2 from -18 to
  // -24 dB. Gain words computed before the offset was stored would still use the old 0.
  EXPECT_EQ(GainWords(), (std::array<int32_t, 4>{2147484, 135497058, 0, 716960126}));
}

TEST_F(LevelTest, SoftKneeMovesTheGainIntoG3) {
  SetVolumeActive(params_, coefs_, 1);
  SetLevellerActive(params_, coefs_, 0);
  SetVolumeGain(params_, coefs_, -10);
  // The argument means hard knee, so 0 turns the soft knee on. The value of G2 then moves to G3
  // and G2 becomes 0.
  SetHardKnee(params_, coefs_, 0);
  EXPECT_EQ(params_.softKnee, 1);
  EXPECT_EQ(GainWords(), (std::array<int32_t, 4>{679094, 0, 270352174, 1631544102}));
  SetHardKnee(params_, coefs_, 1);
  EXPECT_EQ(params_.softKnee, 0);
  EXPECT_EQ(GainWords(), (std::array<int32_t, 4>{679094, 270352174, 0, 1631544102}));
}

TEST_F(LevelTest, GateWord) {
  SetGate(params_, coefs_, -60);
  EXPECT_EQ(coefs_.w[2], 2147483647);  // volume still disabled
  // Enabling the volume must recompute the gate word from the -60 stored earlier; no second
  // SetGate call follows.
  SetVolumeActive(params_, coefs_, 1);
  EXPECT_EQ(coefs_.w[2], 34035322);
  for (double gate : {-96.0, -120.0, -kInf}) {
    SetGate(params_, coefs_, gate);
    EXPECT_EQ(coefs_.w[2], 2147483647) << gate;
  }
}

TEST_F(LevelTest, DynamicIsStoredNegative) {
  SetVolumeDynamic(params_, coefs_, 20);
  EXPECT_EQ(params_.dynamic, -20.0);
  const LevelCoefs positive = coefs_;
  SetVolumeDynamic(params_, coefs_, -20);
  EXPECT_EQ(params_.dynamic, -20.0);
  EXPECT_EQ(std::memcmp(&positive, &coefs_, sizeof coefs_), 0);
}

TEST_F(LevelTest, LowLevelWordsNeedVolumeAndNonZeroGain) {
  SetLowLevelGain(params_, coefs_, 12);
  EXPECT_EQ(coefs_.w[10], 0);
  EXPECT_EQ(coefs_.w[11], 2147483647);
  SetVolumeActive(params_, coefs_, 1);
  // X = 30 dB, a = 10^((-80 - 30) / 20), b = 10^(30 / 20) / 1000 * a.
  const double a = std::pow(10.0, -110.0 / 20.0);
  // X is the 12 dB gain plus the 18 dB headroom, and -80 is the initial dynamic. The scaled values
  // are about 215 for word 10 and 6791 for word 11.
  EXPECT_EQ(coefs_.w[10], ToQ31(std::pow(10.0, 30.0 / 20.0) / 1000.0 * a));
  EXPECT_EQ(coefs_.w[11], ToQ31(a));
  SetLowLevelGain(params_, coefs_, 0);
  EXPECT_EQ(coefs_.w[10], 0);
  EXPECT_EQ(coefs_.w[11], 2147483647);
}

struct BalanceCase {
  double v;
  int32_t first;
  int32_t second;
};

TEST_F(LevelTest, BalanceTable) {
  // The lowered side falls linearly: 50 leaves 1 - 50 / 100 = 0.5, or 1073741824. Values past 100
  // on either side act as the limit.
  const BalanceCase kCases[] = {
      {-100, 2147483647, 0},        {-50, 2147483647, 1073741824}, {0, 2147483647, 2147483647},
      {50, 1073741824, 2147483647}, {100, 0, 2147483647},          {250, 0, 2147483647},
      {-250, 2147483647, 0},        {kNaN, 2147483647, 0},         {kInf, 0, 2147483647},
      {-kInf, 2147483647, 0},
  };
  for (const BalanceCase& c : kCases) {
    SetBalance(coefs_, c.v);
    EXPECT_EQ(coefs_.w[48], c.first) << c.v;
    EXPECT_EQ(coefs_.w[50], c.second) << c.v;
  }
}

TEST_F(LevelTest, OutputTrimNeverAboveMinusPointTwo) {
  // -3 dB is below the ceiling and passes through as 0.7079 of full scale; NaN ends at the
  // ceiling, and minus infinity gives silence.
  const std::pair<double, int32_t> kCases[] = {{3, 2098600952},    {0, 2098600952},
                                               {-0.2, 2098600952}, {-3, 1520301996},
                                               {kNaN, 2098600952}, {-kInf, 0}};
  for (const auto& [v, word] : kCases) {
    SetOutputTrim(coefs_, v);
    EXPECT_EQ(coefs_.w[52], word) << v;
  }
}

TEST_F(LevelTest, WeightingCurves) {
  // Entry 5 is word 27, the gap between the two filters. Entry 7 is a b1 of -2 halved to -1, held
  // as -2147483647. The first filter is quartered because its b1 of about -2.69 would not fit even
  // when halved.
  const std::array<int32_t, 11> kCurve2{824163905,  -1445093394, 643382268,  907665790,
                                        -393247614, 0,           1073741824, -2147483647,
                                        1073741824, 2136797190,  -1063081994};
  SetWeightingCurve(params_, coefs_, 2);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(coefs_.w[22 + i], kCurve2[i]) << i;
  const LevelCoefs before = coefs_;
  // Unknown curves must leave curve 2's words in place, although the number itself is stored.
  for (int32_t n : {5, -1, 3, 2147483647}) {
    SetWeightingCurve(params_, coefs_, n);
    EXPECT_EQ(params_.curve, n);
    EXPECT_EQ(std::memcmp(&before, &coefs_, sizeof coefs_), 0) << n;
  }
  SetWeightingCurve(params_, coefs_, 0);
  // A pass-through filter has b0 = 1 alone, so only the scales show: a quarter is 536870912 and a
  // half is 1073741824.
  const std::array<int32_t, 11> kFlat{536870912, 0, 0, 0, 0, 0, 1073741824, 0, 0, 0, 0};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(coefs_.w[22 + i], kFlat[i]) << i;
}

TEST(LevelHalving, GainAboveLimitIsHalved) {
  const HalvedGain h = HalveLevellerGain(3000);
  // 3000 becomes 1500, then 750, which is at most 1000.
  EXPECT_EQ(h.n, 2);
  EXPECT_EQ(ToQ31(h.a / 1000.0), ToQ31(0.75));
  EXPECT_EQ(HalveLevellerGain(1000).n, 0);
  EXPECT_EQ(HalveLevellerGain(1000.5).n, 1);
  EXPECT_EQ(HalveLevellerGain(kNaN).n, 0);
  // The largest double is just under 2^1024; 1014 halvings leave almost 1024, still above 1000,
  // and one more leaves almost 512.
  EXPECT_EQ(HalveLevellerGain(std::numeric_limits<double>::max()).n, 1015);
  EXPECT_EQ(HalveLevellerGain(kInf).n, kMaxLevellerHalvings);
}

TEST_F(LevelTest, LevellerDisabledWithVolumeGivesIdleWords) {
  // InitLevel left the volume off, so both enables are 0 for these words.
  SetLevellerActive(params_, coefs_, 0);
  EXPECT_EQ(coefs_.w[15], 2147483647);
  EXPECT_EQ(coefs_.w[16], ToQ31(0.24));
}

TEST_F(LevelTest, TargetAndRangeDecideTheOffset) {
  SetVolumeActive(params_, coefs_, 1);
  SetLevellerTarget(params_, coefs_, 0);
  EXPECT_EQ(params_.target, -6.0);
  SetLevellerRange(params_, coefs_, -12);
  // c = min(range, target) = -12, f = 0 + (-12 + 6) = -6 > -12, so L = -6.
  EXPECT_EQ(params_.offset, -6.0);
  // Word 15 follows c less the 18 dB headroom, so the range of -12 gives -30 dB; the target of -6
  // would have given -24 dB.
  EXPECT_EQ(coefs_.w[15], ToQ31(std::pow(10.0, (-12.0 - 18.0) / 20.0)));
}

TEST_F(LevelTest, HostileValuesTerminateAndStayDefined) {
  const double kHostile[] = {kNaN,  kInf,   -kInf, -0.0, std::numeric_limits<double>::denorm_min(),
                             1e308, -1e308, 0.0,   1.0};
  using Setter = void (*)(LevelParams&, LevelCoefs&, double);
  const Setter kSetters[] = {SetVolumeGain,     SetVolumeDynamic,  SetLowLevelGain,
                             SetGate,           SetHardKnee,       SetVolumeActive,
                             SetLevellerActive, SetLevellerTarget, SetLevellerRange};
  // Parameters are not reset between setters, so each value meets what earlier ones left.
  // SetVolumeActive is itself in the list and ends on 1.0, so even in the first pass the setters
  // after it run with the volume on.
  for (int on = 0; on < 2; ++on) {
    SetVolumeActive(params_, coefs_, on);
    for (Setter set : kSetters) {
      for (double v : kHostile) {
        set(params_, coefs_, v);
        SetBalance(coefs_, v);
        SetOutputTrim(coefs_, v);
        // The curve is an integer, so the double goes through TruncateToInt32 first; a plain cast
        // of NaN or 1e308 would be undefined.
        SetWeightingCurve(params_, coefs_, TruncateToInt32(v));
        // Saturated words stop at -2147483647, so the minimum integer would reveal a conversion
        // that bypassed saturation.
        for (int32_t word : coefs_.w) ASSERT_NE(word, std::numeric_limits<int32_t>::min());
      }
    }
  }
}

}  // namespace
}  // namespace orvasonic
