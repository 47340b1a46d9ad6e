#include "engine/fixed_point.h"

#include <cmath>

#include "engine/portable_math.h"

namespace orvasonic {

int32_t ToQ31(double x) {
  if (std::isnan(x)) return 0;
  const double y = x * 2147483648.0 + 0.5;
  // Truncation and the downward step for negatives happen in double, so no value outside the
  // int32 range is ever converted.
  double t = std::trunc(y);
  if (t < 0.0) t -= 1.0;
  if (t >= 2147483647.0) return kQ31Max;
  if (t <= -2147483647.0) return kQ31Min;
  return static_cast<int32_t>(t);
}

int32_t TimeConstantWord(double fs, double ms) {
  return ToQ31(math::Exp(-1000.0 / (fs * ms)));
}

int32_t GainWord(double dB) {
  return ToQ31(math::Pow(10.0, dB / 20.0));
}

int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  // Every value of the signed 32-bit range is itself, -2^31 included; beyond it the words
  // saturate to the Q31 limits.
  if (t > 2147483647.0) return kQ31Max;
  if (t < -2147483648.0) return kQ31Min;
  return static_cast<int32_t>(t);
}

int32_t OnFlag(double value) {
  return value != 0.0 ? 1 : 0;
}

int32_t OffFlag(double value) {
  return value == 0.0 ? 1 : 0;
}

namespace {

// kTwoPi is exactly 2 kPi, so that 2 (u kPi), (2 u) kPi and u kTwoPi are one angle (apart from
// subnormal u kPi, where doubling is not exact): the designs at one frequency share its sine and
// cosine.
static_assert(kTwoPi == 2.0 * kPi);

// The first-order coefficient from the sine and cosine of w = 2 pi u.
FirstOrderAllpassResult FirstOrderFrom(double sine, double cosine) {
  double c1 = cosine;
  if (c1 != 0.0) c1 = (sine - 1.0) / c1;
  return {c1, ToQ31(c1)};
}

// The second-order design at x = pi u from the cosine of 2 x.
SecondOrderAllpassResult SecondOrderFrom(double x, double b, double cosineOfTwoX) {
  const double t = math::Tan(x / b);
  const double a2 = (1.0 - t) / (t + 1.0);
  const double a1 = -cosineOfTwoX * (a2 + 1.0);
  return {a1, a2, ToQ31(a1 * 0.5), ToQ31(a2 * 0.5)};
}

// Tan(kAtanOfHalf / 1.5), correctly rounded, for the corner bandwidth the engine uses.
constexpr double kEngineCornerBandwidth = 1.5;
constexpr double kEngineCornerWarpTangent = 0x1.46ff68df748bp-2;

// The corner design from the sine and cosine of w = 2 pi u.
SecondOrderAllpassResult CornerFrom(double s, double c, double b) {
  double f = (s - 1.0) / c;
  const double e = CornerWarpTangent(b);
  const double h = (1.0 - e) / (e + 1.0);
  if (std::fabs(f) > 1.0) f = (-1.0 - s) / c;
  const double l = 1.0 / (f * f * h + 1.0);
  const double a1 = l * 2.0 * f * (h + 1.0);
  const double a2 = (f * f + h) * l;
  return {a1, a2, ToQ31(a1 * 0.5), ToQ31(a2 * 0.5)};
}

struct SineCosine {
  double sine;
  double cosine;
};

SineCosine SineCosineOf(double w) {
  SineCosine sc{};
  math::SinCos(w, sc.sine, sc.cosine);
  return sc;
}

}  // namespace

double CornerWarpTangent(double b) {
  return b == kEngineCornerBandwidth ? kEngineCornerWarpTangent : math::Tan(math::kAtanOfHalf / b);
}

FirstOrderAllpassResult FirstOrderAllpass(double u) {
  const SineCosine sc = SineCosineOf(u * kTwoPi);
  return FirstOrderFrom(sc.sine, sc.cosine);
}

SecondOrderAllpassResult SecondOrderAllpass(double u, double b) {
  const double x = u * kPi;
  return SecondOrderFrom(x, b, math::Cos(2.0 * x));
}

SecondOrderAllpassResult CornerAllpass(double u, double b) {
  const SineCosine sc = SineCosineOf((u * 2.0) * kPi);
  return CornerFrom(sc.sine, sc.cosine, b);
}

SplitAndCornerAllpass SplitAndCorner(double u, double b) {
  const SineCosine sc = SineCosineOf(u * kTwoPi);
  return {FirstOrderFrom(sc.sine, sc.cosine), CornerFrom(sc.sine, sc.cosine, b)};
}

AllpassTripleWords AllpassTriple(double u) {
  const double w = u * kTwoPi;
  const SineCosine sc = SineCosineOf(w);
  const double x = u * kPi;
  const double twoX = 2.0 * x;
  const double cosineOfTwoX = twoX == w ? sc.cosine : math::Cos(twoX);
  const FirstOrderAllpassResult first = FirstOrderFrom(sc.sine, sc.cosine);
  const SecondOrderAllpassResult second = SecondOrderFrom(x, 1.0, cosineOfTwoX);
  return {first.word, second.halfA1Word, second.halfA2Word};
}

void StoreAllpassTriple(int32_t* words, double u) {
  const AllpassTripleWords t = AllpassTriple(u);
  words[0] = t.c1;
  words[1] = t.halfA1;
  words[2] = t.halfA2;
}

BiquadWords QuantiseBiquad(const BiquadSection& section) {
  const double B0 = section.b0 * 0.5;
  const double B1 = section.b1 * 0.5;
  const double B2 = section.b2 * 0.5;
  const double m = std::fmax(std::fmax(std::fabs(B1), std::fabs(B2)), std::fabs(B0));
  int shift = 0;
  double k = 1.0;
  // NaN never compares >= 1 and an infinite m has no exponent: both keep shift 0, and ToQ31
  // saturates the words.
  if (m >= 1.0 && std::isfinite(m)) {
    std::frexp(m, &shift);
    k = std::ldexp(1.0, -shift);
  }
  return {ToQ31(k * B0),
          ToQ31(k * B1),
          ToQ31(k * B2),
          ToQ31(section.a1 * -0.5),
          ToQ31(section.a2 * -0.5),
          static_cast<int32_t>(shift)};
}

void StoreBiquadWords(int32_t* words, const BiquadWords& q) {
  words[0] = q.b0;
  words[1] = q.b1;
  words[2] = q.b2;
  words[3] = q.a1;
  words[4] = q.a2;
  words[5] = q.shift;
}

}  // namespace orvasonic
