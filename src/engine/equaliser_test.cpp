/*
 * Checks the equaliser's band designs, limits and coefficient words against fixed expectations. A
 * fixture holds one parameter block, one coefficient block and one state area, and initialises
 * them before its tests. Those tests mostly push values through SetBandField, which limits, stores
 * and redesigns in one call, then read the words back by the header's index functions. Expected
 * words are compared exactly, so a change in rounding or in the order of arithmetic can fail them.
 * Separate tests call the design functions directly and measure the frequency response or the
 * quantised shift, without any stored settings.
 */
#include "engine/equaliser.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>

namespace orvasonic {
namespace {

constexpr double kFs = 48000.0;
constexpr int32_t kUnity = 1073741824;  // the identity section's B0 word
constexpr std::array<int32_t, 6> kIdentityWords{kUnity, 0, 0, 0, 0, 0};

// Unscoped so that the values convert to the int field index SetBandField takes. The numbers must
// stay equal to those of BandField, because SetBandField casts the index straight to it.
enum Field : int { kType = 0, kFreq = 1, kGain = 2, kQ = 3, kActive = 4 };

class EqualiserTest : public ::testing::Test {
 protected:
  void Init(double fs = kFs) {
    // Engine initialisation hands over zeroed blocks; garbage in the state area must be cleared.
    params_ = {};
    coefs_ = {};
    // The pattern is non-zero because state_ starts out value-initialised: without it, an
    // InitEqualiser that skipped the memset would still pass the zero check on the state words.
    state_.fill(0x5a5a5a5a);
    InitEqualiser(params_, coefs_, state_.data(), fs);
  }
  void SetUp() override { Init(); }

  // With right left false, the value reaches both channels outside discrete mode but only the left
  // one in discrete mode. Tests that use discrete mode set params_.discrete directly first.
  void Set(int k, int f, double value, bool right = false) {
    SetBandField(params_, coefs_, k, f, right, value);
  }

  // B0, B1, B2, A1, A2 of one channel, then the band's shift word.
  std::array<int32_t, 6> ChannelWords(int k, bool right) const {
    std::array<int32_t, 6> out{};
    // Left and right alternate, hence the stride of 2. For k = 3 the left words are 96, 98, 100,
    // 102 and 104, the right ones 97 to 105, and the shift is word 106. That shift word is shared
    // by both channels, so it may belong to the other channel's design.
    const int first = EqInterleavedWord(k) + (right ? 1 : 0);
    for (int i = 0; i < 5; ++i) out[i] = coefs_.w[first + 2 * i];
    out[5] = coefs_.w[EqBandShiftWord(k)];
    return out;
  }
  std::array<int32_t, 6> LastDesignWords(int k) const {
    std::array<int32_t, 6> out{};
    for (int i = 0; i < 6; ++i) out[i] = coefs_.w[EqLastDesignWord(k) + i];
    return out;
  }

  // Recomputes the sums from the settings rather than from the band shift words, which hold only
  // the latest design's shift. The signed additions here suit small shifts; the wrapping test does
  // its own unsigned sum.
  void ExpectShiftSumsHold() const {
    int32_t left = 0;
    int32_t right = 0;
    for (const EqBand& band : params_.bands) {
      left += band.left.shift;
      right += band.right.shift;
    }
    EXPECT_EQ(coefs_.w[kEqLeftShiftSumWord], left);
    EXPECT_EQ(coefs_.w[kEqRightShiftSumWord], right);
  }

  EqParams params_{};
  EqCoefs coefs_{};
  std::array<int32_t, kEqStateWords> state_{};
};

TEST_F(EqualiserTest, InitialStateIsIdentityEverywhere) {
  EXPECT_EQ(params_.state, 2);
  EXPECT_EQ(params_.fs, kFs);
  EXPECT_EQ(params_.discrete, 0);
  EXPECT_EQ(coefs_.w[kEqEnableWord], 0);
  EXPECT_EQ(coefs_.w[kEqLeftShiftSumWord], 0);
  EXPECT_EQ(coefs_.w[kEqRightShiftSumWord], 0);
  for (int k = 0; k < kEqBandCount; ++k) {
    SCOPED_TRACE(k);
    for (const EqBandSettings* s : {&params_.bands[k].left, &params_.bands[k].right}) {
      EXPECT_EQ(s->active, 0);
      EXPECT_EQ(s->type, 0);
      EXPECT_EQ(s->freq, 500.0);
      EXPECT_EQ(s->gain, 0.0);
      EXPECT_EQ(s->q, 3.0);
      EXPECT_EQ(s->shift, 0);
    }
    EXPECT_EQ(ChannelWords(k, false), kIdentityWords);
    EXPECT_EQ(ChannelWords(k, true), kIdentityWords);
    EXPECT_EQ(LastDesignWords(k), kIdentityWords);
  }
  for (int32_t word : state_) EXPECT_EQ(word, 0);
}

// At 800 Hz the upper limit of 0.49 fs is 392 Hz, below the usual 500 Hz start, so it becomes the
// initial frequency.
TEST_F(EqualiserTest, InitialFrequencyFollowsLowSampleRates) {
  Init(800.0);
  EXPECT_EQ(params_.bands[4].left.freq, 0.49 * 800.0);
  EXPECT_EQ(params_.bands[4].right.freq, 0.49 * 800.0);
}

// One set of band settings and the words they must give, in the order B0, B1, B2, A1, A2, shift.
struct DesignCase {
  const char* name;
  int type;
  double freq;
  double gain;
  double q;
  std::array<int32_t, 6> words;
};

// B words are the coefficient times 2^30 divided by 2^shift; A words are negated and not shifted.
// In the steep low shelf b1 is about 6.667, too large for a 32-bit word at that scale, so a shift
// of 2 brings it to 1.667, or 1789691034. Its a1 of about 0.0576 stays at full scale as -61878304.
// The pass filters ignore the gain and Q columns. Other tests pick rows 0 and 5 by index, so the
// order of the rows matters.
const DesignCase kDesignCases[] = {
    {"peaking", 0, 1000, 6, 1, {1120936092, -2035085131, 931709709, 2035085131, -978903977, 0}},
    {"low shelf", 1, 100, 6, 1, {1076199994, -2135528589, 1059587054, 2135593051, -1061980763, 0}},
    {"high shelf", 2, 8000, -6, 1, {674190472, -330779850, 245250805, 952928837, -467848440, 0}},
    {"low-pass", 3, 500, 0, 1, {1098672, 2197343, 1098672, 2048164274, -978817136, 0}},
    {"high-pass", 4, 100, 0, 1, {1063849116, -2127698232, 1063849116, 2127607086, -1054047555, 0}},
    {"steep low shelf",
     1,
     16000,
     18,
     6,
     {1193076869, 1789691034, 1076736316, -61878304, -908625080, 2}},
};

class DesignWordsTest : public EqualiserTest, public ::testing::WithParamInterface<DesignCase> {};

TEST_P(DesignWordsTest, ActiveBandGivesDocumentedWordsInBothChannels) {
  const DesignCase& c = GetParam();
  const int k = 3;
  // Each of these calls redesigns the band from whatever is stored so far, so intermediate
  // sections mix new and initial settings. Only the design after the last call is compared.
  Set(k, kActive, 1);
  Set(k, kType, c.type);
  Set(k, kFreq, c.freq);
  Set(k, kGain, c.gain);
  Set(k, kQ, c.q);
  EXPECT_EQ(ChannelWords(k, false), c.words);
  EXPECT_EQ(ChannelWords(k, true), c.words);
  EXPECT_EQ(LastDesignWords(k), c.words);
  // The other nine bands are still identities with shift 0, so each sum equals this band's shift.
  EXPECT_EQ(coefs_.w[kEqLeftShiftSumWord], c.words[5]);
  EXPECT_EQ(coefs_.w[kEqRightShiftSumWord], c.words[5]);
  ExpectShiftSumsHold();
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignWordsTest, ::testing::ValuesIn(kDesignCases),
                         [](const ::testing::TestParamInfo<DesignCase>& param) {
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so "steep low shelf" becomes "steep_low_shelf".
                           std::string name = param.param.name;
                           for (char& ch : name)
                             if (ch == ' ' || ch == '-') ch = '_';
                           return name;
                         });

// |H(e^jw)| in dB at frequency f.
double ResponseDb(const BiquadSection& s, double f, double fs) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
  const std::complex<double> z2 = z1 * z1;
  // Feedback coefficients enter the denominator with a plus sign and a leading 1. The quantised A
  // words have the opposite sign, so they cannot be put into this formula unchanged.
  const std::complex<double> h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
  return 20.0 * std::log10(std::abs(h));
}

// At f0 the peaking section reaches its full gain, while a shelf reaches the square root of its
// linear gain, which is half the decibels: 6 gives 3 and -6 gives -3, whatever Q is. The
// Butterworth sections have a magnitude of 1/sqrt(2) there, or -3.0103 dB.
TEST(EqualiserDesign, ResponsesAtTheCornerFrequency) {
  EXPECT_NEAR(ResponseDb(DesignPeaking(1000, 6, 1, kFs), 1000, kFs), 6.0, 1e-9);
  EXPECT_NEAR(ResponseDb(DesignPeaking(2500, -12, 4, kFs), 2500, kFs), -12.0, 1e-9);
  EXPECT_NEAR(ResponseDb(DesignShelf(ShelfSide::kLow, 100, 6, 1, kFs), 100, kFs), 3.0, 1e-6);
  EXPECT_NEAR(ResponseDb(DesignShelf(ShelfSide::kHigh, 8000, -6, 1, kFs), 8000, kFs), -3.0, 1e-6);
  EXPECT_NEAR(ResponseDb(DesignButterworth(ButterworthKind::kLowPass, 500, kFs), 500, kFs), -3.0103,
              1e-3);
  EXPECT_NEAR(ResponseDb(DesignButterworth(ButterworthKind::kHighPass, 100, kFs), 100, kFs),
              -3.0103, 1e-3);
}

TEST(EqualiserDesign, ShelfEndsAndFlatShelf) {
  const BiquadSection low = DesignShelf(ShelfSide::kLow, 100, 6, 1, kFs);
  EXPECT_NEAR(ResponseDb(low, 0, kFs), 6.0, 1e-9);
  EXPECT_NEAR(ResponseDb(low, kFs / 2, kFs), 0.0, 1e-9);
  const BiquadSection high = DesignShelf(ShelfSide::kHigh, 8000, -6, 1, kFs);
  EXPECT_NEAR(ResponseDb(high, 0, kFs), 0.0, 1e-9);
  EXPECT_NEAR(ResponseDb(high, kFs / 2, kFs), -6.0, 1e-9);
  // A 0 dB shelf is flat (numerator equals denominator) but not the identity section.
  const BiquadSection flat = DesignShelf(ShelfSide::kLow, 100, 0, 1, kFs);
  // At 0 dB the shelf's scale factors are 1, so numerator and denominator come from the same terms
  // and match exactly. DesignShelf has no early return for this case, unlike DesignPeaking, so a1
  // stays non-zero.
  EXPECT_EQ(flat.b1, flat.a1);
  EXPECT_EQ(flat.b2, flat.a2);
  EXPECT_NE(QuantiseBiquad(flat).a1, 0);
}

// Type 0 and gain 0 remain from Init, so DesignPeaking returns before frequency or Q is used.
TEST_F(EqualiserTest, ActivePeakingWithZeroGainIsIdentity) {
  Set(0, kActive, 1);
  Set(0, kFreq, 2000);
  Set(0, kQ, 5);
  EXPECT_EQ(ChannelWords(0, false), kIdentityWords);
  EXPECT_EQ(ChannelWords(0, true), kIdentityWords);
}

TEST_F(EqualiserTest, InactiveBandIsIdentityWhateverItsSettings) {
  for (int type = 0; type <= 4; ++type) {
    SCOPED_TRACE(type);
    Set(2, kType, type);
    Set(2, kFreq, 16000);
    Set(2, kGain, 18);
    Set(2, kQ, 6);
    EXPECT_EQ(ChannelWords(2, false), kIdentityWords);
    EXPECT_EQ(ChannelWords(2, true), kIdentityWords);
  }
}

TEST_F(EqualiserTest, TypeOutsideTheKnownKindsIsIdentity) {
  for (double type : {5.0, -1.0, 1e12, -1e12}) {
    SCOPED_TRACE(type);
    Set(1, kActive, 1);
    // A non-zero gain is needed here: at 0 dB, a type wrongly treated as peaking would give the
    // identity too and go unnoticed.
    Set(1, kGain, 12);
    Set(1, kType, type);
    EXPECT_EQ(ChannelWords(1, false), kIdentityWords);
  }
}

struct LimitCase {
  int field;
  double value;
  double fs;
  double stored;
};

// Frequency is held to 16 Hz up to 0.49 fs, gain to -18 up to 18 dB and Q to 0.4 up to 6. NaN
// lands on the lower limit in each case, and infinities on the limit at their own end.
const LimitCase kLimitCases[] = {
    {kFreq, 10, 48000, 16},
    {kFreq, 30000, 48000, 0.49 * 48000},
    {kFreq, 30000, 44100, 0.49 * 44100},
    {kFreq, 1234.5, 48000, 1234.5},
    {kFreq, std::numeric_limits<double>::quiet_NaN(), 48000, 16},
    {kFreq, std::numeric_limits<double>::infinity(), 48000, 0.49 * 48000},
    {kFreq, -std::numeric_limits<double>::infinity(), 48000, 16},
    {kGain, 25, 48000, 18},
    {kGain, -30, 48000, -18},
    {kGain, -18, 48000, -18},
    {kGain, 18, 48000, 18},
    {kGain, 3.5, 48000, 3.5},
    {kGain, std::numeric_limits<double>::quiet_NaN(), 48000, -18},
    {kQ, 0.1, 48000, 0.4},
    {kQ, 10, 48000, 6},
    {kQ, 0.7, 48000, 0.7},
    {kQ, std::numeric_limits<double>::quiet_NaN(), 48000, 0.4},
};

TEST_F(EqualiserTest, ValuesAreLimitedBeforeTheyAreStored) {
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(testing::Message() << "field " << c.field << " value " << c.value);
    // The upper frequency limit is resolved from the stored fs, so each case needs its own
    // initialisation; this also removes the previous case's value.
    Init(c.fs);
    Set(5, c.field, c.value);
    const EqBandSettings& s = params_.bands[5].left;
    const double stored = c.field == kFreq ? s.freq : c.field == kGain ? s.gain : s.q;
    EXPECT_EQ(stored, c.stored);
    const EqBandSettings& r = params_.bands[5].right;
    EXPECT_EQ(c.field == kFreq ? r.freq : c.field == kGain ? r.gain : r.q, c.stored);
  }
  EXPECT_EQ(0.49 * 48000, 23520.0);
  EXPECT_NEAR(0.49 * 44100, 21609.0, 1e-9);
}

// Truncation goes toward zero, so -0.5 leaves a band inactive while 3.9 stores 3, which counts as
// active. NaN becomes 0, and values too large for 32 bits saturate.
TEST_F(EqualiserTest, TypeAndActiveAreTruncated) {
  Set(0, kType, 2.7);
  EXPECT_EQ(params_.bands[0].left.type, 2);
  Set(0, kActive, -0.5);
  EXPECT_EQ(params_.bands[0].left.active, 0);
  Set(0, kActive, 3.9);
  EXPECT_EQ(params_.bands[0].right.active, 3);
  Set(0, kActive, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(params_.bands[0].left.active, 0);
  Set(0, kType, 1e300);
  EXPECT_EQ(params_.bands[0].left.type, std::numeric_limits<int32_t>::max());
}

TEST_F(EqualiserTest, RightChannelIsIgnoredOutsideDiscreteMode) {
  const EqParams paramsBefore = params_;
  const EqCoefs coefsBefore = coefs_;
  // A value of 1.0 would alter each field if it were let through: type 0 to 1, 500 Hz to the 16 Hz
  // limit, 0 dB to 1, Q 3 to 1 and active 0 to 1.
  for (int f = 0; f < kEqFieldCount; ++f) Set(4, f, 1.0, true);
  EXPECT_EQ(std::memcmp(&params_, &paramsBefore, sizeof params_), 0);
  EXPECT_EQ(std::memcmp(&coefs_, &coefsBefore, sizeof coefs_), 0);
}

TEST_F(EqualiserTest, DiscreteModeKeepsChannelsApart) {
  params_.discrete = 1;
  const int k = 6;
  // Left: the steep shelf (shift 2); right stays identity.
  Set(k, kActive, 1);
  Set(k, kType, 1);
  Set(k, kFreq, 16000);
  Set(k, kQ, 6);
  Set(k, kGain, 18);
  const std::array<int32_t, 6> shelf = kDesignCases[5].words;
  EXPECT_EQ(ChannelWords(k, false), shelf);
  std::array<int32_t, 6> rightIdentity = kIdentityWords;
  rightIdentity[5] = shelf[5];  // the band's shift word follows the last design
  EXPECT_EQ(ChannelWords(k, true), rightIdentity);
  EXPECT_EQ(LastDesignWords(k), shelf);
  EXPECT_EQ(coefs_.w[kEqLeftShiftSumWord], 2);
  EXPECT_EQ(coefs_.w[kEqRightShiftSumWord], 0);
  EXPECT_EQ(params_.bands[k].right.active, 0);

  // Right: a peaking band; the left words and word 1 stay.
  Set(k, kActive, 1, true);
  Set(k, kFreq, 1000, true);
  Set(k, kQ, 1, true);
  Set(k, kGain, 6, true);
  // Only B0 is compared because the shared shift word now holds 0 from the right channel's peaking
  // design, so the full array would differ from the shelf's in its last element.
  EXPECT_EQ(ChannelWords(k, false)[0], shelf[0]);
  EXPECT_EQ(ChannelWords(k, true), kDesignCases[0].words);
  EXPECT_EQ(LastDesignWords(k), kDesignCases[0].words);
  // The left sum stays 2 although the band's shift word is now 0, since sums are built from the
  // per-channel shift fields.
  EXPECT_EQ(coefs_.w[kEqLeftShiftSumWord], 2);
  EXPECT_EQ(coefs_.w[kEqRightShiftSumWord], 0);
  EXPECT_EQ(params_.bands[k].left.freq, 16000);
  ExpectShiftSumsHold();
}

TEST_F(EqualiserTest, LeavingDiscreteModeDesignsBothFromLeft) {
  params_.discrete = 1;
  Set(0, kActive, 1, true);
  Set(0, kGain, 6, true);
  Set(0, kQ, 1, true);
  Set(0, kFreq, 1000, true);
  params_.discrete = 0;
  // Nothing is redesigned by the mode change itself.
  EXPECT_EQ(ChannelWords(0, true), kDesignCases[0].words);
  // Outside discrete mode this writes the gain to both channels and designs both from the left
  // settings, which overwrites the right channel's peaking words.
  Set(0, kGain, 6);
  // Left is still inactive, so both channels get the identity; the right keeps its other fields.
  EXPECT_EQ(ChannelWords(0, false), kIdentityWords);
  EXPECT_EQ(ChannelWords(0, true), kIdentityWords);
  EXPECT_EQ(params_.bands[0].right.active, 1);
  EXPECT_EQ(params_.bands[0].right.freq, 1000);
  EXPECT_EQ(params_.bands[0].right.gain, 6);
}

TEST_F(EqualiserTest, ShiftSumsAddUpAcrossBands) {
  for (int k : {0, 4, 9}) {
    Set(k, kActive, 1);
    Set(k, kType, 1);
    Set(k, kFreq, 16000);
    Set(k, kQ, 6);
    Set(k, kGain, 18);
  }
  EXPECT_EQ(coefs_.w[kEqLeftShiftSumWord], 6);
  EXPECT_EQ(coefs_.w[kEqRightShiftSumWord], 6);
  // Switching the band off stores the identity's shift of 0 and the sum is recomputed over the ten
  // bands: 2 + 0 + 2 = 4.
  Set(4, kActive, 0);
  EXPECT_EQ(coefs_.w[kEqLeftShiftSumWord], 4);
  ExpectShiftSumsHold();
}

TEST_F(EqualiserTest, OutOfRangeBandOrFieldChangesNothing) {
  const EqCoefs before = coefs_;
  // Without the range check, band -1 would start at interleaved word 52, inside band 8's
  // last-design words, and band 10 at word 173, just past the end.
  for (int k : {-1, 10, 1000}) Set(k, kGain, 6);
  for (int f : {-1, 5}) Set(0, f, 6);
  // Called directly because SetBandField returns early for a bad band, so its calls do not
  // exercise this function's own check.
  StoreBandWords(params_, coefs_, 10, {1, 2, 3, 4, 5, 6}, Channels::kBoth);
  EXPECT_EQ(std::memcmp(&coefs_, &before, sizeof coefs_), 0);
}

TEST_F(EqualiserTest, ShiftSumWrapsInsteadOfOverflowing) {
  // The Params block is shared memory: even absurd shift fields must give a defined sum.
  for (EqBand& band : params_.bands) band.left.shift = std::numeric_limits<int32_t>::max();
  StoreBandWords(params_, coefs_, 0, {1, 0, 0, 0, 0, 0}, Channels::kLeft);
  // Summed after the store, when band 0's shift is already 0. The other nine give 9 * (2^31 - 1),
  // which wraps modulo 2^32 to 2147483639.
  uint32_t expected = 0;
  for (const EqBand& band : params_.bands) expected += static_cast<uint32_t>(band.left.shift);
  EXPECT_EQ(coefs_.w[kEqLeftShiftSumWord], static_cast<int32_t>(expected));
}

TEST_F(EqualiserTest, HostileValuesKeepWordsDefinedAndSumsHeld) {
  const double kHostile[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             -0.0,
                             std::numeric_limits<double>::denorm_min(),
                             1e308,
                             -1e308,
                             0.0,
                             1.0,
                             3.0};
  for (bool discrete : {false, true}) {
    params_.discrete = discrete ? 1 : 0;
    for (int f = 0; f < kEqFieldCount; ++f) {
      for (double v : kHostile) {
        for (int k : {0, 9}) {
          Set(k, kActive, 1);
          // When f is kActive this replaces the 1 just stored, so inactive bands are covered too.
          // Settings carry over between iterations, so later values meet the limited results of
          // earlier ones. The right-channel call is ignored in the non-discrete pass.
          Set(k, f, v, false);
          Set(k, f, v, true);
        }
      }
    }
  }
  // The minimum int32 is what x86 conversion instructions return for NaN or out-of-range input, so
  // finding it would point to an unchecked conversion.
  for (int32_t word : coefs_.w) EXPECT_NE(word, std::numeric_limits<int32_t>::min());
  ExpectShiftSumsHold();
}

TEST(EqualiserSections, NonFiniteSectionsGiveSmallShifts) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // These rates go straight to the design functions. They make the tangent's argument infinite,
  // NaN, zero, negative or enormous, so a section may or may not be finite.
  for (double fs : {0.0, -48000.0, nan, inf, 1e-300}) {
    SCOPED_TRACE(fs);
    for (const BiquadSection& s :
         {DesignPeaking(1000, 6, 1, fs), DesignShelf(ShelfSide::kHigh, 1000, 6, 1, fs),
          DesignButterworth(ButterworthKind::kLowPass, 1000, fs)}) {
      const BiquadWords w = QuantiseBiquad(s);
      EXPECT_GE(w.shift, 0);
      // A finite double is below 2^1024, so the bound leaves room for halving even the largest
      // coefficient into range.
      EXPECT_LE(w.shift, 1100);
    }
  }
}

}  // namespace
}  // namespace orvasonic
