#include "engine/widener_centre.h"

#include <cmath>
#include <cstring>

#include "engine/portable_math.h"

namespace orvasonic {
namespace {

// Initial widener settings.
constexpr double kInitialEffect = 0.67;
constexpr double kInitialSpan = 1.0;
constexpr double kInitialLowFreq = 0.0;
constexpr double kInitialCentrePercent = 50.0;

// Listener geometry: the ear spacing (m) that the path difference between the speakers scales, and
// the speed of sound (m/s).
constexpr double kEarSpacingMetres = 0.18;
constexpr double kSpeedOfSound = 343.0;

// Span selects the speaker angle (degrees): exactly 0 and exactly 2 are the narrow and the wide
// setting, every other value the middle one.
// The designs use only the sine of half the angle, sin(angle pi / 360): constants, each the
// correctly rounded sine of that double angle (as math::Sin gives it) for 10, 15 and 20 degrees.
constexpr double kNarrowHalfAngleSine = 0x1.64fd6b8c280fcp-4;
constexpr double kMiddleHalfAngleSine = 0x1.0b5150f6da2ccp-3;
constexpr double kWideHalfAngleSine = 0x1.63a1a7e0b7383p-3;

constexpr double kCornerBandwidth = 1.5;  // all-pass divisor of the high corner
constexpr double kMinHighCornerHz = 1000.0;
constexpr double kMaxHighCornerHz = 15000.0;
constexpr double kMaxHighCornerOfFs = 0.415;  // keeps the corner clear of fs / 2
constexpr double kLowCornerBase = 9.5;        // exponent base before the lowFreq offset
constexpr double kMinLowCornerHz = 100.0;
constexpr double kMaxLowCornerHz = 1000.0;

constexpr double kShelf1CornerHz = 230.0;
constexpr double kShelf1Bandwidth = 1.0;
constexpr double kShelf2Bandwidth = 10.0;
constexpr double kShelf1Depth = -18.0;  // dB per unit of h
constexpr double kShelf2Depth = -36.0;  // dB per unit of h
constexpr double kShelfMinCut = 0.05;   // dB: shallower cuts are left out
constexpr double kMaxShelfRatio = 0.49999999;
constexpr double kMaxShelfHalfAngle = 1.5;

double LimitToRange(double v, double lo, double hi) {
  if (!(v > lo)) return lo;
  if (!(v < hi)) return hi;
  return v;
}

void ZeroWords(int32_t* words, int count) {
  std::memset(words, 0, sizeof(int32_t) * static_cast<size_t>(count));
}

// A delay in samples as a word; the designs keep it small, this only guards the conversion.
int32_t SampleCountWord(double samples) {
  return TruncateToInt32(samples);
}

}  // namespace

double WarpFrequency(double a, double b, double fs) {
  const double k = CornerWarpTangent(b);
  const double h = (1.0 - k) / (k + 1.0);
  const double w = a * kTwoPi / fs;
  const double cw = math::Cos(w);
  const double v = LimitToRange((2.0 * h * cw + 1.0 - h) / ((h - 1.0) * cw - 2.0 * h), -1.0, 1.0);
  return std::fabs((kPi - math::Acos(v)) * fs / kTwoPi);
}

BiquadSection DesignWidenerShelf(double a, double b, double c, double fs) {
  double x = a / fs;
  if (x > kMaxShelfRatio) x = kMaxShelfRatio;
  const double w = x * kTwoPi;
  double q = w / b * 0.5;
  if (q > kMaxShelfHalfAngle) q = kMaxShelfHalfAngle;
  const double k = math::Tan(q);
  const double r = (1.0 - k) / (k + 1.0);
  const double cw = math::Cos(w);
  if (c == 0.0) return kIdentitySection;
  const double g = math::Pow(10.0, c / 20.0);
  const double T = (10.0 * g - 1.0) / ((g + 1.0) * 9.0);
  const double U = 1.0 - T;
  const double v = (r + 1.0) * -cw;
  const double W = U * (5.5 - 4.5 * r) + T;
  BiquadSection s{};
  s.b0 = (T * (5.5 - 4.5 * r) + U) / W;
  s.b1 = (U * v + T * v) / W;
  s.b2 = (U * r + T * (5.5 * r - 4.5)) / W;
  s.a1 = s.b1;
  s.a2 = (U * (5.5 * r - 4.5) + T * r) / W;
  return s;
}

void DesignWidenerCorners(WidenerParams& p, WidenerCoefs& c, double t, double b) {
  const double fs = p.fs;
  double high =
      LimitToRange(WarpFrequency(t, kCornerBandwidth, fs), kMinHighCornerHz, kMaxHighCornerHz);
  if (!(kMaxHighCornerOfFs * fs > high)) high = kMaxHighCornerOfFs * fs;
  p.highCorner = high;
  const SplitAndCornerAllpass design = SplitAndCorner(high / fs, kCornerBandwidth);
  c.w[widener_word::kHighCornerSplit] = design.split.word;
  c.w[widener_word::kHighCornerA1] = design.corner.halfA1Word;
  c.w[widener_word::kHighCornerA2] = design.corner.halfA2Word;

  double g = (b - 4.0 + 3.0) / 6.0;
  if (!(g > 0.0)) g = 0.0;
  const double low = LimitToRange(math::Pow(0.5, g) * (t / 6.0), kMinLowCornerHz, kMaxLowCornerHz);
  p.lowCorner = low;
  StoreAllpassTriple(&c.w[widener_word::kLowCorner], low / fs);
}

void LevelDetectorWords(int32_t* words, double fs) {
  words[0] = TimeConstantWord(fs, 0.6);
  words[1] = TimeConstantWord(fs, 10.0);
  words[2] = ToQ31(0.5 * math::Pow(10.0, -1.5));
  words[3] = 0;
  words[4] = TimeConstantWord(fs, 200.0);
}

double SpanHalfAngleSine(double span) {
  if (span == 0.0) return kNarrowHalfAngleSine;
  if (span == 2.0) return kWideHalfAngleSine;
  return kMiddleHalfAngleSine;
}

namespace {

// What span selects at fs: the path difference between the speakers and the delays it makes.
struct WidenerPaths {
  double d;  // path difference, metres
  double r;  // path delay, samples, at least 1
  double o;  // delay, samples, above r
};

WidenerPaths PathsOf(const WidenerParams& p) {
  const double d = SpanHalfAngleSine(p.span) * kEarSpacingMetres;
  const double path = std::floor(d / kSpeedOfSound * 1000.0 * p.fs * 0.001 + 0.5);
  const double r = path > 1.0 ? path : 1.0;
  const double o = 2.0 * path > r + 1.0 ? 2.0 * path : r + 1.0;
  return {d, r, o};
}

// Words 1 ... 6 and both corners: from fs, span (through o) and lowFreq.
void DesignCorners(WidenerParams& p, WidenerCoefs& c, const WidenerPaths& paths) {
  const double t = 0.5 / (paths.o * 0.5 / p.fs);
  const double sum = kLowCornerBase + p.lowFreq;
  const double b = sum > 0.0 ? sum : kLowCornerBase;
  DesignWidenerCorners(p, c, t, b);
}

// Words 7 ... 19, 24 and 25: from effect, span (through d and r) and fs.
void DesignDepth(const WidenerParams& p, WidenerCoefs& c, const WidenerPaths& paths) {
  const double fs = p.fs;
  double f = 1.5 * p.effect;
  if (f > 1.0) f = 1.0;
  const double h0 = 2.0 * f / (paths.d + 2.0);
  const double h = h0 * h0;
  const double cut1 = kShelf1Depth * h;
  const BiquadSection shelf1 = (cut1 > kShelfMinCut || cut1 < -kShelfMinCut)
                                   ? DesignWidenerShelf(kShelf1CornerHz, kShelf1Bandwidth, cut1, fs)
                                   : kIdentitySection;
  const double cut2 = kShelf2Depth * h;
  const BiquadSection shelf2 = (paths.r > 2.0 && cut2 < -kShelfMinCut)
                                   ? DesignWidenerShelf(fs / paths.r, kShelf2Bandwidth, cut2, fs)
                                   : kIdentitySection;
  StoreBiquadWords(&c.w[widener_word::kShelf1], QuantiseBiquad(shelf1));
  StoreBiquadWords(&c.w[widener_word::kShelf2], QuantiseBiquad(shelf2));

  c.w[widener_word::kEffect] = ToQ31(p.effect);
  c.w[widener_word::kCrossGainSquared] = ToQ31(h);
  c.w[widener_word::kNegCrossGain] = ToQ31(-h0);
}

}  // namespace

void DesignWidener(WidenerParams& p, WidenerCoefs& c) {
  const WidenerPaths paths = PathsOf(p);
  DesignCorners(p, c, paths);
  DesignDepth(p, c, paths);
  c.w[widener_word::kDelay] = SampleCountWord(paths.o);
  c.w[widener_word::kNegPathDelay] = SampleCountWord(-paths.r);
}

void RedesignWidenerEffect(const WidenerParams& p, WidenerCoefs& c) {
  DesignDepth(p, c, PathsOf(p));
}

void RedesignWidenerLowFrequency(WidenerParams& p, WidenerCoefs& c) {
  DesignCorners(p, c, PathsOf(p));
}

void InitWidener(WidenerParams& p, WidenerCoefs& c, int32_t* state, double fs) {
  p.fs = fs;
  p.lowFreq = kInitialLowFreq;
  p.effect = kInitialEffect;
  p.span = kInitialSpan;
  c.w[widener_word::kEnable] = 0;
  c.w[widener_word::kDelayLength] = kWidenerDelayLength;
  c.w[widener_word::kDelayMask] = kWidenerDelayMask;
  DesignWidener(p, c);
  ZeroWords(state, kWidenerStateWords);
  LevelDetectorWords(&c.w[widener_word::kLevelDetector], fs);
}

void InitCentre(CentreParams& p, CentreCoefs& c, int32_t* state, double fs) {
  ZeroWords(state, kCentreStateWords);
  c.w[centre_word::kBypass] = 1;
  SetCentreGain(p, c, kInitialCentrePercent);
  SetSideGain(p, c, kInitialCentrePercent);
  LevelDetectorWords(&c.w[centre_word::kLevelDetector], fs);
}

void SetCentreActive(CentreCoefs& c, double v) {
  c.w[centre_word::kBypass] = OffFlag(v);
}

void SetCentreGain(CentreParams& p, CentreCoefs& c, double v) {
  p.centreGain = v;
  c.w[centre_word::kCentreGain] = ToQ31(v * 0.01);
}

void SetSideGain(CentreParams& p, CentreCoefs& c, double v) {
  p.sideGain = v;
  c.w[centre_word::kSideGain] = ToQ31(v * 0.01);
}

}  // namespace orvasonic
