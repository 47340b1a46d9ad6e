/*
 * Turns the volume, leveller, gate, balance and trim parameters, mostly decibels, into the
 * coefficient words in LevelCoefs. InitLevel must run first: it sets the defaults, the fixed words
 * and the starting state. After that, a setter for volume or leveller stores its value in
 * LevelParams and reruns the Update functions that depend on it, while balance and trim write
 * their words directly. The two enable flags live in the coefficient words themselves and are read
 * back from there. UpdateLevellerWords leaves an offset in LevelParams that UpdateGainWords uses,
 * so it has to run before it.
 */
#include "engine/level.h"

#include <cmath>
#include <cstring>

#include "engine/fixed_point.h"
#include "engine/parameter_metadata.h"
#include "engine/portable_math.h"

namespace orvasonic {
namespace {

// The gate is never below the floor of its parameter.
constexpr double kGateFloorDb = LimitsOf(param::kVolumeGate).lower.value;
constexpr double kLevellerGainLimit = 1000.0;  // the leveller gain a is halved down to this
constexpr double kLevellerIdleGain =
    240.0;                               // V2 = ToQ31(240 / R) while volume and leveller are off
constexpr double kTargetOffsetDb = 6.0;  // the leveller target is stored 6 dB below the value
constexpr double kOutputTrimCeilingDb = LimitsOf(param::kOutputTrim).upper.value;
// Balance runs from -100 to 100: at either end one channel is silent.
constexpr ValueLimits kBalanceLimits = LimitsOf(param::kBalance);
// Shifting by this and dividing by it maps the balance onto 0 to 2, with 1 in the centre.
constexpr double kBalanceFullScale = kBalanceLimits.upper.value;

// Initial parameter values.
constexpr double kInitialDynamicDb = -80.0;
// The stored form of a requested target of 0, with kTargetOffsetDb already taken off.
constexpr double kInitialTargetDb = -6.0;
constexpr int32_t kInitialCurve = 1;

// Constant words.
constexpr int32_t kPeakMantissa = 8388607;  // 2^23 - 1, shifted right by the headroom's 6 dB steps
// Serves both as a word of its own and as the base of the headroom bit count.
constexpr int32_t kEight = 8;
constexpr int32_t kBufferEntries = 64;
constexpr int32_t kBufferMask = 63;
constexpr int32_t kLongWindowEntries = 37;
constexpr int32_t kShortWindowEntries = 27;

// The state area's non-zero starting words.
constexpr int kStateUnityWords[] = {1, 3, 16, 346, 348};
constexpr int kStateBufferFirst = 149;  // a 64-entry buffer at full scale
constexpr int kStateTrimWord = 350;

// Returns an unsaturated double, unlike GainWord, so factors above 1 survive until they are
// divided by the reference or multiplied down.
double Db(double dB) {
  return math::Pow(10.0, dB / 20.0);
}

// The -0.2 dB output trim as initialisation writes it, ToQ31(10^-0.01).
int32_t InitialTrimWord() {
  return ToQ31(math::Pow(10.0, -0.01));
}

bool VolumeOn(const LevelCoefs& c) {
  return c.w[kLevelVolumeEnableWord] != 0;
}
bool LevellerOn(const LevelCoefs& c) {
  return c.w[kLevelLevellerEnableWord] != 0;
}

// The five words of each weighting section, as ToQ31 of these constants.
struct WeightingCurve {
  double section1[kLevelWeightingWords];  // a quarter of b0, b1, b2, -a1, -a2
  double section2[kLevelWeightingWords];  // a half of them
};
// The row index is the curve number given to SetWeightingCurve. Row 0 passes the signal unchanged,
// as 0.25 and 0.5 stand for b0 = 1 in the two scalings. Section 1 needs the quarter because b1 in
// the last row is about -2.69, and even half of that would saturate in Q31.
constexpr WeightingCurve kWeightingCurves[] = {
    {{0.25, 0, 0, 0, 0}, {0.5, 0, 0, 0, 0}},
    {{0.2465062, -0.48918316, 0.242691815, 0.48913151, -0.239249645},
     {0.3109096, -0.18652378, 0.027975271, 0.44798353, -0.10034462}},
    // The two-stage K-weighting of ITU-R BS.1770 at 48 kHz.
    {{0.383781225, -0.67292405, 0.299598215, 0.42266482, -0.18312019},
     {0.5, -1.0, 0.5, 0.99502373, -0.49503613}},
};
constexpr int32_t kWeightingCurveCount = sizeof kWeightingCurves / sizeof kWeightingCurves[0];

// Saturates a wide integer into the word range (never -2^31).
int32_t SaturateWord(int64_t v) {
  if (v > kQ31Max) return kQ31Max;
  if (v < kQ31Min) return kQ31Min;
  return static_cast<int32_t>(v);
}

void WriteConstantWords(LevelCoefs& c, double fs, double h) {
  // The peak word and the headroom bit count follow from H; H is 18 from engine initialisation,
  // the limits only keep the shift defined for any value.
  int64_t bits = TruncateToInt32(h / 6.0);
  // With H = 18 there are 3 bits and the peak word is 8388607 >> 3 = 1048575. A shift below 0 or
  // above 31 would be undefined for a 32-bit value.
  if (bits < 0) bits = 0;
  if (bits > 31) bits = 31;
  c.w[kLevelPeakWord] = kPeakMantissa >> bits;
  c.w[kLevelEightWord] = kEight;
  // With H = 18 the quotient is -3 and the word is 8 + 3 = 11. The subtraction is 64-bit because
  // an extreme H truncates to a value near -2^31, which would overflow 32 bits.
  c.w[kLevelHeadroomBitsWord] = SaturateWord(int64_t{kEight} - TruncateToInt32(h / -6.0));
  c.w[kLevelTc50Word] = TimeConstantWord(fs, 50);
  c.w[kLevelTc1807Word] = TimeConstantWord(fs, 1807);
  const double kTimeConstants[] = {120, 76, 875, 12, 2580};
  for (int i = 0; i < 5; ++i) c.w[kLevelTc120Word + i] = TimeConstantWord(fs, kTimeConstants[i]);
  c.w[kLevelWeighting1Word + kLevelWeightingWords] = 0;  // word 27, reserved
  c.w[kLevelWeighting2Word + kLevelWeightingWords] = 0;  // word 33, reserved
  // Words 34 ... 47: three buffer descriptors, the 37-entry window, a descriptor, the 27-entry
  // window, a descriptor.
  const int32_t kBuffers[] = {
      kBufferEntries, kBufferMask, kBufferEntries,      kBufferMask,
      kBufferEntries, kBufferMask, kLongWindowEntries,  ToQ31(1.0 / kLongWindowEntries),
      kBufferEntries, kBufferMask, kShortWindowEntries, ToQ31(1.0 / kShortWindowEntries),
      kBufferEntries, kBufferMask};
  for (int i = 0; i < 14; ++i) c.w[kLevelBufferWord + i] = kBuffers[i];
  c.w[kLevelBalanceTc1] = TimeConstantWord(fs, 7);
  c.w[kLevelBalanceTc2] = TimeConstantWord(fs, 7);
  c.w[kLevelTc100Word] = TimeConstantWord(fs, 100);
  c.w[kLevelOutputTrimWord] = InitialTrimWord();
  // Full scale on both channels is what SetBalance writes for a centred balance of 0.
  c.w[kLevelBalanceWord1] = kQ31Max;
  c.w[kLevelBalanceWord2] = kQ31Max;
}

// The state must have room for kLevelStateWords words. Clearing comes first, since it would wipe
// the full-scale entries. The trim word starts equal to the coefficient written by
// WriteConstantWords.
void WriteInitialState(int32_t* state) {
  std::memset(state, 0, sizeof(int32_t) * kLevelStateWords);
  for (int i : kStateUnityWords) state[i] = kQ31Max;
  for (int i = 0; i < kBufferEntries; ++i) state[kStateBufferFirst + i] = kQ31Max;
  state[kStateTrimWord] = InitialTrimWord();
}

// All four updates read at least one enable flag, so a flag change reruns them all. The leveller
// goes before the gain words, which read the offset it stores.
void UpdateAll(LevelParams& p, LevelCoefs& c) {
  UpdateGateWord(p, c);
  UpdateLevellerWords(p, c);
  UpdateGainWords(p, c);
  UpdateLowLevelWords(p, c);
}

}  // namespace

// Halves a until it is at most 1000 and returns the count with it, so a * 2^n restores the gain.
// For example, 3000 becomes 750 with n = 2. The bound on n ends the loop for an infinite a, which
// halving never reduces, and NaN fails the comparison and comes back with n = 0.
HalvedGain HalveLevellerGain(double a) {
  int32_t n = 0;
  while (a > kLevellerGainLimit && n < kMaxLevellerHalvings) {
    a *= 0.5;
    ++n;
  }
  return {a, n};
}

// The exponent is the floor minus the gate, so it is never positive. A gate at or below the floor
// gives full scale, and one 20 dB above it gives a factor of 0.1, or word 214748365. Full scale
// also applies while volume is off.
void UpdateGateWord(const LevelParams& p, LevelCoefs& c) {
  const double gt = p.gate < kGateFloorDb ? kGateFloorDb : p.gate;
  const double x = VolumeOn(c) ? kGateFloorDb - gt : 0.0;
  c.w[kLevelGateWord] = ToQ31(Db(x));
}

void UpdateLevellerWords(LevelParams& p, LevelCoefs& c) {
  int32_t v1 = ToQ31(1.0);
  int32_t v2 = ToQ31(kLevellerIdleGain / p.reference);
  if (VolumeOn(c) || LevellerOn(c)) {
    // The lower of target and range sets the level. With target -6, range 0, headroom 18 and gain
    // 10, lower is -6, z is -10 and f is -10. y is then raised to -6, the offset becomes -6, and
    // the gain passed on is Db(0 + 6 + 18), about 15.8.
    const double lower = p.target > p.range ? p.range : p.target;
    const double b = Db(lower - p.headroom);
    const double z = -p.gain > 0.0 ? 0.0 : -p.gain;
    const double f = z + (lower - p.target);
    const double y = f > lower ? f : lower;
    const double offset = y < 0.0 ? y : 0.0;
    // Never positive. Both fields keep their last values while volume and leveller are off, but
    // UpdateGainWords reads them only when both are on.
    p.offset = offset;
    p.negOffset = -offset;
    const double gn = p.gain > 0.0 ? 0.0 : p.gain;
    const HalvedGain a = HalveLevellerGain(Db(gn - offset + p.headroom));
    c.w[kLevelHalvingCountWord] = a.n;
    v1 = ToQ31(b);
    v2 = ToQ31(a.a / p.reference);
  }
  c.w[kLevelLevellerWord1] = v1;
  c.w[kLevelLevellerWord2] = v2;
}

void UpdateGainWords(const LevelParams& p, LevelCoefs& c) {
  const bool volume = VolumeOn(c);
  const double g0 = volume ? p.gain : 0.0;
  const bool soft = volume && p.softKnee != 0;
  double down = -g0 > 0.0 ? 0.0 : -g0;
  double up = g0;
  // With both on, the leveller's offset replaces the plain gain, so up and down cancel before the
  // headroom is applied.
  if (volume && LevellerOn(c)) {
    down = p.offset;
    up = p.negOffset;
  }
  down -= p.headroom;
  up += p.headroom;
  const double g = Db(down);
  // The headroom cancels in this sum. With the leveller off, what remains is the gain when
  // negative, otherwise 0 dB: a gain of -10 gives about 0.316, and +10 gives 1.
  const double h = Db(up + down);
  // Reciprocal of the sum of two linear gains: 0 dB each gives 1 / 2. Two gains of -20 dB would
  // give 5, which is limited to 1.
  double t = 1.0 / (Db(p.lowLevelGain) + Db(g0));
  if (!(t > 0.0)) t = 0.0;  // NaN included
  if (t > 1.0) t = 1.0;
  const double floor = h / p.reference;
  c.w[kLevelGainWord1] = ToQ31(floor);
  // The soft knee moves g from word 2 to word 3 and zeroes the other, so the two are never both in
  // use. Only the hard form keeps g from dropping below the floor.
  c.w[kLevelGainWord2] = soft ? 0 : ToQ31(g > floor ? g : floor);
  c.w[kLevelGainWord3] = soft ? ToQ31(g) : 0;
  c.w[kLevelGainWord4] = ToQ31(t);
}

void UpdateLowLevelWords(const LevelParams& p, LevelCoefs& c) {
  double a = 1.0;
  double b = 0.0;
  if (VolumeOn(c) && p.lowLevelGain != 0.0) {
    const double x = p.lowLevelGain + p.headroom;
    // With a low-level gain of 6, headroom 18 and dynamic -80, x is 24 and a is Db(-104), a word
    // of about 13550. In b the x cancels, which leaves Db(dynamic) / R. If volume is off or the
    // low-level gain is 0, the words stay at 0 and full scale.
    a = Db(p.dynamic - x);
    b = Db(x) / p.reference * a;
  }
  c.w[kLevelLowLevelWord1] = ToQ31(b);
  c.w[kLevelLowLevelWord2] = ToQ31(a);
}

// Valid numbers are 0 to 2. Any other is still remembered in p.curve, but the words of the
// previous curve stay in place.
void SetWeightingCurve(LevelParams& p, LevelCoefs& c, int32_t n) {
  p.curve = n;
  if (n < 0 || n >= kWeightingCurveCount) return;
  const WeightingCurve& curve = kWeightingCurves[n];
  for (int i = 0; i < kLevelWeightingWords; ++i) {
    c.w[kLevelWeighting1Word + i] = ToQ31(curve.section1[i]);
    c.w[kLevelWeighting2Word + i] = ToQ31(curve.section2[i]);
  }
}

void SetBalance(LevelCoefs& c, double v) {
  v = kBalanceLimits.Apply(v, 0.0);
  // Saturation in ToQ31 means only one side is ever reduced. For v = 50, a is 1.5, so word 1 is
  // 0.5 and word 2 stays at full scale; at -100, word 2 is 0.
  const double a = (v + kBalanceFullScale) / kBalanceFullScale;
  c.w[kLevelBalanceWord1] = ToQ31(2.0 - a);
  c.w[kLevelBalanceWord2] = ToQ31(a);
}

// NaN fails the comparison and so selects the ceiling.
void SetOutputTrim(LevelCoefs& c, double v) {
  c.w[kLevelOutputTrimWord] = GainWord(v < kOutputTrimCeilingDb ? v : kOutputTrimCeilingDb);
}

void InitLevel(LevelParams& p, LevelCoefs& c, int32_t* state, double fs, double h) {
  p.state = 2;
  p.fs = fs;
  p.headroom = h;
  c.w[kLevelVolumeEnableWord] = 0;
  p.gain = 0.0;
  p.softKnee = 0;
  p.lowLevelGain = 0.0;
  p.range = 0.0;
  p.dynamic = kInitialDynamicDb;
  p.gate = kGateFloorDb;
  p.target = kInitialTargetDb;
  p.reference = kLevelReference;
  c.w[kLevelHalvingCountWord] = 0;
  WriteConstantWords(c, fs, h);
  WriteInitialState(state);
  // Must precede UpdateAll: with the leveller on, UpdateLevellerWords fills in the offset fields,
  // which are not set above.
  c.w[kLevelLevellerEnableWord] = 1;
  UpdateAll(p, c);
  SetWeightingCurve(p, c, kInitialCurve);
}

void SetVolumeGain(LevelParams& p, LevelCoefs& c, double v) {
  p.gain = v;
  UpdateLevellerWords(p, c);
  UpdateGainWords(p, c);
}

// The sign is ignored, so 80 and -80 both store -80.
void SetVolumeDynamic(LevelParams& p, LevelCoefs& c, double v) {
  p.dynamic = -std::fabs(v);
  UpdateLowLevelWords(p, c);
}

// The gain words depend on this too, through the reciprocal in word 4.
void SetLowLevelGain(LevelParams& p, LevelCoefs& c, double v) {
  p.lowLevelGain = v;
  UpdateLowLevelWords(p, c);
  UpdateGainWords(p, c);
}

void SetGate(LevelParams& p, LevelCoefs& c, double v) {
  p.gate = v;
  UpdateGateWord(p, c);
}

// Stores the inverse: 0 selects the soft knee, and anything else, NaN included, the hard one.
void SetHardKnee(LevelParams& p, LevelCoefs& c, double v) {
  p.softKnee = OffFlag(v);
  UpdateGainWords(p, c);
}

// The value is truncated, so 0.9 and NaN switch volume off while 3 is stored as 3 and counts as
// on. The flag must be written before the updates read it.
void SetVolumeActive(LevelParams& p, LevelCoefs& c, double v) {
  c.w[kLevelVolumeEnableWord] = TruncateToInt32(v);
  UpdateAll(p, c);
}

void SetLevellerActive(LevelParams& p, LevelCoefs& c, double v) {
  c.w[kLevelLevellerEnableWord] = TruncateToInt32(v);
  UpdateAll(p, c);
}

void SetLevellerTarget(LevelParams& p, LevelCoefs& c, double v) {
  p.target = v - kTargetOffsetDb;
  UpdateLevellerWords(p, c);
  UpdateGainWords(p, c);
}

// The range takes effect only below the target. With target -6 and gain 0, a range of -20 makes
// lower -20 and the offset -14.
void SetLevellerRange(LevelParams& p, LevelCoefs& c, double v) {
  p.range = v;
  UpdateLevellerWords(p, c);
  UpdateGainWords(p, c);
}

}  // namespace orvasonic
