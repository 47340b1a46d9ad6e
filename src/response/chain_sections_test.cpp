#include "response/chain_sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "engine/parameter_ids.h"
#include "response/biquad_response.h"
#include "response/fresh_engine.h"
#include "response/response_curves.h"

namespace halvo::response {
namespace {

constexpr double kFs = 48000.0;
constexpr uint32_t kBand1 = 40;  // RNDR_BAND1_TYPE; + 10 k + field
enum Field : uint32_t { kType = 0, kFreq = 1, kGain = 2, kQ = 3, kActive = 4 };

struct Band {
  int type;
  double freq;
  double gain;
  double q;
};

// EQ1 enabled with band k (0-based) set as given and switched on.
FreshEngine WithBand(const Band& b, int k = 0) {
  FreshEngine engine(kFs);
  const uint32_t base = kBand1 + 10u * static_cast<uint32_t>(k);
  EXPECT_TRUE(engine.Set(orvasonic::param::kEq1Active, 1));
  EXPECT_TRUE(engine.Set(base + kType, b.type));
  EXPECT_TRUE(engine.Set(base + kFreq, b.freq));
  EXPECT_TRUE(engine.Set(base + kGain, b.gain));
  EXPECT_TRUE(engine.Set(base + kQ, b.q));
  EXPECT_TRUE(engine.Set(base + kActive, 1));
  return engine;
}

Section Band1(const FreshEngine& engine, Channel channel = Channel::kLeft) {
  return SectionsOf(engine.Params(), engine.Coefs(), Target::kEq1, channel).at(0);
}

double QuantisedDb(const Section& s, double f) {
  return MagnitudeDb(Evaluate(s.quantised, f, kFs));
}

TEST(ChainSections, PeakingBandGainAtItsFrequencyIsItsGain) {
  const Section s = Band1(WithBand({0, 1000, 6, 1}));
  EXPECT_EQ(s.kind, SectionKind::kPeaking);
  EXPECT_NEAR(QuantisedDb(s, 1000), 6.0, 0.01);
  // The example words of the engine's peaking design decode to this section.
  EXPECT_EQ(s.words.b0, 1120936092);
  EXPECT_EQ(s.words.a2, -978903977);
}

TEST(ChainSections, LowShelfHasItsGainAtZeroAndHalfAtItsFrequency) {
  const Section s = Band1(WithBand({1, 100, 6, 1}));
  EXPECT_NEAR(QuantisedDb(s, 0.0), 6.0, 0.01);
  EXPECT_NEAR(QuantisedDb(s, 100), 3.0, 0.01);
  EXPECT_NEAR(QuantisedDb(s, kFs / 2), 0.0, 0.01);
}

TEST(ChainSections, HighShelfWithShiftKeepsItsGain) {
  // The low shelf at 16 kHz, +18 dB, Q 6 quantises with shift 2: the shift must be undone.
  const Section s = Band1(WithBand({1, 16000, 18, 6}));
  EXPECT_EQ(s.words.shift, 2);
  EXPECT_NEAR(QuantisedDb(s, 0.0), 18.0, 0.01);
  EXPECT_NEAR(QuantisedDb(s, 16000), 9.0, 0.02);
}

TEST(ChainSections, ButterworthSectionsAreThreeDecibelsDownAtTheirFrequency) {
  for (const Band b : {Band{3, 500, 0, 1}, Band{4, 100, 0, 1}, Band{3, 12000, 0, 1}}) {
    const Section s = Band1(WithBand(b));
    EXPECT_NEAR(QuantisedDb(s, b.freq), -3.0103, 0.002) << b.type << " " << b.freq;
    EXPECT_LT(s.q, 0.0) << "a pass section has no Q";
  }
}

TEST(ChainSections, InactiveAndZeroGainPeakingBandsAreFlat) {
  FreshEngine inactive = WithBand({2, 3000, 12, 2});
  ASSERT_TRUE(inactive.Set(kBand1 + kActive, 0));
  const FreshEngine zero = WithBand({0, 3000, 0, 2});
  for (const Section& s : {Band1(inactive), Band1(zero)}) {
    for (double f : LogGrid(10, kFs / 2, 50)) {
      EXPECT_EQ(QuantisedDb(s, f), 0.0) << s.name << " at " << f;
      EXPECT_EQ(PhaseDegrees(Evaluate(s.quantised, f, kFs)), 0.0);
    }
  }
  EXPECT_FALSE(Band1(inactive).active);
  EXPECT_TRUE(Band1(zero).active);
}

// Each coefficient word is ToQ31 of the coefficient divided by its scale (2 for the denominator,
// 2^(shift + 1) for the numerator), which is off by at most 1.5 of its last places. So at any
// frequency the quantised numerator B' and denominator A' differ from the ideal B and A by at most
// eB = 3 numerator quanta and eA = 2 denominator quanta (|z^-k| = 1), and
//   |dB(H') - dB(H)| <= 20 log10(e) * (-ln(1 - eB / |B|) - ln(1 - eA / |A|)).
// The bound grows where |A| is small: sections near 0 Hz with a high Q.
double QuantisationBoundDb(const orvasonic::BiquadSection& s, int32_t shift, double f) {
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / kFs);
  const double num = std::abs(s.b0 + s.b1 * z + s.b2 * z * z);
  const double den = std::abs(1.0 + s.a1 * z + s.a2 * z * z);
  const double eB = 3.0 * NumeratorQuantum(shift);
  const double eA = 2.0 * DenominatorQuantum();
  return 20.0 / std::numbers::ln10 * (-std::log1p(-eB / num) - std::log1p(-eA / den));
}

TEST(ChainSections, QuantisedAndIdealDifferByNoMoreThanTheWordsAllow) {
  const Band bands[] = {
      {0, 1000, 6, 1}, {0, 20, -12, 6},   {0, 16, 18, 0.4}, {0, 15000, -18, 6},
      {1, 100, 6, 1},  {1, 16000, 18, 6}, {2, 8000, -6, 1}, {2, 16, 18, 6},
      {3, 500, 0, 1},  {4, 100, 0, 1},    {4, 16, 0, 1},    {3, 23520, 0, 1},
  };
  for (const Band& b : bands) {
    const Section s = Band1(WithBand(b));
    double worst = 0.0;
    for (double f : CompareGrid(kFs)) {
      const double diff = std::abs(QuantisedDb(s, f) - MagnitudeDb(Evaluate(s.ideal, f, kFs)));
      EXPECT_LE(diff, QuantisationBoundDb(s.ideal, s.words.shift, f))
          << b.type << " " << b.freq << " " << b.gain << " " << b.q << " at " << f;
      worst = std::max(worst, diff);
    }
    // Even at the limits of frequency, gain and Q the bound stays below a hundredth of a decibel.
    EXPECT_LT(worst, 0.01) << b.type << " " << b.freq;
  }
}

TEST(ChainSections, RightChannelFollowsDiscreteMode) {
  FreshEngine engine = WithBand({0, 1000, 6, 1});
  ASSERT_TRUE(engine.Set(orvasonic::param::kDiscreteEqMode, 1));
  ASSERT_TRUE(engine.Set(340 + kGain, -6));  // RNDR_BAND1_R_GAIN
  EXPECT_NEAR(QuantisedDb(Band1(engine, Channel::kLeft), 1000), 6.0, 0.01);
  EXPECT_NEAR(QuantisedDb(Band1(engine, Channel::kRight), 1000), -6.0, 0.01);
}

TEST(ChainSections, DiscreteModeShowsTheShiftThatTheOtherChannelLeft) {
  // The left channel's shelf needs shift 2; the right channel is designed after it with shift 0,
  // and the band's one shift word, which the DSP applies to both channels, becomes 0.
  FreshEngine engine = WithBand({1, 16000, 18, 6});
  ASSERT_TRUE(engine.Set(orvasonic::param::kDiscreteEqMode, 1));
  ASSERT_TRUE(engine.Set(340 + kGain, 3));
  const Section left = Band1(engine, Channel::kLeft);
  const Section right = Band1(engine, Channel::kRight);
  EXPECT_TRUE(left.shiftMismatch);
  EXPECT_FALSE(right.shiftMismatch);
  EXPECT_NEAR(QuantisedDb(left, 0.0), 18.0 - 20 * std::log10(4.0), 0.02);
}

TEST(ChainSections, DisabledEqualiserIsOutOfTheSignalPath) {
  FreshEngine engine = WithBand({0, 1000, 6, 1});
  ASSERT_TRUE(engine.Set(orvasonic::param::kEq1Active, 0));
  const auto sections = SectionsOf(engine.Params(), engine.Coefs(), Target::kEq1, Channel::kLeft);
  EXPECT_FALSE(sections[0].enabled);
  EXPECT_EQ(MagnitudeDb(CascadeAt(sections, true, 1000, kFs)), 0.0);
}

TEST(ChainSections, EveryTargetGivesItsSections) {
  const FreshEngine engine(kFs);
  const struct {
    Target target;
    size_t count;
  } rows[] = {{Target::kEq1, 10},    {Target::kEq2, 10},   {Target::kEq3, 10},
              {Target::kBass, 2},    {Target::kTreble, 1}, {Target::kCrossover, 4},
              {Target::kWidener, 2}, {Target::kChain, 31}};
  for (const auto& row : rows) {
    const auto sections = SectionsOf(engine.Params(), engine.Coefs(), row.target, Channel::kLeft);
    EXPECT_EQ(sections.size(), row.count) << TargetName(row.target);
    EXPECT_EQ(ParseTarget(TargetName(row.target)), row.target);
    // Fresh words are what the ideal designs quantise to.
    const Response r = ResponseOf(sections, kFs, LogGrid(10, kFs / 2, 64));
    EXPECT_LT(r.largest.db, 1e-3) << TargetName(row.target);
  }
  EXPECT_EQ(ParseTarget("EQ2"), Target::kEq2);
  EXPECT_FALSE(ParseTarget("eq4").has_value());
  EXPECT_EQ(ParseChannel("Right"), Channel::kRight);
  EXPECT_FALSE(ParseChannel("centre").has_value());
}

TEST(ChainSections, AllpassSplitHalvesAreThreeDecibelsDownAtTheirFrequency) {
  FreshEngine engine(kFs);
  ASSERT_TRUE(engine.Set(orvasonic::param::kHighPassActive, 1));
  ASSERT_TRUE(engine.Set(orvasonic::param::kHighPassFrequency, 120));
  ASSERT_TRUE(engine.Set(orvasonic::param::kTrebleFrequency, 6000));
  const auto crossover =
      SectionsOf(engine.Params(), engine.Coefs(), Target::kCrossover, Channel::kLeft);
  EXPECT_TRUE(crossover[0].enabled);
  EXPECT_EQ(crossover[0].kind, SectionKind::kSplitHigh);
  EXPECT_NEAR(QuantisedDb(crossover[0], 120), -3.0103, 0.001);
  EXPECT_NEAR(crossover[3].freq, engine.Params().widener.highCorner, 1e-9);
  const Section treble =
      SectionsOf(engine.Params(), engine.Coefs(), Target::kTreble, Channel::kLeft)[0];
  EXPECT_NEAR(treble.freq, 6000, 0.01);  // read back from the word
  EXPECT_NEAR(QuantisedDb(treble, 6000), -3.0103, 0.001);
}

TEST(ChainSections, WidenerShelvesMatchTheirWords) {
  const FreshEngine engine(kFs);
  const auto sections =
      SectionsOf(engine.Params(), engine.Coefs(), Target::kWidener, Channel::kLeft);
  EXPECT_EQ(sections[0].words.b0, 954812594);
  EXPECT_EQ(sections[1].words.b0, 512571572);
  EXPECT_TRUE(sections[0].active && sections[1].active);
  EXPECT_FALSE(sections[0].enabled) << "the widener is off after initialisation";
  for (double f : CompareGrid(kFs)) {
    for (const Section& s : sections) {
      EXPECT_LE(std::abs(QuantisedDb(s, f) - MagnitudeDb(Evaluate(s.ideal, f, kFs))), 1e-4);
    }
  }
}

TEST(ChainSections, ChainStartsWithTheInputTrim) {
  FreshEngine engine(kFs);
  ASSERT_TRUE(engine.Set(orvasonic::param::kInputTrim, -6));
  const auto chain = SectionsOf(engine.Params(), engine.Coefs(), Target::kChain, Channel::kLeft);
  EXPECT_EQ(chain[0].kind, SectionKind::kGain);
  EXPECT_NEAR(chain[0].gain, -6.0, 1e-6);
  EXPECT_NEAR(MagnitudeDb(CascadeAt(chain, true, 1000, kFs)), -6.0, 1e-6);
  ASSERT_TRUE(engine.Set(orvasonic::param::kBypassAll, 1));
  const auto bypassed = SectionsOf(engine.Params(), engine.Coefs(), Target::kChain, Channel::kLeft);
  EXPECT_EQ(MagnitudeDb(CascadeAt(bypassed, true, 1000, kFs)), 0.0) << "a bypassed chain is flat";
}

TEST(BiquadResponse, DecodeKeepsShiftsInRange) {
  const orvasonic::BiquadSection s = DecodeBiquadWords({1073741824, 0, 0, 0, 0, 40});
  EXPECT_TRUE(std::isfinite(s.b0));
  EXPECT_EQ(DecodeBiquadWords({1073741824, 0, 0, 0, 0, -3}).b0, 1.0);
  EXPECT_EQ(MagnitudeDb(0.0), -400.0);
  const auto grid = LogGrid(10, 24000, 3);
  ASSERT_EQ(grid.size(), 3u);
  EXPECT_DOUBLE_EQ(grid[0], 10);
  EXPECT_DOUBLE_EQ(grid[2], 24000);
  EXPECT_NEAR(grid[1], std::sqrt(10.0 * 24000), 1e-9);
}

}  // namespace
}  // namespace halvo::response
