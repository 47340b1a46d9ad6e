/*
 * Checks the widener and centre designs word by word: fixed integers for 48000 Hz, saturation on
 * extreme input, and which words a design may touch. WidenerTest fills its three blocks with
 * garbage before InitWidener runs, so a word that Init leaves out shows up as a mismatch; its
 * tests then change inputs through Redesign and read the coefficient words back. CentreTest does
 * the same with its own small blocks and keeps guard words around the state. The remaining tests
 * call the free design functions directly, without a fixture.
 */
#include "engine/widener_centre.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/fixed_point.h"
#include "engine/portable_math.h"

namespace orvasonic {
namespace {

constexpr double kFs = 48000.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Repeated over an int32_t this byte gives a nonzero word, so a missed write cannot pass for a
// designed 0.
constexpr uint8_t kGarbage = 0xA5;
constexpr double kHzTolerance = 0.005;  // the corner frequencies are documented to 0.01 Hz

using Triple = std::array<int32_t, 3>;
using Words = std::array<int32_t, kWidenerWordCount>;

// AllpassTriple takes the corner as a fraction of the sample rate, so hz has to come with the fs
// of the design it is compared with.
Triple TripleAtHz(double hz, double fs) {
  const AllpassTripleWords t = AllpassTriple(hz / fs);
  return {t.c1, t.halfA1, t.halfA2};
}

// The 31 words after InitWidener at 48000 Hz, in widener_word order. Word 19, for example, is the
// strength 0.67 * 2^31 = 1438814044, and words 22 and 23 are the delay of 6 samples and the path
// delay of 3, negated. Other tests use the table as the result that equivalent inputs must
// reproduce.
constexpr Words kInitialWords48k = {
    0,         -2011486823, -2075042939, 1005743412, -1040939177, -1407376394, 719079903,
    954812594, -1872584537, 918620945,   1872584537, -799691714,  0,           512571572,
    502610811, 492650050,   -502610811,  68520202,   0,           1438814044,  256,
    255,       6,           -3,          2097904470, -2122549303, 2074197928,  2143014381,
    33954698,  0,           2147259963};

// A section that passes its input unchanged: b0 = 1.0 is stored halved, so its Q31 word is 0.5 *
// 2^31 = 1073741824, while the other coefficients and the shift are 0.
constexpr std::array<int32_t, 6> kIdentityWords = {1073741824, 0, 0, 0, 0, 0};

class WidenerTest : public ::testing::Test {
 protected:
  // A test may call this again to start over at another sample rate, since the fill wipes what
  // SetUp designed.
  void Init(double fs) {
    std::memset(&params_, kGarbage, sizeof params_);
    std::memset(&coefs_, kGarbage, sizeof coefs_);
    std::memset(&states_, kGarbage, sizeof states_);
    InitWidener(params_.widener, coefs_.widener, states_.widener, fs);
  }
  void SetUp() override { Init(kFs); }
  WidenerParams& p() { return params_.widener; }
  WidenerCoefs& c() { return coefs_.widener; }
  Words words() const {
    Words w;
    std::memcpy(w.data(), coefs_.widener.w, sizeof w);
    return w;
  }
  Triple TripleAt(int first) const {
    return {coefs_.widener.w[first], coefs_.widener.w[first + 1], coefs_.widener.w[first + 2]};
  }
  std::array<int32_t, 6> Section(int first) const {
    std::array<int32_t, 6> s;
    std::memcpy(s.data(), &coefs_.widener.w[first], sizeof s);
    return s;
  }
  // DesignWidener takes no sample rate of its own, so this depends on the record that Init has
  // filled.
  void Redesign(double effect, double span, double lowFreq) {
    p().effect = effect;
    p().span = span;
    p().lowFreq = lowFreq;
    DesignWidener(p(), c());
  }

  ParamsBlock params_;
  CoefsBlock coefs_;
  StatesBlock states_;
};

TEST_F(WidenerTest, InitialWordsAt48000Hz) {
  const Words w = words();
  for (int i = 0; i < kWidenerWordCount; ++i) EXPECT_EQ(w[i], kInitialWords48k[i]) << "word " << i;
  EXPECT_EQ(p().fs, kFs);
  EXPECT_EQ(p().effect, 0.67);
  EXPECT_EQ(p().span, 1.0);
  EXPECT_EQ(p().lowFreq, 0.0);
  EXPECT_NEAR(p().highCorner, 5103.83, kHzTolerance);
  EXPECT_NEAR(p().lowCorner, 499.44, kHzTolerance);
}

TEST_F(WidenerTest, InitZeroesOnlyItsStateArea) {
  for (int i = 0; i < kWidenerStateWords; ++i) ASSERT_EQ(states_.widener[i], 0) << i;
  int32_t garbage;
  std::memset(&garbage, kGarbage, sizeof garbage);
  // Words of the equaliser and of the centre section must still hold the fill, so zeroing that
  // runs on into them is caught.
  EXPECT_EQ(states_.eq[2][kEqStateWords - 1], garbage);
  EXPECT_EQ(states_.centre[0], garbage);
}

struct SpanCase {
  double span;
  int32_t delay;         // word 22, o
  int32_t negPathDelay;  // word 23, -r
  double highCorner;
  double lowCorner;
  bool shelf2Identity;
};

// A wider angle lengthens the path: spans 0, 1 and 2 give path delays of 2, 3 and 4 samples and a
// delay o of twice that. The corner base fs / o falls with it, from 12000 over 8000 to 6000 Hz,
// and both corners follow. At span 0 the second shelf becomes the identity; -0.0 compares equal to
// 0 and must select the same angle.
TEST_F(WidenerTest, SpanSelectsTheAngle) {
  const SpanCase cases[] = {
      {0.0, 4, -2, 8269.46, 749.15, true},
      {-0.0, 4, -2, 8269.46, 749.15, true},
      {2.0, 8, -4, 3728.44, 374.58, false},
      {1.0, 6, -3, 5103.83, 499.44, false},
  };
  for (const SpanCase& s : cases) {
    Redesign(0.67, s.span, 0.0);
    EXPECT_EQ(c().w[widener_word::kDelay], s.delay) << s.span;
    EXPECT_EQ(c().w[widener_word::kNegPathDelay], s.negPathDelay) << s.span;
    EXPECT_NEAR(p().highCorner, s.highCorner, kHzTolerance) << s.span;
    EXPECT_NEAR(p().lowCorner, s.lowCorner, kHzTolerance) << s.span;
    EXPECT_EQ(Section(widener_word::kShelf2) == kIdentityWords, s.shelf2Identity) << s.span;
  }
}

TEST_F(WidenerTest, OtherSpansBehaveLikeSpanOne) {
  // NaN equals neither 0 nor 2, so it selects 15 degrees just as 0.5 or 1e308 does. The whole
  // record can be compared because the other two inputs are those of Init.
  for (double span : {3.0, 0.5, -1.0, 1e308, kNaN, kInf}) {
    Redesign(0.67, span, 0.0);
    EXPECT_EQ(words(), kInitialWords48k) << span;
  }
}

TEST_F(WidenerTest, ZeroEffectGivesIdentitySections) {
  Redesign(0.0, 1.0, 0.0);
  EXPECT_EQ(Section(widener_word::kShelf1), kIdentityWords);
  EXPECT_EQ(Section(widener_word::kShelf2), kIdentityWords);
  EXPECT_EQ(c().w[widener_word::kEffect], 0);
  EXPECT_EQ(c().w[widener_word::kCrossGainSquared], 0);
  EXPECT_EQ(c().w[widener_word::kNegCrossGain], 0);
  // The delays and corners do not depend on the strength.
  EXPECT_EQ(c().w[widener_word::kDelay], 6);
  EXPECT_EQ(TripleAt(widener_word::kLowCorner),
            (Triple{kInitialWords48k[1], kInitialWords48k[2], kInitialWords48k[3]}));
}

// Every strength of 2/3 or more gives f = 1, so only the strength word itself still moves.
TEST_F(WidenerTest, StrengthSaturatesAtTwoThirds) {
  Redesign(2.0 / 3.0, 1.0, 0.0);
  Words saturated = words();
  for (double effect : {1.0, 1.5, 1e308, kInf}) {
    Redesign(effect, 1.0, 0.0);
    Words w = words();
    // A strength of 1.0 would be 2^31, one more than an int32_t holds, so the word stops at
    // 2147483647.
    EXPECT_EQ(w[widener_word::kEffect], 2147483647) << effect;
    // This word differs by design, so it takes the 2/3 value before the records are compared; a
    // change in another word still fails.
    w[widener_word::kEffect] = saturated[widener_word::kEffect];
    EXPECT_EQ(w, saturated) << effect;
  }
}

TEST_F(WidenerTest, LowFrequencyOffset) {
  // A negative offset gives the same words as offset 0, whereas +20 brings the low corner down to
  // exactly 100 Hz, hence the exact comparison there.
  Redesign(0.67, 1.0, -20.0);
  EXPECT_EQ(words(), kInitialWords48k);
  EXPECT_NEAR(p().lowCorner, 499.44, kHzTolerance);

  Redesign(0.67, 1.0, 20.0);
  EXPECT_EQ(p().lowCorner, 100.0);
  EXPECT_EQ(TripleAt(widener_word::kLowCorner), TripleAtHz(100.0, kFs));

  Redesign(0.67, 1.0, kNaN);  // b falls back to 9.5 as for a non-positive sum
  EXPECT_EQ(words(), kInitialWords48k);
}

// The delays stay at 6 and 3 whole samples as at 48000 Hz, so the corners scale with the rate:
// 44100 / 48000 = 0.91875, and 499.44 * 0.91875 is about 458.86. Building the expected triple from
// the stored lowCorner ties the words to that parameter.
TEST_F(WidenerTest, InitialSettingsAt44100Hz) {
  Init(44100.0);
  EXPECT_EQ(c().w[widener_word::kDelay], 6);
  EXPECT_EQ(c().w[widener_word::kNegPathDelay], -3);
  EXPECT_NEAR(p().highCorner, 4689.15, kHzTolerance);
  EXPECT_NEAR(p().lowCorner, 458.86, kHzTolerance);
  EXPECT_EQ(TripleAt(widener_word::kLowCorner), TripleAtHz(p().lowCorner, 44100.0));
  EXPECT_EQ(c().w[widener_word::kDelayLength], 256);
  EXPECT_EQ(c().w[widener_word::kDelayMask], 255);
}

// A redesign rewrites words 1 ... 19 and 22 ... 25 and nothing else of the record.
TEST_F(WidenerTest, DesignLeavesTheFixedWordsAlone) {
  // The markers are distinct, so two of these words being swapped would be noticed as well as one
  // being overwritten.
  for (int i : {0, 20, 21, 26, 27, 28, 29, 30}) c().w[i] = 1000 + i;
  Redesign(0.3, 2.0, 5.0);
  for (int i : {0, 20, 21, 26, 27, 28, 29, 30}) EXPECT_EQ(c().w[i], 1000 + i) << i;
}

// The shift words of the two sections are never sent to the DSP module, so every setting must
// leave them 0; no word may be -2^31 either.
TEST_F(WidenerTest, AnySettingKeepsShiftZeroAndWordsInRange) {
  const double values[] = {
      0.0,  -0.0,   0.67, 1.0,  2.0,   3.0,   -0.67,  -20.0,
      20.0, 1000.0, kNaN, kInf, -kInf, 1e308, -1e308, std::numeric_limits<double>::denorm_min()};
  // 16 strengths, 3 spans and 16 offsets make 768 designs. ASSERT rather than EXPECT ends the test
  // at the first bad setting instead of flooding the output.
  for (double effect : values) {
    for (double span : {0.0, 1.0, 2.0}) {
      for (double lowFreq : values) {
        Redesign(effect, span, lowFreq);
        // The shift is the sixth word of a section, hence + 5: words 12 and 18 of the record.
        ASSERT_EQ(c().w[widener_word::kShelf1 + 5], 0) << effect << " " << span << " " << lowFreq;
        ASSERT_EQ(c().w[widener_word::kShelf2 + 5], 0) << effect << " " << span << " " << lowFreq;
        for (int32_t w : c().w) ASSERT_NE(w, std::numeric_limits<int32_t>::min());
      }
    }
  }
}

TEST(WarpFrequency, FixedPointsAndMonotonic) {
  EXPECT_NEAR(WarpFrequency(0.0, 1.5, kFs), 0.0, 1e-6);
  EXPECT_NEAR(WarpFrequency(kFs / 2, 1.5, kFs), kFs / 2, 1e-3);
  // 8000 Hz is fs / 6, the corner base for the initial delay of 6 samples, so this is the
  // highCorner of the initial design again.
  EXPECT_NEAR(WarpFrequency(8000.0, 1.5, kFs), 5103.8, 0.05);
  // Starting from 0 also requires the first warped value, at 10 Hz, to be positive.
  double previous = 0.0;
  for (double hz = 10.0; hz < kFs / 2; hz += 10.0) {
    const double warped = WarpFrequency(hz, 1.5, kFs);
    ASSERT_GT(warped, previous) << hz;
    previous = warped;
  }
}

TEST(DesignWidenerShelf, ZeroCutIsIdentity) {
  // The comparisons are exact because a cut of 0 dB must leave no rounding residue in the
  // coefficients.
  const BiquadSection s = DesignWidenerShelf(230.0, 1.0, 0.0, kFs);
  EXPECT_EQ(s.b0, 1.0);
  EXPECT_EQ(s.b1, 0.0);
  EXPECT_EQ(s.b2, 0.0);
  EXPECT_EQ(s.a1, 0.0);
  EXPECT_EQ(s.a2, 0.0);
}

TEST(LevelDetectorWords, At48000Hz) {
  int32_t words[kLevelDetectorWordCount + 1];
  // A guard just past the five words; it must still be 77 afterwards, which catches a write beyond
  // them.
  words[kLevelDetectorWordCount] = 77;
  LevelDetectorWords(words, kFs);
  const int32_t expected[] = {2074197928, 2143014381, 33954698, 0, 2147259963, 77};
  for (int i = 0; i <= kLevelDetectorWordCount; ++i) EXPECT_EQ(words[i], expected[i]) << i;
}

// --- Centre --------------------------------------------------------------------------------

class CentreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&params_, kGarbage, sizeof params_);
    std::memset(&coefs_, kGarbage, sizeof coefs_);
    std::memset(states_, kGarbage, sizeof states_);
    // The state area starts at index 1, which leaves a garbage word on either side to show zeroing
    // that starts early or ends late.
    InitCentre(params_, coefs_, &states_[1], kFs);
  }
  CentreParams params_;
  CentreCoefs coefs_;
  int32_t states_[kCentreStateWords + 2];
};

TEST_F(CentreTest, InitialWords) {
  // The leading 1 means that the section starts bypassed, and the 50 % gains are 0.5 * 2^31 =
  // 1073741824. The last five words equal words 26 to 30 of the widener's table.
  const int32_t expected[kCentreWordCount] = {1,          1073741824, 1073741824, 2074197928,
                                              2143014381, 33954698,   0,          2147259963};
  for (int i = 0; i < kCentreWordCount; ++i) EXPECT_EQ(coefs_.w[i], expected[i]) << i;
  EXPECT_EQ(params_.centreGain, 50.0);
  EXPECT_EQ(params_.sideGain, 50.0);
  for (int i = 1; i <= kCentreStateWords; ++i) EXPECT_EQ(states_[i], 0) << i;
  int32_t garbage;
  std::memset(&garbage, kGarbage, sizeof garbage);
  EXPECT_EQ(states_[0], garbage);
  EXPECT_EQ(states_[kCentreStateWords + 1], garbage);
}

// The word is a bypass flag, so just an exact zero of either sign gives 1. NaN compares unequal to
// 0 and therefore counts as switched on.
TEST_F(CentreTest, ActiveIsInverted) {
  const struct {
    double value;
    int32_t word;
  } cases[] = {{1.0, 0}, {0.0, 1}, {-0.0, 1}, {kNaN, 0}, {0.5, 0}, {-kInf, 0}};
  for (const auto& c : cases) {
    SetCentreActive(coefs_, c.value);
    EXPECT_EQ(coefs_.w[centre_word::kBypass], c.word) << c.value;
  }
}

// The words saturate symmetrically: 150 % and -150 % stop at 2147483647 and its negative, and NaN
// becomes 0.
TEST_F(CentreTest, Gains) {
  const struct {
    double percent;
    int32_t word;
  } cases[] = {{100.0, 2147483647}, {150.0, 2147483647},   {25.0, 536870912},
               {50.0, 1073741824},  {-150.0, -2147483647}, {kNaN, 0}};
  for (const auto& c : cases) {
    SetCentreGain(params_, coefs_, c.percent);
    SetSideGain(params_, coefs_, c.percent);
    EXPECT_EQ(coefs_.w[centre_word::kCentreGain], c.word) << c.percent;
    EXPECT_EQ(coefs_.w[centre_word::kSideGain], c.word) << c.percent;
  }
  // The loop gives both gains the same percentage, so crossed parameters would pass there;
  // different values tell them apart. The stored 150 also shows that the parameter keeps the
  // percentage as given and the limit applies to the word.
  SetCentreGain(params_, coefs_, 25.0);
  SetSideGain(params_, coefs_, 150.0);
  EXPECT_EQ(params_.centreGain, 25.0);
  EXPECT_EQ(params_.sideGain, 150.0);
  EXPECT_EQ(coefs_.w[centre_word::kCentreGain], 536870912);
}

// The span's half-angle sines are constants; they must be the engine's own sines of the angles.
TEST(Widener, SpanHalfAngleSinesAreTheSines) {
  struct SpanAngle {
    double span;
    double degrees;
  };
  const SpanAngle cases[] = {{0.0, 10.0}, {2.0, 20.0}, {1.0, 15.0},         {-0.0, 10.0},
                             {0.5, 15.0}, {3.0, 15.0}, {std::nan(""), 15.0}};
  for (const SpanAngle& c : cases) {
    // The equality is exact, so the order of operations matters: another order could round
    // differently from the constants. For span 0 this is the sine of half of 10 degrees.
    EXPECT_EQ(SpanHalfAngleSine(c.span), math::Sin(c.degrees * kPi / 180.0 * 0.5)) << c.span;
  }
}

}  // namespace
}  // namespace orvasonic
