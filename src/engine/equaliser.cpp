#include "engine/equaliser.h"

#include <cmath>
#include <cstring>

#include "engine/parameter_metadata.h"
#include "engine/portable_math.h"

namespace orvasonic {
namespace {

// The single-precision value of 1/sqrt(2); the documented Butterworth words depend on it.
constexpr double kButterworthR = 0.7071067690849304;

bool IsValidBand(int k) {
  return k >= 0 && k < kEqBandCount;
}

constexpr ValueLimits kFrequencyLimits = BandFieldLimits(static_cast<int>(BandField::kFreq));
constexpr ValueLimits kGainLimits = BandFieldLimits(static_cast<int>(BandField::kGain));
constexpr ValueLimits kQLimits = BandFieldLimits(static_cast<int>(BandField::kQ));

// The top limit wins over the bottom one when fs is so low that they cross.
double LimitFrequency(double value, double fs) {
  // fmax turns NaN into the lower limit, like the gain and Q limits.
  const double v = std::fmax(kFrequencyLimits.lower.Resolve(fs), value);
  const double top = kFrequencyLimits.upper.Resolve(fs);
  return top > v ? v : top;
}

void StoreField(EqBandSettings& s, BandField field, double value, double fs) {
  switch (field) {
    case BandField::kType:
      s.type = TruncateToInt32(value);
      break;
    case BandField::kFreq:
      s.freq = LimitFrequency(value, fs);
      break;
    case BandField::kGain:
      s.gain = kGainLimits.Apply(value, fs);
      break;
    case BandField::kQ:
      s.q = kQLimits.Apply(value, fs);
      break;
    case BandField::kActive:
      s.active = TruncateToInt32(value);
      break;
  }
}

// The sum wraps like the DSP's 32-bit addition instead of overflowing; shifts written by this unit
// are small, but the Params block is shared memory and may hold anything.
int32_t SumShifts(const EqParams& params, bool right) {
  uint32_t sum = 0;
  for (const EqBand& band : params.bands) {
    const EqBandSettings& s = right ? band.right : band.left;
    sum += static_cast<uint32_t>(s.shift);
  }
  return static_cast<int32_t>(sum);
}

void DesignAndStore(EqParams& params, EqCoefs& coefs, int k, const EqBandSettings& from,
                    Channels channels) {
  const BiquadWords words = QuantiseBiquad(DesignBand(from, params.fs));
  StoreBandWords(params, coefs, k, words, channels);
}

}  // namespace

BiquadSection DesignPeaking(double f0, double g, double q, double fs) {
  if (g == 0.0) return kIdentitySection;
  const double K = math::Tan(f0 * kPi / fs);
  const double A = std::sqrt(math::Pow(10.0, g / 20.0));
  const double P = K * K * q;
  const double N = K / A + P + q;
  const double b1 = 2.0 * (P - q) / N;
  return {(A * K + P + q) / N, b1, (P - A * K + q) / N, b1, (P - K / A + q) / N};
}

BiquadSection DesignShelf(ShelfSide side, double f0, double g, double q, double fs) {
  const double V = math::Pow(10.0, g / 20.0);
  const double K = math::Tan(f0 * kPi / fs);
  const double s = std::sqrt(V);
  const double r = math::Pow(V, 0.25);
  const double P = K * K * q;
  const bool low = side == ShelfSide::kLow;
  const double m = low ? P * s : P;
  const double d = low ? P / s : P;
  const double c = low ? q : s * q;
  const double l = low ? q : q / s;
  const double N = K / r + d + l;
  return {(r * K + m + c) / N, 2.0 * (m - c) / N, (m - r * K + c) / N, 2.0 * (d - l) / N,
          (d - K / r + l) / N};
}

BiquadSection DesignButterworth(ButterworthKind kind, double f0, double fs) {
  const double K = math::Tan(kPi * f0 / fs);
  const double r = kButterworthR;
  const bool lowPass = kind == ButterworthKind::kLowPass;
  const double e = lowPass ? K * K * r : 0.0;
  const double h = lowPass ? 0.0 : r;
  const double N = K * K * r + K + r;
  return {(e + h) / N, 2.0 * (e - h) / N, (e + h) / N, 2.0 * (K * K * r - r) / N,
          (K * K * r - K + r) / N};
}

BiquadSection DesignBand(const EqBandSettings& settings, double fs) {
  if (settings.active == 0) return kIdentitySection;
  // The settings lie in memory other processes map: the type is read once, so that a value
  // changed meanwhile cannot pass the switch's range check and then index its jump table.
  const auto type = static_cast<BandType>(*static_cast<const volatile int32_t*>(&settings.type));
  switch (type) {
    case BandType::kPeaking:
      return DesignPeaking(settings.freq, settings.gain, settings.q, fs);
    case BandType::kLowShelf:
      return DesignShelf(ShelfSide::kLow, settings.freq, settings.gain, settings.q, fs);
    case BandType::kHighShelf:
      return DesignShelf(ShelfSide::kHigh, settings.freq, settings.gain, settings.q, fs);
    case BandType::kLowPass:
      return DesignButterworth(ButterworthKind::kLowPass, settings.freq, fs);
    case BandType::kHighPass:
      return DesignButterworth(ButterworthKind::kHighPass, settings.freq, fs);
  }
  // A type that names no section passes the signal unchanged, like an inactive band.
  return kIdentitySection;
}

void StoreBandWords(EqParams& params, EqCoefs& coefs, int k, const BiquadWords& words,
                    Channels channels) {
  if (!IsValidBand(k)) return;
  const int32_t section[kBiquadWordCount - 1] = {words.b0, words.b1, words.b2, words.a1, words.a2};
  const bool left = channels != Channels::kRight;
  const bool right = channels != Channels::kLeft;
  const int first = EqInterleavedWord(k);
  for (int i = 0; i < kBiquadWordCount - 1; ++i) {
    if (left) coefs.w[first + 2 * i] = section[i];
    if (right) coefs.w[first + 2 * i + 1] = section[i];
  }
  if (left) params.bands[k].left.shift = words.shift;
  if (right) params.bands[k].right.shift = words.shift;
  coefs.w[EqBandShiftWord(k)] = words.shift;
  StoreBiquadWords(&coefs.w[EqLastDesignWord(k)], words);
  if (right) coefs.w[kEqRightShiftSumWord] = SumShifts(params, true);
  if (left) coefs.w[kEqLeftShiftSumWord] = SumShifts(params, false);
}

void InitEqualiser(EqParams& params, EqCoefs& coefs, int32_t* state, double fs) {
  params.state = 2;
  params.fs = fs;
  params.discrete = 0;
  coefs.w[kEqEnableWord] = 0;
  std::memset(state, 0, sizeof(int32_t) * kEqStateWords);
  const double freq = std::fmin(kFrequencyLimits.upper.Resolve(fs), kBandInitialFrequency);
  for (int k = 0; k < kEqBandCount; ++k) {
    EqBand& band = params.bands[k];
    // Each field is set in both channels and followed by a design, as a band change would be.
    const auto setBoth = [&](auto assign) {
      assign(band.left);
      assign(band.right);
      DesignAndStore(params, coefs, k, band.left, Channels::kBoth);
    };
    setBoth([](EqBandSettings& s) { s.type = static_cast<int32_t>(BandType::kPeaking); });
    setBoth([](EqBandSettings& s) { s.gain = 0.0; });
    setBoth([&](EqBandSettings& s) { s.freq = freq; });
    setBoth([](EqBandSettings& s) { s.q = kBandInitialQ; });
    setBoth([](EqBandSettings& s) { s.active = 0; });
  }
}

void SetBandField(EqParams& params, EqCoefs& coefs, int k, int f, bool right, double value) {
  if (!IsValidBand(k) || f < 0 || f >= kEqFieldCount) return;
  const bool discrete = params.discrete != 0;
  if (right && !discrete) return;
  const BandField field = static_cast<BandField>(f);
  EqBand& band = params.bands[k];
  if (!discrete) {
    StoreField(band.left, field, value, params.fs);
    StoreField(band.right, field, value, params.fs);
    DesignAndStore(params, coefs, k, band.left, Channels::kBoth);
    return;
  }
  EqBandSettings& target = right ? band.right : band.left;
  StoreField(target, field, value, params.fs);
  DesignAndStore(params, coefs, k, target, right ? Channels::kRight : Channels::kLeft);
}

}  // namespace orvasonic
