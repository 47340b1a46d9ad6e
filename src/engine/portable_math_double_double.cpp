#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/double_double.h"
#include "engine/portable_math_paths.h"
#include "engine/portable_math_tables.h"

// Every function here carries its value as a double-double through argument reduction and
// polynomial and rounds once at the end: the exact path, taken whenever the fast path cannot
// prove its rounding.
namespace orvasonic::math::double_double {
namespace {

// --- Sine and cosine ---------------------------------------------------------------------------

struct SinCosDD {
  DD sin;
  DD cos;
};

// sin and cos of r, |r| <= pi / 4 (and a little): r = j / 64 + t with |t| <= 1 / 128, and
// sin(a + t), cos(a + t) from the table and two short series.
SinCosDD SinCosReduced(DD r) {
  const double jd = std::floor(r.hi * 64.0 + 0.5);
  const DD t = FastTwoSum(r.hi - jd / 64.0, r.lo);
  const DD t2 = Mul(t, t);
  const double z = t2.hi;

  const double sinTail = -1.0 / 5040.0 + z * (1.0 / 362880.0 - z * (1.0 / 39916800.0));
  DD s = Add(kInv120, z * sinTail);
  s = Add(Mul(t2, s), Neg(kInv6));
  const DD sinT = Add(t, Mul(t, Mul(t2, s)));

  const double cosTail =
      -1.0 / 720.0 + z * (1.0 / 40320.0 + z * (-1.0 / 3628800.0 + z * (1.0 / 479001600.0)));
  DD c = Add(kInv24, z * cosTail);
  c = Add(Mul(t2, c), -0.5);
  const DD cosT = Add(Mul(t2, c), 1.0);

  const int j = static_cast<int>(jd);
  const SinCosEntry& a = kSinCosTable[j < 0 ? -j : j];
  const DD sinA = j < 0 ? Neg(a.sin) : a.sin;
  return {Add(Mul(sinA, cosT), Mul(a.cos, sinT)), Sub(Mul(a.cos, cosT), Mul(sinA, sinT))};
}

// sin and cos of x (finite) before the quadrant is applied; quadrant = k mod 4 for
// x = k pi / 2 + r.
SinCosDD SinCosOf(double x, int& quadrant) {
  // Far beyond any angle the designs form, reduce by the double nearest 2 pi first (fmod is
  // exact): deterministic, in range, but no longer accurate.
  const double a = std::fabs(x) < kExactReductionLimit ? x : std::fmod(x, kTwoPiDouble);
  const double k = std::floor(a * kTwoOverPi + 0.5);
  DD r = {a - k * kHalfPi1, 0.0};  // exact: both are within a factor 2 of each other
  r = Add(r, -k * kHalfPi2);
  r = Add(r, -k * kHalfPi3);
  r = Add(r, -k * kHalfPiRest);
  quadrant = static_cast<int>(k - 4.0 * std::floor(k * 0.25));
  return SinCosReduced(r);
}

// --- Exponential and logarithm -----------------------------------------------------------------

struct ScaledDD {
  DD m;   // about 1 ... 2
  int k;  // the result is m * 2^k
};

// exp(x.hi + x.lo) for |x.hi| <= 746: x = n ln2 / 64 + r, exp(x) = 2^(n / 64) exp(r) with
// |r| <= ln2 / 128 and a Taylor series to r^11.
ScaledDD ExpCore(DD x) {
  const double n = std::floor(x.hi * k64OverLn2 + 0.5);
  DD r = {x.hi - n * kLn2Over64Part1, 0.0};  // exact, as in the sine reduction
  r = Add(r, -n * kLn2Over64Part2);
  r = Add(r, x.lo);
  r = Add(r, -n * kLn2Over64Part3);

  const double z = r.hi;
  const double tail =
      1.0 / 720.0 + z * (1.0 / 5040.0 +
                         z * (1.0 / 40320.0 + z * (1.0 / 362880.0 + z * (1.0 / 3628800.0 +
                                                                         z * (1.0 / 39916800.0)))));
  DD p = Add(kInv120, z * tail);
  p = Add(Mul(p, z), kInv24);
  p = Add(Mul(p, z), kInv6);
  p = Add(Mul(p, z), 0.5);
  p = Add(Mul(p, z), 1.0);
  p = Add(Mul(p, z), 1.0);
  p = Add(p, p.hi * r.lo);  // exp(r.hi + r.lo) = exp(r.hi) (1 + r.lo)

  const int ni = static_cast<int>(n);
  const int j = ni & 63;  // two's complement: n mod 64 also for negative n
  return {Mul(kExp2Table[4 * j], p), (ni - j) / 64};  // 2^(j / 64) = 2^(4j / 256)
}

// ln x for a finite x > 0: x = m 2^e with m in [sqrt(1/2), sqrt(2)); a series gives ln m to
// about 2^-54, one Newton step on exp(y) = m doubles the digits.
DD Log(double x) {
  // The designs' bases: their logarithms are constants.
  if (x == 10.0) return kLn10;
  if (x == 2.0) return kLn2;
  if (x == 0.5) return Neg(kLn2);
  int e = 0;
  double m = x;
  if (m < 0x1p-1022) {
    m *= 0x1p54;
    e = -54;
  }
  uint64_t bits = 0;
  std::memcpy(&bits, &m, sizeof bits);
  e += static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
  std::memcpy(&m, &bits, sizeof m);
  if (m > kSqrt2) {
    m *= 0.5;
    ++e;
  }

  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double series = 1.0 / 21.0;
  for (int k = 19; k >= 3; k -= 2) series = 1.0 / k + s2 * series;
  const double y0 = 2.0 * s + 2.0 * s * (s2 * series);

  const ScaledDD inverse = ExpCore({-y0, 0.0});  // k is -1, 0 or 1 here
  const double scale = PowerOfTwo(inverse.k);
  const DD expMinusY0 = {inverse.m.hi * scale, inverse.m.lo * scale};
  const DD y = Add(Add(Mul(expMinusY0, m), -1.0), y0);

  const double ed = static_cast<double>(e);
  return Add(y, Add(TwoProd(ed, kLn2.hi), ed * kLn2.lo));
}

// --- Arc tangent -------------------------------------------------------------------------------

// atan z for 0 <= z <= 1: z = c + d with c = j / 64, atan z = atan c + atan t,
// t = (z - c) / (1 + z c), |t| <= 1 / 128, and a series to t^15.
DD AtanReduced(DD z) {
  const double jd = std::floor(z.hi * 64.0 + 0.5);
  const double c = jd / 64.0;
  const DD num = FastTwoSum(z.hi - c, z.lo);  // z.hi - c is exact
  const DD den = Add(Mul(z, c), 1.0);
  const DD t = Div(num, den);
  const DD t2 = Mul(t, t);
  const double w = t2.hi;
  const double tail = 1.0 / 9.0 - w * (1.0 / 11.0 - w * (1.0 / 13.0 - w * (1.0 / 15.0)));
  DD p = Add(Neg(kInv7), w * tail);
  p = Add(Mul(t2, p), kInv5);
  p = Add(Mul(t2, p), Neg(kInv3));
  const DD atanT = Add(t, Mul(t, Mul(t2, p)));
  return Add(kAtanTable[static_cast<int>(jd)], atanT);
}

// atan z for z >= 0, z.hi <= 2^54.
DD AtanNonNegative(DD z) {
  if (z.hi > 1.0) return Sub(kHalfPi, AtanReduced(Div({1.0, 0.0}, z)));
  return AtanReduced(z);
}

bool IsOddInteger(double y) {
  const double a = std::fabs(y);
  return a < 0x1p53 && std::floor(a) == a && a - 2.0 * std::floor(a * 0.5) == 1.0;
}

}  // namespace

double Sin(double x) {
  if (!std::isfinite(x)) return x - x;
  if (x == 0.0) return x;
  int quadrant = 0;
  const SinCosDD sc = SinCosOf(x, quadrant);
  switch (quadrant) {
    case 0:
      return sc.sin.hi;
    case 1:
      return sc.cos.hi;
    case 2:
      return -sc.sin.hi;
    default:
      return -sc.cos.hi;
  }
}

double Cos(double x) {
  if (!std::isfinite(x)) return x - x;
  int quadrant = 0;
  const SinCosDD sc = SinCosOf(x, quadrant);
  switch (quadrant) {
    case 0:
      return sc.cos.hi;
    case 1:
      return -sc.sin.hi;
    case 2:
      return -sc.cos.hi;
    default:
      return sc.sin.hi;
  }
}

void SinCos(double x, double& sine, double& cosine) {
  if (!std::isfinite(x)) {
    sine = cosine = x - x;
    return;
  }
  if (x == 0.0) {
    sine = x;
    cosine = 1.0;
    return;
  }
  int quadrant = 0;
  const SinCosDD sc = SinCosOf(x, quadrant);
  const double s = sc.sin.hi;
  const double c = sc.cos.hi;
  switch (quadrant) {
    case 0:
      sine = s, cosine = c;
      break;
    case 1:
      sine = c, cosine = -s;
      break;
    case 2:
      sine = -s, cosine = -c;
      break;
    default:
      sine = -c, cosine = s;
  }
}

double Tan(double x) {
  if (!std::isfinite(x)) return x - x;
  if (x == 0.0) return x;
  int quadrant = 0;
  const SinCosDD sc = SinCosOf(x, quadrant);
  if ((quadrant & 1) == 0) return Div(sc.sin, sc.cos).hi;
  return -Div(sc.cos, sc.sin).hi;
}

double Atan(double x) {
  if (std::isnan(x)) return x + x;
  if (x == 0.0) return x;
  const double a = std::fabs(x);
  // Beyond 2^54, pi / 2 - 1 / x rounds to the double nearest pi / 2.
  const double r = a > 0x1p54 ? kHalfPi.hi : AtanNonNegative({a, 0.0}).hi;
  return x < 0.0 ? -r : r;
}

double Acos(double x) {
  if (std::isnan(x)) return x + x;
  if (!(std::fabs(x) <= 1.0)) return kNaN;
  if (x == 1.0) return 0.0;
  if (x == -1.0) return kPi.hi;
  // acos x = 2 atan(sqrt((1 - x) / (1 + x))); 1 - x and 1 + x are exact as pairs.
  const DD q = Div(TwoSum(1.0, -x), TwoSum(1.0, x));
  return 2.0 * AtanNonNegative(Sqrt(q)).hi;
}

double Exp(double x) {
  if (std::isnan(x)) return x + x;
  if (x > kExpOverflow) return kInf;
  if (x < kExpUnderflow) return 0.0;
  const ScaledDD e = ExpCore({x, 0.0});
  return Scale(e.m, e.k);
}

double Pow(double x, double y) {
  if (y == 0.0 || x == 1.0) return 1.0;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const double ax = std::fabs(x);
  if (std::isinf(y)) {
    if (ax == 1.0) return 1.0;
    return (ax > 1.0) == (y > 0.0) ? kInf : 0.0;
  }
  const bool odd = IsOddInteger(y);
  if (x == 0.0) {
    if (y > 0.0) return odd ? x : 0.0;
    return odd ? 1.0 / x : kInf;
  }
  if (std::isinf(x)) {
    if (x > 0.0) return y > 0.0 ? kInf : 0.0;
    if (y > 0.0) return odd ? -kInf : kInf;
    return odd ? -0.0 : 0.0;
  }
  double sign = 1.0;
  if (x < 0.0) {
    if (std::floor(y) != y) return kNaN;
    if (odd) sign = -1.0;
  }
  if (ax == 1.0) return sign;  // ln 1 = 0 would meet a y too large to split
  const DD l = Log(ax);
  const double estimate = y * l.hi;  // decides over- and underflow before y is split
  if (estimate > kExpOverflow + 1.0) return sign * kInf;
  if (estimate < kExpUnderflow - 1.0) return sign * 0.0;
  const DD z = Mul(l, y);
  if (z.hi > kExpOverflow) return sign * kInf;
  if (z.hi < kExpUnderflow) return sign * 0.0;
  const ScaledDD e = ExpCore(z);
  return sign * Scale(e.m, e.k);
}

}  // namespace orvasonic::math::double_double
