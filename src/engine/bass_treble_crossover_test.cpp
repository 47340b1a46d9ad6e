/*
 * Checks the words and stored values that the three sections produce at 48 kHz, from
 * initialisation through each setter to the merge with the widener's splits. The fixture fills the
 * blocks with garbage and runs the three Init functions, so a word they leave unset shows up as a
 * wrong value. Expected results are either literal words or triples designed on the spot by
 * AllpassTriple. MergeTest adds hand-made widener records to the same fixture, which makes the
 * source of each merged word visible.
 */
#include "engine/bass_treble_crossover.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

#include "engine/fixed_point.h"
#include "engine/widener_centre.h"

namespace orvasonic {
namespace {

constexpr double kFs = 48000.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// As a whole word this pattern is non-zero, so it cannot pass for a cleared one.
constexpr uint8_t kGarbage = 0xA5;

using Triple = std::array<int32_t, 3>;

Triple TripleAt(const int32_t* words) {
  return {words[0], words[1], words[2]};
}
// Divides by fs as the setters do, so the words can be compared for exact equality instead of
// within a tolerance.
Triple TripleAtHz(double hz, double fs = kFs) {
  const AllpassTripleWords t = AllpassTriple(hz / fs);
  return {t.c1, t.halfA1, t.halfA2};
}

// Literal words for 48 kHz. They pin the design itself, which a comparison with TripleAtHz cannot
// do, because that would move along with any change in AllpassTriple. 87.5 Hz is the lower split
// that belongs to 350 Hz.
constexpr Triple k80Hz = {-2125112184, -2136180781, 1062556092};
constexpr Triple k350Hz = {-2051283780, -2097180792, 1025641890};
constexpr Triple k87_5Hz = {-2123026759, -2135115145, 1061513379};

// The three sections on blocks full of garbage, initialised in the engine's order.
class SectionsTest : public ::testing::Test {
 protected:
  // The fill comes before the Init calls, so these must set fs themselves before they use it. The
  // widener is left as garbage here; a test that needs it initialises it.
  void SetUp() override {
    std::memset(&params_, kGarbage, sizeof params_);
    std::memset(&coefs_, kGarbage, sizeof coefs_);
    std::memset(&states_, kGarbage, sizeof states_);
    InitCrossover(params_.crossover, coefs_.crossover, states_.crossover, kFs);
    InitBass(params_.bass, coefs_.bass, states_.bass, kFs);
    InitTreble(params_.treble, coefs_.treble, states_.treble, kFs);
  }
  CrossoverParams& xp() { return params_.crossover; }
  CrossoverCoefs& xc() { return coefs_.crossover; }
  BassParams& bp() { return params_.bass; }
  BassCoefs& bc() { return coefs_.bass; }
  TrebleParams& tp() { return params_.treble; }
  TrebleCoefs& tc() { return coefs_.treble; }

  ParamsBlock params_;
  CoefsBlock coefs_;
  StatesBlock states_;
};

TEST_F(SectionsTest, CrossoverInitialWords) {
  EXPECT_EQ(xc().w[crossover_word::kHighPassEnable], 0);
  EXPECT_EQ(TripleAt(&xc().w[crossover_word::kHighPassSplit]), k80Hz);
  EXPECT_EQ(xc().w[crossover_word::kGain], 2147483647);
  // 400 Hz is the initial mid split; the 80 Hz bass split would appear here only through a merge,
  // and none has run yet.
  EXPECT_EQ(TripleAt(&xc().w[crossover_word::kLowerMerged]), TripleAtHz(400.0));
  EXPECT_EQ(TripleAt(&xc().w[crossover_word::kBassSplit]), k80Hz);
  EXPECT_EQ(TripleAt(&xc().w[crossover_word::kUpperMerged]), TripleAtHz(4000.0));
  EXPECT_EQ(xp().fs, kFs);
  EXPECT_EQ(xp().gain, 0.0);
  EXPECT_EQ(xp().highPassFreq, 80.0);
  EXPECT_EQ(xp().midSplit, 400.0);
  EXPECT_EQ(xp().bassSplit, 80.0);
  EXPECT_EQ(xp().highSplit, 4000.0);
}

TEST_F(SectionsTest, BassInitialWords) {
  // Listed by word position. Full effect explains three entries: mix and ramp saturate at
  // 2147483647, and the ramp decay is 2^-4 * 2^31 = 134217728.
  const int32_t expected[kBassWordCount] = {
      0,         k350Hz[0], k350Hz[1],  k350Hz[2], k87_5Hz[0], k87_5Hz[1], k87_5Hz[2], 2147483647,
      134217728, 8929233,   1610612736, 8388608,   2147483647, 0,          536870912,  -536870912};
  for (int i = 0; i < kBassWordCount; ++i) EXPECT_EQ(bc().w[i], expected[i]) << "bass word " << i;
  EXPECT_EQ(bp().state, 2);
  EXPECT_EQ(bp().fs, kFs);
  EXPECT_EQ(bp().freq, 350.0);
  EXPECT_EQ(bp().effect, 127.0);
  EXPECT_EQ(bp().originalBass, 0);
}

TEST_F(SectionsTest, TrebleInitialWords) {
  // Listed by word position. The threshold is 1e-5 * 2^31 = 21474.8, rounded to 21475, and the
  // effect gain is 10^(-9.996 / 20) = 0.3164 in Q31.
  const int32_t expected[kTrebleWordCount] = {0,          0,          TimeConstantWord(kFs, 240.0),
                                              21475,      2147483647, 679406734,
                                              2059843674, 2143014381, 536870912,
                                              -1147853924};
  for (int i = 0; i < kTrebleWordCount; ++i) {
    EXPECT_EQ(tc().w[i], expected[i]) << "treble word " << i;
  }
  EXPECT_EQ(tp().state, 2);
  EXPECT_EQ(tp().fs, kFs);
  // Compares with the widened float, since the double 83.3 is a slightly different number.
  EXPECT_EQ(tp().effect, static_cast<double>(83.3f));
}

// Each Init zeroes exactly its own state area and leaves the neighbouring areas alone.
TEST_F(SectionsTest, InitZeroesOnlyItsStateArea) {
  const auto isZero = [](const int32_t* words, int count) {
    for (int i = 0; i < count; ++i) {
      if (words[i] != 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(isZero(states_.crossover, kCrossoverStateWords));
  EXPECT_TRUE(isZero(states_.bass, kBassStateWords));
  EXPECT_TRUE(isZero(states_.treble, kTrebleStateWords));
  // Builds the fixture's fill pattern as a word; the two areas checked below belong to none of the
  // three sections and must still hold it.
  int32_t garbage;
  std::memset(&garbage, kGarbage, sizeof garbage);
  EXPECT_EQ(states_.lead[1], garbage);
  EXPECT_EQ(states_.level[0], garbage);
}

struct BassEffectCase {
  double percent;
  int32_t mix;        // word 12
  int32_t ramp;       // word 7
  int32_t rampDecay;  // word 8
};

// The rows cover both sides of the bend at step 31. 10 % is 12.7 steps, so only the mix has moved
// (12.7 / 31 * 2^31 = 879775559); 50 % is 63.5 steps, so the mix is full and the ramp is
// 0.50390625 * 2^31 = 1082130432. A decay of 32768 is 2^-16, the value at the lowest ramp.
TEST_F(SectionsTest, BassEffectTable) {
  const BassEffectCase cases[] = {
      {0.0, 0, 536870912, 32768},
      {10.0, 879775559, 536870912, 32768},
      {50.0, 2147483647, 1082130432, 8757062},
      {100.0, 2147483647, 2147483647, 134217728},
      {150.0, 2147483647, 2147483647, 134217728},
      // Not a number and values below the range are taken as 0, infinity as 100.
      {kNaN, 0, 536870912, 32768},
      {-5.0, 0, 536870912, 32768},
      {-kInf, 0, 536870912, 32768},
      {kInf, 2147483647, 2147483647, 134217728},
  };
  for (const BassEffectCase& c : cases) {
    SetBassEffect(bp(), bc(), c.percent);
    EXPECT_EQ(bc().w[bass_word::kMix], c.mix) << c.percent;
    EXPECT_EQ(bc().w[bass_word::kRamp], c.ramp) << c.percent;
    EXPECT_EQ(bc().w[bass_word::kRampDecay], c.rampDecay) << c.percent;
  }
}

TEST_F(SectionsTest, BassEffectStoresSteps) {
  SetBassEffect(bp(), bc(), 50.0);
  // 50 * 127 / 100 is exact in binary, so equality holds without a tolerance.
  EXPECT_EQ(bp().effect, 63.5);
  SetBassEffect(bp(), bc(), 150.0);
  EXPECT_EQ(bp().effect, 127.0);
  SetBassEffect(bp(), bc(), kNaN);
  EXPECT_EQ(bp().effect, 0.0);
}

// Shared with the high-pass test, which has no lower split and puts an unread 0 in the last field.
struct FrequencyCase {
  double requested;
  double designed;       // stored and designed frequency
  double lowerDesigned;  // the lower split's frequency
};

// 80 Hz is the point where a quarter of the frequency just reaches the 20 Hz floor; 100 Hz lies
// above it and gives 25 Hz. For 1000 Hz the limit acts first, so the lower split follows from 650
// Hz, not from the request.
TEST_F(SectionsTest, BassFrequencyLimits) {
  const FrequencyCase cases[] = {{350.0, 350.0, 87.5}, {10.0, 20.0, 20.0},   {20.0, 20.0, 20.0},
                                 {80.0, 80.0, 20.0},   {100.0, 100.0, 25.0}, {1000.0, 650.0, 162.5},
                                 {kNaN, 20.0, 20.0},   {-kInf, 20.0, 20.0},  {kInf, 650.0, 162.5}};
  for (const FrequencyCase& c : cases) {
    SetBassFrequency(bp(), bc(), c.requested);
    EXPECT_EQ(bp().freq, c.designed) << c.requested;
    EXPECT_EQ(TripleAt(&bc().w[bass_word::kSplit]), TripleAtHz(c.designed)) << c.requested;
    EXPECT_EQ(TripleAt(&bc().w[bass_word::kLowerSplit]), TripleAtHz(c.lowerDesigned))
        << c.requested;
  }
  // Repeats one case against the literal words, since the loop only compares with AllpassTriple.
  SetBassFrequency(bp(), bc(), 350.0);
  EXPECT_EQ(TripleAt(&bc().w[bass_word::kSplit]), k350Hz);
  EXPECT_EQ(TripleAt(&bc().w[bass_word::kLowerSplit]), k87_5Hz);
}

// The crossover's bass split follows the parameter without the bass enhancer's limits.
TEST_F(SectionsTest, BassSplitIsUnlimited) {
  // 10 and 1000 Hz lie outside the bass enhancer's 20 ... 650 Hz. 80 Hz comes last so that the
  // literal check after the loop applies.
  for (double hz : {10.0, 1000.0, 80.0}) {
    SetBassSplit(xp(), xc(), hz);
    EXPECT_EQ(xp().bassSplit, hz);
    EXPECT_EQ(TripleAt(&xc().w[crossover_word::kBassSplit]), TripleAtHz(hz)) << hz;
  }
  EXPECT_EQ(TripleAt(&xc().w[crossover_word::kBassSplit]), k80Hz);
}

TEST_F(SectionsTest, HighPassFrequencyLimits) {
  // 650 Hz sits on the upper limit and 333.25 Hz inside the range; both must pass unchanged.
  // -1e308 is finite but far below the range, so it lands on 20 Hz like NaN.
  const FrequencyCase cases[] = {{80.0, 80.0, 0},   {10.0, 20.0, 0},    {1000.0, 650.0, 0},
                                 {kNaN, 20.0, 0},   {kInf, 650.0, 0},   {-1e308, 20.0, 0},
                                 {650.0, 650.0, 0}, {333.25, 333.25, 0}};
  for (const FrequencyCase& c : cases) {
    SetHighPassFrequency(xp(), xc(), c.requested);
    EXPECT_EQ(xp().highPassFreq, c.designed) << c.requested;
    EXPECT_EQ(TripleAt(&xc().w[crossover_word::kHighPassSplit]), TripleAtHz(c.designed))
        << c.requested;
  }
}

struct OriginalBassCase {
  double value;
  int32_t stored;
  int32_t word;
};

TEST_F(SectionsTest, OriginalBass) {
  const OriginalBassCase cases[] = {{1.0, 1, 2147483647},           {0.0, 0, 0},  {0.9, 0, 0},
                                    {-1.5, -1, 2147483647},         {kNaN, 0, 0}, {-0.0, 0, 0},
                                    {1e308, 2147483647, 2147483647}};
  for (const OriginalBassCase& c : cases) {
    SetOriginalBass(bp(), bc(), c.value);
    EXPECT_EQ(bp().originalBass, c.stored) << c.value;
    EXPECT_EQ(bc().w[bass_word::kOriginalBass], c.word) << c.value;
  }
}

// 100 % gives 10^-0.6 = 0.2512, or 539423504 in Q31. Plus infinity makes the gain 0, minus
// infinity makes it infinite and so full scale, and NaN ends as word 0.
TEST_F(SectionsTest, TrebleEffect) {
  const struct {
    double percent;
    int32_t word;
  } cases[] = {
      {100.0, 539423504}, {0.0, 2147483647}, {-50.0, 2147483647}, {83.30000305175781, 679406734},
      {kNaN, 0},          {kInf, 0},         {-kInf, 2147483647}};
  for (const auto& c : cases) {
    SetTrebleEffect(tp(), tc(), c.percent);
    EXPECT_EQ(tc().w[treble_word::kEffectGain], c.word) << c.percent;
  }
  // The word alone cannot show this: it is full scale for 0 and -50 alike, while the stored
  // percentage has to keep its sign.
  SetTrebleEffect(tp(), tc(), -50.0);
  EXPECT_EQ(tp().effect, -50.0);
}

TEST_F(SectionsTest, TrebleFrequencyIsUnlimitedAndNotStored) {
  // A copy of the whole record, so the final memcmp would notice a write to fields this test does
  // not name.
  const TrebleParams before = tp();
  SetTrebleFrequency(tp(), tc(), 4500.0);
  EXPECT_EQ(tc().w[treble_word::kSplit], -1147853924);
  // 30000 Hz is above half the sample rate and still has to reach the design unchanged.
  for (double hz : {10.0, 30000.0}) {
    SetTrebleFrequency(tp(), tc(), hz);
    EXPECT_EQ(tc().w[treble_word::kSplit], FirstOrderAllpass(hz / kFs).word) << hz;
  }
  EXPECT_EQ(std::memcmp(&before, &tp(), sizeof before), 0);
}

// --- Merge ---------------------------------------------------------------------------------

class MergeTest : public SectionsTest {
 protected:
  // A widener record whose low corner sits at lowHz and whose high-corner words are markers.
  static WidenerCoefs WidenerWithLowCorner(double lowHz) {
    WidenerCoefs w{};
    StoreAllpassTriple(&w.w[widener_word::kLowCorner], lowHz / kFs);
    // Three different markers, so a missing or misplaced word in the copy would show.
    w.w[widener_word::kHighCornerSplit] = 41;
    w.w[widener_word::kHighCornerA1] = 42;
    w.w[widener_word::kHighCornerA2] = 43;
    return w;
  }
  Triple Lower() { return TripleAt(&xc().w[crossover_word::kLowerMerged]); }
  Triple Upper() { return TripleAt(&xc().w[crossover_word::kUpperMerged]); }
};

// The widener's 500 Hz first wins over the initial 80 Hz bass split, then loses to 600 Hz; the
// upper words come from the widener in either case.
TEST_F(MergeTest, LowerSplitIsTheHigherFrequency) {
  const WidenerCoefs widener = WidenerWithLowCorner(500.0);
  MergeWidenerSplits(xc(), widener);
  EXPECT_EQ(Lower(), TripleAtHz(500.0));
  EXPECT_EQ(Upper(), (Triple{41, 42, 43}));

  SetBassSplit(xp(), xc(), 600.0);
  MergeWidenerSplits(xc(), widener);
  EXPECT_EQ(Lower(), TripleAtHz(600.0));
}

// Checks the delay in both directions: raising the split to 600 Hz leaves 500 Hz in place until
// the second merge, and lowering it to 80 Hz afterwards leaves 600 Hz.
TEST_F(MergeTest, BassSplitChangeWaitsForTheNextMerge) {
  const WidenerCoefs widener = WidenerWithLowCorner(500.0);
  MergeWidenerSplits(xc(), widener);
  SetBassSplit(xp(), xc(), 600.0);
  EXPECT_EQ(Lower(), TripleAtHz(500.0));
  MergeWidenerSplits(xc(), widener);
  SetBassSplit(xp(), xc(), 80.0);
  EXPECT_EQ(Lower(), TripleAtHz(600.0));
}

// On equal first-order words the widener's triple is taken, even where its other two words differ.
TEST_F(MergeTest, TieKeepsTheWidenersWords) {
  WidenerCoefs widener = WidenerWithLowCorner(80.0);
  // Only this word tells the two sources apart: the first words are equal at 80 Hz, and taking the
  // bass split on a tie would give k80Hz[1] instead of 1234.
  widener.w[widener_word::kLowCorner + 1] = 1234;
  MergeWidenerSplits(xc(), widener);
  EXPECT_EQ(Lower(), (Triple{k80Hz[0], 1234, k80Hz[2]}));
}

// Uses a real widener design instead of markers. The lower check expects the widener's initial low
// corner to prevail over the 80 Hz bass split, whose own words the merge must leave alone.
TEST_F(MergeTest, InitialWidenerAt48000Hz) {
  InitWidener(params_.widener, coefs_.widener, states_.widener, kFs);
  MergeWidenerSplits(xc(), coefs_.widener);
  EXPECT_EQ(Lower(), TripleAt(&coefs_.widener.w[widener_word::kLowCorner]));
  EXPECT_EQ(Upper(), TripleAt(&coefs_.widener.w[widener_word::kHighCornerSplit]));
  EXPECT_EQ(TripleAt(&xc().w[crossover_word::kBassSplit]), k80Hz);
}

}  // namespace
}  // namespace orvasonic
