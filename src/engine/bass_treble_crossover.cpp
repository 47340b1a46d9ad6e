/*
 * Turns the user settings of the crossover, bass and treble sections into the Q31 words of their
 * coefficient records and keeps the readable values in the parameter records. A section's Init
 * function has to run first, because it stores the sample rate in p.fs, by which the frequency
 * setters divide. After that a setter rewrites just the words that depend on its value. The
 * crossover's merged splits change only in InitCrossover and MergeWidenerSplits, so a new bass
 * split reaches them at the next merge.
 */
#include "engine/bass_treble_crossover.h"

#include <cmath>
#include <cstring>

#include "engine/fixed_point.h"
#include "engine/parameter_metadata.h"
#include "engine/portable_math.h"
#include "engine/widener_centre.h"

namespace orvasonic {
namespace {

// Initial settings of the three sections.
constexpr double kInitialHighPassHz = 80.0;
constexpr double kInitialBassSplitHz = 80.0;
constexpr double kInitialMidSplitHz = 400.0;
constexpr double kInitialHighSplitHz = 4000.0;
constexpr double kInitialBassHz = 350.0;
constexpr double kInitialTrebleHz = 4500.0;
// 83.3 % as the single-precision value the parameter was first stored in.
constexpr double kInitialTrebleEffect = 83.30000305175781;
constexpr int32_t kSectionInitialised = 2;

// Bass effect: the percentage maps onto 127 steps; the first 31 raise the mix, the other 96 the
// intensity ramp from 0.25 to 1.
constexpr double kBassEffectSteps = 127.0;
constexpr double kBassMixSteps = 31.0;
constexpr double kBassRampSteps = 96.0;
constexpr double kBassRampFloor = 0.25;
constexpr double kBassRampSpan = 0.75;
constexpr double kBassSmoothingMs = 5.0;

// Treble effect: 100 % is a cut of 12 dB.
constexpr double kTrebleFullCutDb = 12.0;

constexpr ValueLimits kHighPassLimits = LimitsOf(param::kHighPassFrequency);
constexpr ValueLimits kBassFrequencyLimits = LimitsOf(param::kBassFrequency);
constexpr ValueLimits kBassEffectLimits = LimitsOf(param::kBassEffect);
// The bass enhancer's lower split never goes below the floor of the bass frequency.
constexpr double kLowerSplitFloorHz = kBassFrequencyLimits.lower.value;

constexpr int32_t kQ31Quarter = 536870912;         // 0.25
constexpr int32_t kQ31ThreeQuarters = 1610612736;  // 0.75
constexpr int32_t kQ31TwoToMinus8 = 8388608;       // 2^-8

void ZeroWords(int32_t* words, int count) {
  std::memset(words, 0, sizeof(int32_t) * static_cast<size_t>(count));
}

// The ranges must not overlap, as memcpy requires; copying words 8 ... 10 to 5 ... 7 within one
// record meets this.
void CopyTriple(int32_t* to, const int32_t* from) {
  std::memcpy(to, from, 3 * sizeof(int32_t));
}

// The effect is in steps, 0 ... 127, not in percent. At 12.7 steps (10 %) the mix is 12.7 / 31 =
// 0.41 and the ramp stays at 0.25; at 63.5 steps (50 %) the mix is 1 and the ramp 32.5 * 0.75 / 96
// + 0.25 = 0.504. Both branches give a ramp of 0.25 at step 31, so it does not jump there.
void StoreBassEffectWords(BassCoefs& c, double effect) {
  double mix = 1.0;
  double ramp = 0.0;
  if (effect < kBassMixSteps) {
    mix = effect / kBassMixSteps;
    ramp = kBassRampFloor;
  } else {
    ramp = (effect - kBassMixSteps) * kBassRampSpan / kBassRampSteps + kBassRampFloor;
  }
  c.w[bass_word::kMix] = ToQ31(mix);
  c.w[bass_word::kRamp] = ToQ31(ramp);
  // With an effect of 0 or more the ramp is at least 0.25, which keeps the division finite: the
  // exponent runs from -16 to -4.
  c.w[bass_word::kRampDecay] = ToQ31(math::Pow(2.0, -4.0 / ramp));
}

}  // namespace

void InitCrossover(CrossoverParams& p, CrossoverCoefs& c, int32_t* state, double fs) {
  ZeroWords(state, kCrossoverStateWords);
  // Must precede the setter calls below, which divide by p.fs.
  p.fs = fs;
  p.gain = 0.0;
  c.w[crossover_word::kGain] = GainWord(0.0);
  c.w[crossover_word::kHighPassEnable] = 0;
  SetHighPassFrequency(p, c, kInitialHighPassHz);
  SetBassSplit(p, c, kInitialBassSplitHz);
  p.midSplit = kInitialMidSplitHz;
  // These words hold until the first merge replaces them; a merge leaves p.midSplit as it is.
  StoreAllpassTriple(&c.w[crossover_word::kLowerMerged], kInitialMidSplitHz / fs);
  p.highSplit = kInitialHighSplitHz;
  StoreAllpassTriple(&c.w[crossover_word::kUpperMerged], kInitialHighSplitHz / fs);
}

void SetHighPassFrequency(CrossoverParams& p, CrossoverCoefs& c, double v) {
  const double f = kHighPassLimits.Apply(v, p.fs);
  p.highPassFreq = f;
  StoreAllpassTriple(&c.w[crossover_word::kHighPassSplit], f / p.fs);
}

void SetBassSplit(CrossoverParams& p, CrossoverCoefs& c, double v) {
  p.bassSplit = v;
  StoreAllpassTriple(&c.w[crossover_word::kBassSplit], v / p.fs);
}

void MergeWidenerSplits(CrossoverCoefs& c, const WidenerCoefs& w) {
  // The first-order coefficient rises with frequency, so comparing the two words picks the higher
  // split; on a tie the widener's words stay.
  const int32_t* widenerLow = &w.w[widener_word::kLowCorner];
  const int32_t* bassSplit = &c.w[crossover_word::kBassSplit];
  // The triple is copied whole, so its three words always belong to the same frequency.
  CopyTriple(&c.w[crossover_word::kLowerMerged],
             widenerLow[0] < bassSplit[0] ? bassSplit : widenerLow);
  CopyTriple(&c.w[crossover_word::kUpperMerged], &w.w[widener_word::kHighCornerSplit]);
}

void InitBass(BassParams& p, BassCoefs& c, int32_t* state, double fs) {
  p.state = kSectionInitialised;
  p.fs = fs;
  p.originalBass = 0;
  c.w[bass_word::kEnable] = 0;
  c.w[bass_word::kOriginalBass] = 0;
  c.w[bass_word::kThreeQuarters] = kQ31ThreeQuarters;
  c.w[bass_word::kFloor] = kQ31TwoToMinus8;
  c.w[bass_word::kQuarter] = kQ31Quarter;
  c.w[bass_word::kMinusQuarter] = -kQ31Quarter;
  // At 48 kHz the exponent is -1000 / 240000, which gives 0.00416, or word 8929233.
  c.w[bass_word::kSmoothing] = ToQ31(1.0 - math::Exp(-1000.0 / (fs * kBassSmoothingMs)));
  SetBassFrequency(p, c, kInitialBassHz);
  // Already in steps: 127 stands for 100 %, so the conversion in SetBassEffect is not needed.
  p.effect = kBassEffectSteps;
  StoreBassEffectWords(c, p.effect);
  ZeroWords(state, kBassStateWords);
}

void SetBassEffect(BassParams& p, BassCoefs& c, double v) {
  const double percent = kBassEffectLimits.Apply(v, p.fs);
  p.effect = percent * kBassEffectSteps / 100.0;
  StoreBassEffectWords(c, p.effect);
}

void SetBassFrequency(BassParams& p, BassCoefs& c, double v) {
  const double f = kBassFrequencyLimits.Apply(v, p.fs);
  p.freq = f;
  const double u = f / p.fs;
  StoreAllpassTriple(&c.w[bass_word::kSplit], u);
  // Two octaves below the split, compared with the floor in units of the sample rate: 350 Hz gives
  // 87.5 Hz, while 30 Hz would give 7.5 Hz and is raised to 20 Hz.
  double lower = u * 0.25;
  const double floor = kLowerSplitFloorHz / p.fs;
  if (lower < floor) lower = floor;
  StoreAllpassTriple(&c.w[bass_word::kLowerSplit], lower);
}

void SetOriginalBass(BassParams& p, BassCoefs& c, double v) {
  p.originalBass = TruncateToInt32(v);
  // Tests the truncated integer, so 0.9 counts as off and -1.5 as on.
  c.w[bass_word::kOriginalBass] = p.originalBass != 0 ? ToQ31(1.0) : 0;
}

void InitTreble(TrebleParams& p, TrebleCoefs& c, int32_t* state, double fs) {
  p.state = kSectionInitialised;
  p.fs = fs;
  c.w[treble_word::kEnable] = 0;
  ZeroWords(state, kTrebleStateWords);
  SetTrebleFrequency(p, c, kInitialTrebleHz);
  SetTrebleEffect(p, c, kInitialTrebleEffect);
  c.w[treble_word::kAttack] = TimeConstantWord(fs, 0.5);
  c.w[treble_word::kRelease] = TimeConstantWord(fs, 10.0);
  c.w[treble_word::kQuarter] = kQ31Quarter;
  c.w[treble_word::kZero] = 0;
  c.w[treble_word::kSlowRelease] = TimeConstantWord(fs, 240.0);
  c.w[treble_word::kThreshold] = ToQ31(1e-5);
  c.w[treble_word::kUnity] = kQ31Max;
}

void SetTrebleEffect(TrebleParams& p, TrebleCoefs& c, double v) {
  p.effect = v;
  // The percentage becomes decibels, then a linear gain: 100 gives -12 dB or 0.251. A negative v
  // asks for a gain above 1, which ToQ31 holds at full scale.
  c.w[treble_word::kEffectGain] = ToQ31(math::Pow(10.0, ((v / -100.0) * kTrebleFullCutDb) / 20.0));
}

void SetTrebleFrequency(const TrebleParams& p, TrebleCoefs& c, double v) {
  c.w[treble_word::kSplit] = FirstOrderAllpass(v / p.fs).word;
}

}  // namespace orvasonic
