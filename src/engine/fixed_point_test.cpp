/*
 * Pins the Q31 conversions and the designs built on them to exact integer words, so a change of
 * one unit in rounding or in the math routines shows up. Tables of input and expected word drive
 * the scalar conversions and the biquad quantiser. The all-pass tests combine fixed words with
 * sweeps that compare the combined designs with the separate ones. Edge values such as NaN,
 * infinities and the smallest subnormal recur, because the functions promise a defined word for
 * them and never -2^31.
 */
#include "engine/fixed_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/portable_math.h"

namespace orvasonic {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Scaling by 2^31 leaves this far below half a unit, so with either sign it must round to 0.
constexpr double kSubnormal = std::numeric_limits<double>::denorm_min();
// A power of two, so a multiple such as -1.5 * kUnit scales back in ToQ31 without error and lands
// exactly on the rounding edge.
constexpr double kUnit = 1.0 / 2147483648.0;  // one Q31 unit, 2^-31

// Input and expected integer. The TruncateToInt32 test uses it too, and there the word is a plain
// integer and not a Q31 fraction.
struct Q31Case {
  double x;
  int32_t word;
};

// Exact negative multiples survive the downward step: -0.25 becomes -536870912 + 0.5, truncates to
// -536870911 and steps down to -536870912. 1/37 is about 58040098.6 units and rounds up, while
// 1/27 is about 79536431.4 and rounds down.
TEST(ToQ31, DocumentedWords) {
  const Q31Case cases[] = {{0.5, 1073741824},    {0.25, 536870912},    {-0.25, -536870912},
                           {1.0, 2147483647},    {-1.0, -2147483647},  {0.75, 1610612736},
                           {1.0 / 37, 58040099}, {1.0 / 27, 79536431}, {1e-5, 21475},
                           {5000.0, 2147483647}};
  for (const Q31Case& c : cases) EXPECT_EQ(ToQ31(c.x), c.word) << c.x;
}

// Rounding steps one unit further down after truncation for negative values, so the band just
// below zero collapses to 0 and the nearest word is missed by one near half units.
TEST(ToQ31, JustBelowZero) {
  // At -1.5 units the added half gives -1.0, which truncates to -1 and steps down to -2. At -1.4
  // it gives -0.9, which truncates to zero and takes no step. The word -1 is therefore never
  // produced.
  const Q31Case cases[] = {{0.0, 0},           {-0.0, 0},          {-1.0 * kUnit, 0},
                           {-1.4 * kUnit, 0},  {-1.5 * kUnit, -2}, {-2.0 * kUnit, -2},
                           {-3.7 * kUnit, -4}, {-kSubnormal, 0},   {kSubnormal, 0}};
  for (const Q31Case& c : cases) EXPECT_EQ(ToQ31(c.x), c.word) << c.x / kUnit << " units";
}

// The last three rows sit just inside the limits. -2147483646.6 units becomes -2147483646.1,
// truncates to -2147483646 and steps down onto the floor, while 2147483646.4 stays one below the
// ceiling.
TEST(ToQ31, SaturatesAndNeverGivesInt32Min) {
  const Q31Case cases[] = {{kNaN, 0},
                           {-kNaN, 0},
                           {kInf, 2147483647},
                           {-kInf, -2147483647},
                           {1e308, 2147483647},
                           {-1e308, -2147483647},
                           {-1.0 - kUnit, -2147483647},
                           {-2147483646.6 * kUnit, -2147483647},
                           {-2147483645.0 * kUnit, -2147483645},
                           {2147483646.4 * kUnit, 2147483646}};
  for (const Q31Case& c : cases) EXPECT_EQ(ToQ31(c.x), c.word) << c.x;
}

struct TimeConstantCase {
  double ms;
  int32_t word;
};

// A time of 0 ms divides by zero, which gives an exponent of minus infinity and so a smoothing
// factor of 0, not an error.
TEST(TimeConstantWord, At48000Hz) {
  const TimeConstantCase cases[] = {
      {10.0, 2143014381}, {0.5, 2059843674}, {7.0, 2141101829}, {0.0, 0}};
  for (const TimeConstantCase& c : cases)
    EXPECT_EQ(TimeConstantWord(48000.0, c.ms), c.word) << c.ms;
}

// Only gains below 0 dB have words of their own: -0.2 dB is a factor of about 0.977, while 0 dB
// and 6 dB both saturate.
TEST(GainWord, DocumentedWords) {
  EXPECT_EQ(GainWord(-0.2), 2098600952);
  EXPECT_EQ(GainWord(0.0), 2147483647);
  EXPECT_EQ(GainWord(6.0), 2147483647);
  EXPECT_EQ(GainWord(-kInf), 0);
  EXPECT_EQ(GainWord(kInf), 2147483647);
  EXPECT_EQ(GainWord(kNaN), 0);
}

// Truncation comes before the range check, so -2147483648.9 still counts as -2^31 and is kept,
// while -2147483649.0 is out of range and gives the Q31 floor. Writing -2147483647 - 1 avoids a
// literal too large for int.
TEST(TruncateToInt32, TowardZeroAndSaturating) {
  const Q31Case cases[] = {{3.9, 3},
                           {-0.5, 0},
                           {-1.5, -1},
                           {-0.0, 0},
                           {kSubnormal, 0},
                           {kNaN, 0},
                           {2147483647.9, 2147483647},
                           {1e308, 2147483647},
                           {kInf, 2147483647},
                           {-2147483647.9, -2147483647},
                           {-2147483648.0, -2147483647 - 1},
                           {-2147483648.9, -2147483647 - 1},
                           {-2147483649.0, -2147483647},
                           {-1e308, -2147483647},
                           {-kInf, -2147483647}};
  for (const Q31Case& c : cases) EXPECT_EQ(TruncateToInt32(c.x), c.word) << c.x;
}

struct FlagCase {
  double value;
  int32_t on;
  int32_t off;
};

// NaN is on and not off because it compares unequal to 0. The subnormal row holds only while such
// values are not flushed to zero.
TEST(Flags, OnAndOff) {
  const FlagCase cases[] = {{0.0, 0, 1},   {-0.0, 0, 1},       {kNaN, 1, 0},
                            {0.5, 1, 0},   {-3.0, 1, 0},       {kInf, 1, 0},
                            {-kInf, 1, 0}, {kSubnormal, 1, 0}, {1e308, 1, 0}};
  for (const FlagCase& c : cases) {
    EXPECT_EQ(OnFlag(c.value), c.on) << c.value;
    EXPECT_EQ(OffFlag(c.value), c.off) << c.value;
  }
}

// With b = 1 the second-order a2 is the negated first-order coefficient, since both reduce to the
// tangent of half the angle. That is why 1062556092 is half of 2125112184.
TEST(Allpass, DocumentedWordsAt80Hz) {
  const double u = 80.0 / 48000.0;
  EXPECT_EQ(FirstOrderAllpass(u).word, -2125112184);
  const SecondOrderAllpassResult second = SecondOrderAllpass(u, 1.0);
  EXPECT_EQ(second.halfA1Word, -2136180781);
  EXPECT_EQ(second.halfA2Word, 1062556092);

  const AllpassTripleWords triple = AllpassTriple(u);
  EXPECT_EQ(triple.c1, -2125112184);
  EXPECT_EQ(triple.halfA1, -2136180781);
  EXPECT_EQ(triple.halfA2, 1062556092);
  // The fourth element is a guard that must keep its 7.
  int32_t stored[4] = {7, 7, 7, 7};
  StoreAllpassTriple(stored, u);
  EXPECT_EQ(stored[0], -2125112184);
  EXPECT_EQ(stored[1], -2136180781);
  EXPECT_EQ(stored[2], 1062556092);
  EXPECT_EQ(stored[3], 7) << "wrote past the triple";
}

// Here u is 1/12, so the sine is 0.5 and the cosine about 0.866, giving f of about -0.577. Its
// magnitude is below 1, so CornerFrom keeps this root and does not switch to the other one.
TEST(Allpass, CornerAt4000Hz) {
  const SecondOrderAllpassResult corner = CornerAllpass(4000.0 / 48000.0, 1.5);
  EXPECT_EQ(corner.halfA1Word, -1603715244);
  EXPECT_EQ(corner.halfA2Word, 778069031);
}

// The designs that share one sine and cosine give the words of the separate designs, also where
// doubling the angle is not exact (subnormal u) and for hostile values.
TEST(Allpass, SharedAngleGivesTheSeparateDesigns) {
  std::vector<double> us = {kSubnormal, 0x1p-1060, 0x1p-1022, 1e-300, 0.0, -0.0, kNaN,
                            kInf,       -kInf,     1e308,     -1e308, 0.5, 0.25};
  // Steps of one percent spread about a thousand frequencies evenly in pitch below half the sample
  // rate.
  for (double hz = 1.0; hz < 24000.0; hz *= 1.01) us.push_back(hz / 48000.0);
  for (double u : us) {
    // Words are compared, not doubles, because a NaN coefficient would not equal itself while its
    // word is a plain 0.
    const AllpassTripleWords t = AllpassTriple(u);
    const SecondOrderAllpassResult second = SecondOrderAllpass(u, 1.0);
    EXPECT_EQ(t.c1, FirstOrderAllpass(u).word) << u;
    EXPECT_EQ(t.halfA1, second.halfA1Word) << u;
    EXPECT_EQ(t.halfA2, second.halfA2Word) << u;
    const SplitAndCornerAllpass both = SplitAndCorner(u, 1.5);
    const SecondOrderAllpassResult corner = CornerAllpass(u, 1.5);
    EXPECT_EQ(both.split.word, FirstOrderAllpass(u).word) << u;
    EXPECT_EQ(both.corner.halfA1Word, corner.halfA1Word) << u;
    EXPECT_EQ(both.corner.halfA2Word, corner.halfA2Word) << u;
  }
}

// The engine's corner bandwidth takes a constant; it must be the tangent itself.
TEST(Allpass, CornerWarpTangentIsTheTangent) {
  // The neighbours of 1.5 are one representable step away, so they miss the constant and take the
  // computed tangent. Equality is exact because the constant replaces that tangent without
  // changing a single word.
  for (double b : {1.5, 1.0, 2.0, 0.75, 1.4999999999999998, 1.5000000000000002}) {
    EXPECT_EQ(CornerWarpTangent(b), math::Tan(math::kAtanOfHalf / b)) << b;
  }
}

// The crossover merge picks the higher of two splits by comparing first-order words, which is
// only sound while the word rises with frequency.
TEST(Allpass, FirstOrderWordRisesWithFrequency) {
  int32_t previous = FirstOrderAllpass(1.0 / 48000.0).word;
  for (double hz = 2.0; hz < 24000.0; hz += 1.0) {
    const int32_t word = FirstOrderAllpass(hz / 48000.0).word;
    // Equal neighbours are allowed, a fall is not. The assertion ends the test at the first fall
    // instead of reporting the rest of the sweep.
    ASSERT_GE(word, previous) << hz << " Hz";
    previous = word;
  }
}

// (sin w - 1) / cos w equals (tan(w/2) - 1) / (tan(w/2) + 1). A tolerance is needed because the
// two forms round differently, notably near 12000 Hz, where sin w is close to 1 and the difference
// cancels.
TEST(Allpass, FirstOrderMatchesTangentForm) {
  for (double hz : {20.0, 350.0, 4500.0, 12000.0, 20000.0}) {
    const double u = hz / 48000.0;
    const double t = std::tan(kPi * u);
    EXPECT_NEAR(FirstOrderAllpass(u).c1, (t - 1.0) / (t + 1.0), 1e-12) << hz;
  }
}

TEST(Allpass, HostileInputsGiveDefinedWords) {
  for (double u : {kNaN, kInf, -kInf, 1e308, -1e308, 0.0, -0.0, 0.5, 0.25, kSubnormal}) {
    const AllpassTripleWords t = AllpassTriple(u);
    const SecondOrderAllpassResult c = CornerAllpass(u, 1.5);
    // Only the forbidden word is ruled out here; no particular result is expected at these inputs.
    for (int32_t w : {t.c1, t.halfA1, t.halfA2, c.halfA1Word, c.halfA2Word}) {
      EXPECT_NE(w, std::numeric_limits<int32_t>::min()) << u;
    }
  }
}

struct QuantiseCase {
  BiquadSection section;
  BiquadWords words;
};

// For b0 = 3.2 the half is 1.6, which frexp splits into 0.8 * 2^1. The shift is therefore 1 and b0
// becomes ToQ31(0.8) = 1717986918. An exact power of two takes one shift more than might be
// expected, since 1.0 splits into 0.5 * 2^1.
TEST(QuantiseBiquad, ShiftAndWords) {
  const QuantiseCase cases[] = {
      // The identity section.
      {{1.0, 0.0, 0.0, 0.0, 0.0}, {1073741824, 0, 0, 0, 0, 0}},
      // Largest halved coefficient exactly 1.0, in each numerator position and with either sign.
      {{2.0, 0.0, 0.0, 0.0, 0.0}, {1073741824, 0, 0, 0, 0, 1}},
      {{0.0, 2.0, 0.0, 0.0, 0.0}, {0, 1073741824, 0, 0, 0, 1}},
      {{0.0, 0.0, -2.0, 0.0, 0.0}, {0, 0, -1073741824, 0, 0, 1}},
      // Largest halved coefficient 1.6; the smaller ones scale down with it.
      {{3.2, 1.0, 0.5, 0.0, 0.0}, {1717986918, 536870912, 268435456, 0, 0, 1}},
      {{0.5, -3.2, 0.0, 0.0, 0.0}, {268435456, -1717986918, 0, 0, 0, 1}},
      // Just below 1.0 halved keeps shift 0; 2.0 and 4.0 halved need 2 and 3.
      {{1.999999, 0.0, 0.0, 0.0, 0.0}, {ToQ31(0.9999995), 0, 0, 0, 0, 0}},
      {{4.0, 0.0, 0.0, 0.0, 0.0}, {1073741824, 0, 0, 0, 0, 2}},
      {{7.9, 0.0, 0.0, 0.0, 0.0}, {ToQ31(0.9875), 0, 0, 0, 0, 2}},
      {{8.0, 0.0, 0.0, 0.0, 0.0}, {1073741824, 0, 0, 0, 0, 3}},
      // The denominator is negated and halved, never scaled by the shift.
      {{4.0, 0.0, 0.0, -1.5, 0.5}, {1073741824, 0, 0, 1610612736, -536870912, 2}},
  };
  for (const QuantiseCase& c : cases) {
    const BiquadWords q = QuantiseBiquad(c.section);
    EXPECT_EQ(q.b0, c.words.b0) << c.section.b0;
    EXPECT_EQ(q.b1, c.words.b1) << c.section.b0;
    EXPECT_EQ(q.b2, c.words.b2) << c.section.b0;
    EXPECT_EQ(q.a1, c.words.a1) << c.section.b0;
    EXPECT_EQ(q.a2, c.words.a2) << c.section.b0;
    EXPECT_EQ(q.shift, c.words.shift) << c.section.b0;
  }
}

TEST(QuantiseBiquad, IdentityConstantAndStoreOrder) {
  // One spare element holds a 9 after the six words, and the first loop runs to <=
  // kBiquadWordCount to check that it survives.
  int32_t words[kBiquadWordCount + 1];
  for (int32_t& w : words) w = 9;
  StoreBiquadWords(words, QuantiseBiquad(kIdentitySection));
  const int32_t expected[] = {1073741824, 0, 0, 0, 0, 0, 9};
  for (int i = 0; i <= kBiquadWordCount; ++i) EXPECT_EQ(words[i], expected[i]) << i;

  // Six different values expose a swapped pair, which the zeros of the identity section would
  // hide.
  StoreBiquadWords(words, {1, 2, 3, 4, 5, 6});
  for (int i = 0; i < kBiquadWordCount; ++i) EXPECT_EQ(words[i], i + 1);
}

// The third section is finite: half of 1e308 has exponent 1023, so it gets a large shift. Only the
// first two sections are therefore held to shift 0.
TEST(QuantiseBiquad, NonFiniteSectionsSaturateWithShiftZero) {
  const BiquadSection sections[] = {{kNaN, kNaN, kNaN, kNaN, kNaN},
                                    {kInf, 0.0, -kInf, kInf, -kInf},
                                    {1e308, -1e308, 0.0, 0.0, 0.0}};
  for (const BiquadSection& s : sections) {
    const BiquadWords q = QuantiseBiquad(s);
    EXPECT_GE(q.shift, 0);
    for (int32_t w : {q.b0, q.b1, q.b2, q.a1, q.a2}) {
      EXPECT_NE(w, std::numeric_limits<int32_t>::min());
    }
  }
  EXPECT_EQ(QuantiseBiquad(sections[0]).shift, 0);
  EXPECT_EQ(QuantiseBiquad(sections[1]).shift, 0);
  EXPECT_EQ(QuantiseBiquad(sections[1]).b0, 2147483647);
  EXPECT_EQ(QuantiseBiquad(sections[1]).b2, -2147483647);
}

}  // namespace
}  // namespace orvasonic
