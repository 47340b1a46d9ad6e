#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/double_double.h"
#include "engine/portable_math_paths.h"
#include "engine/portable_math_tables.h"

// The fast path: the same reductions and tables as the double-double path, but only the few
// operations whose rounding would dominate (the product of a table value with the reduced
// argument, the sum of the leading terms) are carried exactly; the polynomials, which are small
// next to the leading term, are evaluated in plain double arithmetic. Each evaluation ends with a
// value hi + lo and a bound err on its distance from the exact result, computed alongside from
// the magnitudes of the terms, and the rounding test below decides whether hi is the correctly
// rounded result.
//
// Notation for the bounds: u = 2^-53, the relative rounding error of one operation. A value
// computed by n operations from terms of magnitude at most M, none cancelling, is off by at most
// about n u M; each bound below takes at least twice the count, which also covers the rounding of
// the bound's own arithmetic. Table pairs are the doubles nearest the exact values, so
// hi + lo is within 2^-106 |hi| of the exact value.
namespace orvasonic::math::fast {
namespace {

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kMantissaBits = 0x000FFFFFFFFFFFFFull;

[[gnu::always_inline]] inline uint64_t BitsOf(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

[[gnu::always_inline]] inline double FromBits(uint64_t bits) {
  double v = 0.0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// A result of the fast path: |hi + lo - exact| <= err, and hi is hi + lo rounded to nearest
// (|lo| at most half the spacing of the doubles at hi).
struct Bounded {
  double hi;
  double lo;
  double err;
};

[[gnu::always_inline]] inline Bounded Normalised(double hi, double lo, double err) {
  const DD s = FastTwoSum(hi, lo);
  return {s.hi, s.lo, err};
}

// True when every real within err of hi + lo rounds to hi, so that hi is the correctly rounded
// value of whatever exact value the bound encloses. The comparison is sound although |lo| + err
// is itself rounded: rounding is monotonic and the threshold is a double (a power of two), so the
// rounded sum stays below it only if the exact sum does. Strictly below: an exact value on the
// halfway point is not accepted.
[[gnu::always_inline]] inline bool RoundsToHi(const Bounded& b) {
  const uint64_t bits = BitsOf(b.hi) & ~kSignBit;
  const uint64_t exponent = bits >> 52;
  if (exponent <= 55 || exponent >= 0x7FF) return false;  // half the spacing stays normal
  // Half the spacing of the doubles at |hi|; below a power of two the spacing halves.
  double half = FromBits((exponent - 53) << 52);
  if ((bits & kMantissaBits) == 0) half *= 0.5;
  return std::fabs(b.lo) + b.err < half;
}

// x rounded to an integer (to nearest, ties to even) for |x| < 2^51: the addition rounds away the
// fraction. Two additions, where floor(x + 0.5) is a longer chain of conversions; any nearest
// integer serves the reductions below.
constexpr double kRoundingShift = 0x1.8p52;
[[gnu::always_inline]] inline double NearestInteger(double x) {
  return (x + kRoundingShift) - kRoundingShift;
}

[[gnu::always_inline]] inline bool Accept(const Bounded& b, double& result) {
  if (!RoundsToHi(b)) return false;
  result = b.hi;
  return true;
}

// --- Sine and cosine ---------------------------------------------------------------------------

// Arguments from 2^-500 (below, the cubes underflow) to the end of the exact reduction.
constexpr double kSmallestAngle = 0x1p-500;

// x = k pi / 2 + (hi + lo), |hi + lo| <= pi / 4 (and a little), quadrant = k mod 4.
struct ReducedAngle {
  double hi;
  double lo;
  double err;
  int quadrant;
};

// k pi / 2 is taken in the three 33-bit parts of the double-double path: k times each part is
// exact (|k| < 2^20), x - k part1 is exact (Sterbenz: both within a factor 2) and the TwoSum with
// k part2 is exact, so the error is the rounding of lo - k part3 (at most u |lo|) and the part
// left out, |k| (pi / 2 - part1 - part2 - part3) < |k| 2^-103.
[[gnu::always_inline]] inline bool ReduceAngle(double x, ReducedAngle& r) {
  const double a = std::fabs(x);
  if (!(a >= kSmallestAngle && a < kExactReductionLimit)) return false;
  const double k = NearestInteger(x * kTwoOverPi);
  const DD s = TwoSum(x - k * kHalfPi1, -k * kHalfPi2);
  r.hi = s.hi;
  r.lo = s.lo - k * kHalfPi3;
  r.err = std::fabs(k) * 0x1p-103 + std::fabs(r.lo) * 0x1p-52;
  r.quadrant = static_cast<int>(static_cast<int64_t>(k) & 3);
  return true;
}

// sin and cos of the reduced angle r = a + t + tl, a = j / 64 from the table, |t| <= 1 / 128, tl =
// r.lo:
//   sin(t + tl) = t + sinTail,  sinTail = tl + tl cm + sm
//   cos(t + tl) = 1 + cosTail,  cosTail = cm - tl (t + sm)
// with sm = sin t - t and cm = cos t - 1 by their Taylor series (left out: |t|^9 / 9! <=
// 2^-74 |t| and t^10 / 10! < 2^-91; tl^2 < 2^-97), and
//   sin r = Sa + Ca t + (Sa cosTail + Ca sinTail + lower parts of the table and the product)
//   cos r = Ca - Sa t + (Ca cosTail - Sa sinTail + ...)
// where the product of the table value with t is exact (TwoProd) and the leading sum exact
// (FastTwoSum: |Sa| >= sin(1 / 64) > |t| unless Sa = 0, |Ca| >= cos(0.8) > |t|).
//
// Error: the corrections are at most |Sa| z / 2 + |t| z / 6 + 2 |tl| (z = t^2), each computed with
// at most 8 roundings: within 2^-50 (z (|Sa| + |t|) + 4 |tl|) with the margin of the notation;
// the table pairs and the dropped products of their lower parts add less than 2^-96 |h| (the
// leading sum h is at least half of |Sa|, and at least |t| - tiny when Sa = 0); the series add
// 2^-73 |t|; the reduction's error carries over with a factor at most 1.
struct SinCosTerms {
  double t;
  double tl;
  double z;
  double sm;
  double cm;
  double sa;  // the table's sine (sign of j applied) and its lower part
  double sal;
  double ca;
  double cal;
  double baseErr;  // the reduction's, the series' and the tail's part of the bound
};

[[gnu::always_inline]] inline SinCosTerms TermsOf(const ReducedAngle& r) {
  SinCosTerms s{};
  const double jd = NearestInteger(r.hi * 64.0);
  s.t = r.hi - jd * 0.015625;  // exact: within a factor 2 of jd / 64, or jd = 0
  s.tl = r.lo;
  s.z = s.t * s.t;
  const double z2 = s.z * s.z;  // Estrin's scheme, as in LogOf
  s.sm = (s.t * s.z) * ((-1.0 / 6.0 + s.z * (1.0 / 120.0)) + z2 * (-1.0 / 5040.0));
  s.cm = s.z * ((-0.5 + s.z * (1.0 / 24.0)) + z2 * (-1.0 / 720.0 + s.z * (1.0 / 40320.0)));
  const int j = static_cast<int>(jd);
  const SinCosEntry& e = kSinCosTable[j < 0 ? -j : j];
  s.sa = j < 0 ? -e.sin.hi : e.sin.hi;
  s.sal = j < 0 ? -e.sin.lo : e.sin.lo;
  s.ca = e.cos.hi;
  s.cal = e.cos.lo;
  s.baseErr = r.err + std::fabs(s.t) * 0x1p-73 + 0x1p-50 * (4.0 * std::fabs(s.tl));
  return s;
}

[[gnu::always_inline]] inline double SinTail(const SinCosTerms& s) {
  return s.tl + (s.tl * s.cm + s.sm);
}
[[gnu::always_inline]] inline double CosTail(const SinCosTerms& s) {
  return s.cm - s.tl * (s.t + s.sm);
}

[[gnu::always_inline]] inline Bounded SineOf(const SinCosTerms& s) {
  const DD p = TwoProd(s.ca, s.t);
  const DD h = FastTwoSum(s.sa, p.hi);
  const double lo = h.lo + p.lo + (s.sal + s.cal * s.t + (s.ca * SinTail(s) + s.sa * CosTail(s)));
  const double err =
      s.baseErr + 0x1p-50 * (s.z * (std::fabs(s.sa) + std::fabs(s.t))) + 0x1p-96 * std::fabs(h.hi);
  return Normalised(h.hi, lo, err);
}

[[gnu::always_inline]] inline Bounded CosineOf(const SinCosTerms& s) {
  const DD p = TwoProd(s.sa, s.t);
  const DD h = FastTwoSum(s.ca, -p.hi);
  const double lo = h.lo - p.lo + (s.cal - s.sal * s.t + (s.ca * CosTail(s) - s.sa * SinTail(s)));
  const double err =
      s.baseErr + 0x1p-50 * (s.z * (1.0 + std::fabs(s.t))) + 0x1p-96 * std::fabs(h.hi);
  return Normalised(h.hi, lo, err);
}

[[gnu::always_inline]] inline Bounded Negated(const Bounded& b) {
  return {-b.hi, -b.lo, b.err};
}

// sin x from the reduced angle's sine or cosine by the quadrant; cos x is sin(x + pi / 2).
[[gnu::always_inline]] inline Bounded SineInQuadrant(const SinCosTerms& s, int quadrant) {
  switch (quadrant) {
    case 0:
      return SineOf(s);
    case 1:
      return CosineOf(s);
    case 2:
      return Negated(SineOf(s));
    default:
      return Negated(CosineOf(s));
  }
}

// --- Quotients ---------------------------------------------------------------------------------

// n / d for bounded n and d (|d.hi| > 0): q1 = n.hi / d.hi (taken as n.hi times the rounded
// reciprocal: within 2^-51 relative) and one correction, whose remainder n.hi - q1 d.hi is exact
// (TwoProd, and Sterbenz for the difference). The inputs' errors carry
// over as |q| (n.err / |n| + d.err / |d|) = (n.err + |q| d.err) / |d| (taken 1.02 times for the
// second-order terms); the correction's own roundings and the lower part left out of its divisor
// stay below 2^-100 |q|.
[[gnu::always_inline]] inline Bounded Quotient(const Bounded& n, const Bounded& d) {
  const double inverse = 1.0 / d.hi;
  const double q1 = n.hi * inverse;
  const DD p = TwoProd(q1, d.hi);
  const double rem = (((n.hi - p.hi) - p.lo) + n.lo) - q1 * d.lo;
  const double q2 = rem * inverse;
  const double err =
      1.02 * (n.err + std::fabs(q1) * d.err) * std::fabs(inverse) + 0x1p-100 * std::fabs(q1);
  return Normalised(q1, q2, err);
}

// --- Tangent -----------------------------------------------------------------------------------

// tan(j / 64), j = 0 ... 51.
constexpr DD kTanTable[] = {
    {0x0p+0, 0x0p+0},
    {0x1.0005557778549p-6, -0x1.4792827ea2e3ep-60},
    {0x1.00155777aec08p-5, 0x1.5f48b25fa0262p-59},
    {0x1.80481036e4452p-5, 0x1.3d85e10c65fcep-60},
    {0x1.005577854df01p-4, -0x1.f35b10671bea1p-58},
    {0x1.40a71317603a9p-4, 0x1.e341cf23dfe5cp-58},
    {0x1.8121042019d39p-4, 0x1.e53de54163d36p-58},
    {0x1.c1cb884ae7ce3p-4, -0x1.91f3cfab70c67p-60},
    {0x1.01577af1511a5p-3, -0x1.fba60a478d2bp-59},
    {0x1.21e9e01751d9cp-3, -0x1.8f2e9b85cdb48p-60},
    {0x1.42a13df7bb968p-3, -0x1.981948de81acp-57},
    {0x1.6381f20021d08p-3, -0x1.9360ee39e7d86p-58},
    {0x1.84906f1132568p-3, 0x1.20efcd2f809c3p-60},
    {0x1.a5d13ffc776f5p-3, 0x1.b89182a3a38d7p-57},
    {0x1.c7490a1d1e12dp-3, 0x1.d2fc0e48d3694p-58},
    {0x1.e8fc900f0376bp-3, -0x1.b971a98dc7fbp-57},
    {0x1.05785a43c4c56p-2, -0x1.9c6bfe7769a3dp-58},
    {0x1.16953ea9fb257p-2, 0x1.06b03f377d8fp-59},
    {0x1.27d78b40b7704p-2, 0x1.f391de0df335dp-56},
    {0x1.3941ead97b329p-2, -0x1.736dee67c7385p-57},
    {0x1.4ad71ed51ce39p-2, -0x1.b8c42b22fff4bp-56},
    {0x1.5c9a01043014bp-2, -0x1.8a3aeeb99c243p-57},
    {0x1.6e8d85a6493e1p-2, -0x1.80e8ea578b238p-56},
    {0x1.80b4bd8b3bdd9p-2, 0x1.5a80279094351p-59},
    {0x1.9312d859bf8bp-2, -0x1.de9ddeb7d418p-57},
    {0x1.a5ab26ff403edp-2, -0x1.522f5c7d91fa7p-59},
    {0x1.b8811e4d009c3p-2, -0x1.2f8192327ea6bp-58},
    {0x1.cb9859c724099p-2, -0x1.923f8a8057bf7p-57},
    {0x1.def49eaab37a1p-2, 0x1.1e48c7a265428p-56},
    {0x1.f299df303cebbp-2, -0x1.925b4a577d0aap-58},
    {0x1.03461f08a685dp-1, -0x1.71d22a449a2eap-55},
    {0x1.0d68092bdb64ep-1, -0x1.9115b88532a0ap-55},
    {0x1.17b4f5bf3474ap-1, 0x1.0c5e59201e209p-55},
    {0x1.222f4af63cacdp-1, 0x1.5ffe451c2abd6p-56},
    {0x1.2cd98fea0ab88p-1, 0x1.bf004c33955cbp-57},
    {0x1.37b66f4018e8ep-1, -0x1.1899339e50c0ep-56},
    {0x1.42c8ba0e9537ap-1, -0x1.1817d3747956ap-56},
    {0x1.4e136b0504b5fp-1, -0x1.cfa9c233bbb31p-56},
    {0x1.5999a9e0f5129p-1, -0x1.ebf504ca1c5d4p-56},
    {0x1.655ecf3776ef1p-1, -0x1.a80657cbfeeb6p-55},
    {0x1.7166689d41efp-1, -0x1.f44ffce65ed2bp-55},
    {0x1.7db43d38b62cap-1, 0x1.489d3c731da14p-55},
    {0x1.8a4c52ca75a77p-1, 0x1.4d66e6bea4d61p-55},
    {0x1.9732f33b14612p-1, 0x1.c2d4507fd437ap-57},
    {0x1.a46cb2be6a0b2p-1, -0x1.29a64ecb1df2ep-56},
    {0x1.b1fe769f7154ep-1, 0x1.32aa55fd9947dp-56},
    {0x1.bfed7cca66b49p-1, 0x1.8d237cd4d9245p-55},
    {0x1.ce3f642e15af6p-1, -0x1.98cfacf28c6b2p-55},
    {0x1.dcfa36110eeecp-1, -0x1.f3cf665127fd2p-57},
    {0x1.ec24707bf6687p-1, 0x1.8cb6d1fadd1dap-55},
    {0x1.fbc511df5917fp-1, 0x1.4e6ef3dde2f07p-55},
    {0x1.05f1d310d7282p+0, -0x1.a71bbb015eecdp-54},
};

// tan r for the reduced angle r = a + t + tl, a = j / 64, |t| <= 1 / 128, by the addition
// theorem: tan r = (Ta + tau) / (1 - Ta tau), tau = tan(t + tl) = t + tauTail,
//   tauTail = tl (1 + t^2) + t^3 (1/3 + 2/15 z + 17/315 z^2 + 62/2835 z^3),  z = t^2
// (left out: the t^11 term, below 2^-76 |t|, and tl^2). Numerator Th + t and denominator
// 1 - Th t are exact leading sums (FastTwoSum; TwoProd for Th t); their lower parts carry the
// table's lower part and tauTail. In the odd quadrants tan x = -cot r, the inverse quotient.
//
// Error of numerator and denominator: tauTail (<= |t| z / 3 + 2 |tl|) by 10 roundings and the
// lower sums: within 2^-50 (z |t| + 4 |tl|); the series 2^-76 |t|; the table 2^-106 |Th| and the
// products of lower parts: below 2^-99 of the leading sum. The reduction's error d moves the
// result by d (1 + q^2) (the derivative of tan and of cot), taken 1.01 times.
// Answers false when the denominator is 1 exactly (j = 0).
[[gnu::always_inline]] inline bool TanTermsOf(const ReducedAngle& r, Bounded& numerator,
                                              Bounded& denominator) {
  const double jd = NearestInteger(r.hi * 64.0);
  const double t = r.hi - jd * 0.015625;  // exact, as in TermsOf
  const double tl = r.lo;
  const double z = t * t;
  const double z2 = z * z;  // Estrin's scheme, as in LogOf
  const double tm =
      (t * z) * ((1.0 / 3.0 + z * (2.0 / 15.0)) + z2 * (17.0 / 315.0 + z * (62.0 / 2835.0)));
  const double tauTail = tl + (tl * z + tm);
  const int j = static_cast<int>(jd);
  const DD& entry = kTanTable[j < 0 ? -j : j];
  const double th = j < 0 ? -entry.hi : entry.hi;
  const double tlow = j < 0 ? -entry.lo : entry.lo;
  const double at = std::fabs(t);
  const double tailErr = 0x1p-50 * (z * at + 4.0 * std::fabs(tl)) + 0x1p-76 * at;

  const DD n = FastTwoSum(th, t);
  numerator = Normalised(n.hi, n.lo + (tlow + tauTail), tailErr + 0x1p-99 * std::fabs(n.hi));
  const DD p = TwoProd(th, t);
  const DD d = FastTwoSum(1.0, -p.hi);
  const double dl = d.lo - p.lo - (th * tauTail + tlow * (t + tauTail));
  denominator = Normalised(d.hi, dl, tailErr + 0x1p-99);
  return j != 0;
}

[[gnu::always_inline]] inline Bounded WithAngleErr(Bounded q, double angleErr) {
  q.err += 1.01 * angleErr * (1.0 + q.hi * q.hi);
  return q;
}

// --- Exponential -------------------------------------------------------------------------------

// Arguments whose exp is a normal double (exp(-707) > 2^-1021, exp(709) < the largest double).
constexpr double kExpFastLow = -707.0;
constexpr double kExpFastHigh = 709.0;

struct ScaledBounded {
  Bounded m;  // about 1 ... 2
  int k;      // the result is m 2^k
};

// exp(zh + zl), |zl| <= 2^-40 |zh|: zh + zl = n ln2 / 64 + rh + rl, exp = 2^(n / 64) exp(r) with
// |r| <= ln2 / 128 + tiny < 0.00543. The reduction follows the double-double path (n times each of
// the three parts of ln2 / 64 exact, zh - n part1 exact, a TwoSum with n part2); its error is the
// rounding of rl (below 2^-52 |rl|) and n times the part left out (< 2^16 2^-105).
//   exp(rh + rl) = 1 + rh + c,  c = q + rl (1 + rh + q),  q = exp(rh) - 1 - rh by Taylor to rh^7
// (left out: r^8 / 8! < 2^-75.5), and with T = 2^(j / 64) from the table
//   exp(z) 2^-k = Th + Th rh + (Tl (1 + rh) + T c),
// the product Th rh exact (TwoProd), the leading sum exact (FastTwoSum, Th >= 1 > |rh|).
//
// Error, relative to the result (which is at least 0.99 Th): q <= 2^-16.05 is computed by 13
// roundings: 2^-65.2 Th; the lower sum (terms <= 2^-15 Th, five additions) 2^-66 Th; the table
// 2^-106 Th, the series 2^-75.5 Th, the reduction below 2^-88: together below 2^-64.3 of the
// result. The bound takes 2^-63.
constexpr double kExpRelativeErr = 0x1p-63;

[[gnu::always_inline]] inline ScaledBounded ExpOf(double zh, double zl) {
  const double n = NearestInteger(zh * k64OverLn2);
  const DD r = TwoSum(zh - n * kLn2Over64Part1, -n * kLn2Over64Part2);
  const double rh = r.hi;
  const double rl = (r.lo + zl) - n * kLn2Over64Part3;
  const double r2 = rh * rh;  // Estrin's scheme, as in LogOf
  const double q =
      r2 * ((0.5 + rh * (1.0 / 6.0)) +
            r2 * ((1.0 / 24.0 + rh * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + rh * (1.0 / 5040.0))));
  const double c = q + (rl + rl * (rh + q));
  const int ni = static_cast<int>(n);
  const int j = ni & 63;  // two's complement: n mod 64 also for negative n
  const DD& t = kExp2Table[j];
  const DD p = TwoProd(t.hi, rh);
  const DD h = FastTwoSum(t.hi, p.hi);
  const double lo = h.lo + p.lo + (t.lo + (t.hi * c + t.lo * (rh + c)));
  const DD m = FastTwoSum(h.hi, lo);
  return {{m.hi, m.lo, kExpRelativeErr * m.hi}, (ni - j) / 64};
}

// The scaled result, when its rounding is proven (exact scaling: the result is normal). relErr is
// the relative error that the argument itself brings in (exp(z + d) = exp(z) (1 + d + ...)).
[[gnu::always_inline]] inline bool AcceptScaled(ScaledBounded e, double argumentErr,
                                                double& result) {
  e.m.err += 1.01 * argumentErr * e.m.hi;
  if (!RoundsToHi(e.m)) return false;
  result = e.m.hi * PowerOfTwo(e.k);
  return true;
}

// --- Logarithm (for pow) -----------------------------------------------------------------------

struct LogEntry {
  double inverse;  // 1 / (1 + j / 128), rounded
  DD minusLog;     // -ln(inverse)
};

// 1 / (1 + j / 128) rounded, and -ln of that double, j = -37 ... 53.
constexpr int kLogTableOffset = 37;
constexpr LogEntry kLogTable[] = {
    {0x1.6816816816817p+0, {-0x1.5d5bddf595f31p-2, -0x1.d5f75b9a23ae4p-59}},
    {0x1.642c8590b2164p+0, {-0x1.522ae0738a3d7p-2, -0x1.3840b263acb43p-56}},
    {0x1.6058160581606p+0, {-0x1.4718dc271c41cp-2, -0x1.d8fb4c14c56eep-56}},
    {0x1.5c9882b931057p+0, {-0x1.3c25277333183p-2, -0x1.152d81af5713ap-56}},
    {0x1.58ed2308158edp+0, {-0x1.314f1e1d35ce3p-2, -0x1.22966f61a3c23p-56}},
    {0x1.5555555555555p+0, {-0x1.269621134db91p-2, -0x1.e0efadd9db02ap-56}},
    {0x1.51d07eae2f815p+0, {-0x1.1bf99635a6b95p-2, 0x1.e9575c2124912p-56}},
    {0x1.4e5e0a72f0539p+0, {-0x1.1178e8227e47ap-2, -0x1.b8ce2d07f1cb7p-56}},
    {0x1.4afd6a052bf5bp+0, {-0x1.07138604d5864p-2, 0x1.24e912b16ec8bp-60}},
    {0x1.47ae147ae147bp+0, {-0x1.f991c6cb3b37ap-3, -0x1.ecca0cdf30143p-58}},
    {0x1.446f86562d9fbp+0, {-0x1.e530effe71013p-3, 0x1.f7627ef82f3fp-57}},
    {0x1.4141414141414p+0, {-0x1.d1037f2655e7bp-3, 0x1.3f3adb7b71cbcp-58}},
    {0x1.3e22cbce4a902p+0, {-0x1.bd087383bd8aap-3, 0x1.1165504ad749ep-59}},
    {0x1.3b13b13b13b14p+0, {-0x1.a93ed3c8ad9e5p-3, -0x1.bcafa9de97202p-57}},
    {0x1.3813813813814p+0, {-0x1.95a5adcf70182p-3, -0x1.8a16283fdbd1cp-57}},
    {0x1.3521cfb2b78c1p+0, {-0x1.823c16551a3cp-3, -0x1.6dcd318f4187ep-57}},
    {0x1.323e34a2b10bfp+0, {-0x1.6f0128b756ab9p-3, 0x1.37967087859b9p-59}},
    {0x1.2f684bda12f68p+0, {-0x1.5bf406b543dbp-3, 0x1.1f5b44c0df7f7p-61}},
    {0x1.2c9fb4d812cap+0, {-0x1.4913d8333b563p-3, 0x1.0d5604930f137p-58}},
    {0x1.29e4129e4129ep+0, {-0x1.365fcb0159014p-3, -0x1.bea08d2dca256p-57}},
    {0x1.27350b8812735p+0, {-0x1.23d712a49c201p-3, -0x1.51c7e9efae297p-57}},
    {0x1.2492492492492p+0, {-0x1.1178e8227e47ap-3, 0x1.0e63a5f01c693p-58}},
    {0x1.21fb78121fb78p+0, {-0x1.fe89139dbd565p-4, 0x1.ac9f4215f9394p-58}},
    {0x1.1f7047dc11f7p+0, {-0x1.da7276384469ep-4, -0x1.401fa71733017p-58}},
    {0x1.1cf06ada2811dp+0, {-0x1.b6ac88dad5b1dp-4, 0x1.002bf768e52dp-58}},
    {0x1.1a7b9611a7b96p+0, {-0x1.9335e5d594988p-4, 0x1.478a85704ccb7p-58}},
    {0x1.1811811811812p+0, {-0x1.700d30aeac0e8p-4, -0x1.a36a677b4c8b2p-59}},
    {0x1.15b1e5f75270dp+0, {-0x1.4d3115d207eacp-4, -0x1.da7d0b1e10b2fp-60}},
    {0x1.135c81135c811p+0, {-0x1.2aa04a44717a1p-4, -0x1.aea2c72d05c08p-58}},
    {0x1.1111111111111p+0, {-0x1.08598b59e3a06p-4, 0x1.dd7009902bf32p-58}},
    {0x1.0ecf56be69c9p+0, {-0x1.ccb73cdddb2dp-5, 0x1.e48fb0500efd5p-59}},
    {0x1.0c9714fbcda3bp+0, {-0x1.894aa149fb34bp-5, 0x1.2ba0b44cfaee5p-59}},
    {0x1.0a6810a6810a7p+0, {-0x1.466aed42de3f9p-5, 0x1.9badefe942718p-60}},
    {0x1.0842108421084p+0, {-0x1.0415d89e7444p-5, -0x1.c05cf1d753621p-59}},
    {0x1.0624dd2f1a9fcp+0, {-0x1.8492528c8cac5p-6, 0x1.d192d0619fa68p-60}},
    {0x1.041041041041p+0, {-0x1.0205658935837p-6, -0x1.27c8e8416e717p-60}},
    {0x1.0204081020408p+0, {-0x1.010157588de69p-7, -0x1.46662d417cecep-62}},
    {0x1p+0, {0x0p+0, 0x0p+0}},
    {0x1.fc07f01fc07fp-1, {0x1.fe02a6b106799p-8, -0x1.e44b7e3711e7fp-67}},
    {0x1.f81f81f81f82p-1, {0x1.fc0a8b0fc03c4p-7, -0x1.83092c5964281p-62}},
    {0x1.f44659e4a4271p-1, {0x1.7b91b07d5b126p-6, -0x1.6d80ab38e943p-62}},
    {0x1.f07c1f07c1f08p-1, {0x1.f829b0e7832f8p-6, 0x1.33e3f04f1ef25p-60}},
    {0x1.ecc07b301eccp-1, {0x1.39e87b9febd68p-5, -0x1.5bfa937f551b7p-59}},
    {0x1.e9131abf0b767p-1, {0x1.77458f632dcffp-5, 0x1.8d3ca87b92968p-63}},
    {0x1.e573ac901e574p-1, {0x1.b42dd711971b9p-5, 0x1.0a34531f67db5p-59}},
    {0x1.e1e1e1e1e1e1ep-1, {0x1.f0a30c01162a8p-5, 0x1.85f325c5bbacdp-59}},
    {0x1.de5d6e3f8868ap-1, {0x1.16536eea37ae3p-4, 0x1.2189705cf74cap-58}},
    {0x1.dae6076b981dbp-1, {0x1.341d7961bd1dp-4, -0x1.3599f227becbbp-58}},
    {0x1.d77b654b82c34p-1, {0x1.51b073f06183cp-4, -0x1.5b61c65e5741ap-58}},
    {0x1.d41d41d41d41dp-1, {0x1.6f0d28ae56b4ep-4, -0x1.20db323097324p-59}},
    {0x1.d0cb58f6ec074p-1, {0x1.8c345d6319b23p-4, -0x1.294d2f5668495p-58}},
    {0x1.cd85689039b0bp-1, {0x1.a926d3a4ad562p-4, -0x1.d7a16eab1e2adp-59}},
    {0x1.ca4b3055ee191p-1, {0x1.c5e548f5bc743p-4, 0x1.2eb0bf7c0b0d9p-59}},
    {0x1.c71c71c71c71cp-1, {0x1.e27076e2af2eap-4, -0x1.61578001e015ap-60}},
    {0x1.c3f8f01c3f8fp-1, {0x1.fec9131dbeabcp-4, -0x1.5746b9981b36cp-58}},
    {0x1.c0e070381c0ep-1, {0x1.0d77e7cd08e5bp-3, 0x1.9a5dc5e9030adp-57}},
    {0x1.bdd2b899406f7p-1, {0x1.1b72ad52f67a2p-3, -0x1.fbe7ee5c69946p-57}},
    {0x1.bacf914c1badp-1, {0x1.29552f81ff521p-3, 0x1.301771c407dcp-57}},
    {0x1.b7d6c3dda338bp-1, {0x1.371fc201e8f75p-3, 0x1.e6cb62af18a02p-62}},
    {0x1.b4e81b4e81b4fp-1, {0x1.44d2b6ccb7d1cp-3, 0x1.7d3d950f87e23p-59}},
    {0x1.b2036406c80d9p-1, {0x1.526e5e3a1b438p-3, -0x1.546ff8a470d3ap-57}},
    {0x1.af286bca1af28p-1, {0x1.5ff3070a793d6p-3, -0x1.bc60efafc6f6cp-58}},
    {0x1.ac5701ac5701bp-1, {0x1.6d60fe719d21bp-3, 0x1.d551d97132e87p-57}},
    {0x1.a98ef606a63bep-1, {0x1.7ab890210d907p-3, -0x1.1072534a57e7dp-57}},
    {0x1.a6d01a6d01a6dp-1, {0x1.87fa06520c911p-3, -0x1.9f7fdbfa08d9ap-57}},
    {0x1.a41a41a41a41ap-1, {0x1.9525a9cf456b6p-3, -0x1.26fb3e2b1d1dap-57}},
    {0x1.a16d3f97a4b02p-1, {0x1.a23bc1fe2b561p-3, 0x1.24dc46c1ea664p-57}},
    {0x1.9ec8e951033d9p-1, {0x1.af3c94e80bff3p-3, 0x1.a3398064df33ep-57}},
    {0x1.9c2d14ee4a102p-1, {0x1.bc286742d8cd4p-3, 0x1.cfce744870f57p-58}},
    {0x1.999999999999ap-1, {0x1.c8ff7c79a9a2p-3, -0x1.4f689f8434011p-57}},
    {0x1.970e4f80cb872p-1, {0x1.d5c216b4fbb94p-3, -0x1.a37794d03657dp-58}},
    {0x1.948b0fcd6e9ep-1, {0x1.e27076e2af2e8p-3, -0x1.61578001e015ep-59}},
    {0x1.920fb49d0e229p-1, {0x1.ef0adcbdc5935p-3, 0x1.e8637950dc20dp-57}},
    {0x1.8f9c18f9c18fap-1, {0x1.fb9186d5e3e29p-3, 0x1.355519b0de535p-57}},
    {0x1.8d3018d3018d3p-1, {0x1.0402594b4d041p-2, -0x1.08ec217a5022dp-57}},
    {0x1.8acb90f6bf3aap-1, {0x1.0a324e27390e2p-2, 0x1.bdcfde8061c03p-56}},
    {0x1.886e5f0abb04ap-1, {0x1.1058bf9ae4ad4p-2, 0x1.3f415699663ecp-63}},
    {0x1.8618618618618p-1, {0x1.1675cababa60fp-2, 0x1.ce63eab883727p-61}},
    {0x1.83c977ab2beddp-1, {0x1.1c898c16999fbp-2, 0x1.9f1a39d500e3cp-56}},
    {0x1.8181818181818p-1, {0x1.22941fbcf7966p-2, -0x1.dbd7ac258a2bdp-58}},
    {0x1.7f405fd017f4p-1, {0x1.2895a13de86a4p-2, 0x1.7ad24c13f040fp-56}},
    {0x1.7d05f417d05f4p-1, {0x1.2e8e2bae11d31p-2, -0x1.1e99b72bd7bf2p-57}},
    {0x1.7ad2208e0ecc3p-1, {0x1.347dd9a987d56p-2, -0x1.16ea62c048cfbp-56}},
    {0x1.78a4c8178a4c8p-1, {0x1.3a64c556945eap-2, 0x1.cbcd735d03424p-60}},
    {0x1.767dce434a9b1p-1, {0x1.404308686a7e4p-2, -0x1.f79f6c1059cdbp-57}},
    {0x1.745d1745d1746p-1, {0x1.4618bc21c5ec2p-2, -0x1.7a42642661c62p-61}},
    {0x1.724287f46debcp-1, {0x1.4be5f957778a1p-2, -0x1.4b366b609027ap-58}},
    {0x1.702e05c0b817p-1, {0x1.51aad872df82ep-2, -0x1.d8db0a7cc1543p-56}},
    {0x1.6e1f76b4337c7p-1, {0x1.5767717455a6cp-2, -0x1.fb2a49af933e8p-57}},
    {0x1.6c16c16c16c17p-1, {0x1.5d1bdbf5809cap-2, -0x1.7dc9c7c23801fp-56}},
    {0x1.6a13cd153729p-1, {0x1.62c82f2b9c796p-2, -0x1.090a0dd59fe35p-58}},
};

// ln 2 in a part of 42 bits (e times it is exact for |e| < 2^11) and the rest.
constexpr double kLn2Part1 = 0x1.62e42fefa38p-1;
constexpr double kLn2Part2 = 0x1.ef35793c7673p-45;

// ln x for a normal x > 0, as hi + lo with an absolute error bound: x = m 2^e, m in [sqrt(1/2),
// sqrt(2)), m c = 1 + a + pe with c = the table's inverse near 1 / m (TwoProd exact, a = p - 1
// exact by Sterbenz, |a| <= 2^-7.52, |pe| <= 2^-53), and
//   ln x = e ln2 + (-ln c) + a + (pe (1 - a + a^2) + P(a)),  P(a) = ln(1 + a) - a to a^9
// (left out: a^10 / 10 < 2^-78, pe^2 and pe a^3 < 2^-75); the leading sums are TwoSums.
// Error: P <= a^2 / 2 by 16 roundings and the lower sum of six terms: below 2^-50.3 a^2; e times
// the rest of ln 2 (< 2^-102 |e|), its rounding and the table (2^-106): below 2^-94 |ln x|; with
// the series, below 2^-75. The bound takes 2^-49 a^2 + 2^-75 + 2^-94 |hi|.
[[gnu::always_inline]] inline Bounded LogOf(double x) {
  uint64_t bits = BitsOf(x);
  int e = static_cast<int>(bits >> 52) - 1023;
  double m = FromBits((bits & kMantissaBits) | 0x3FF0000000000000ull);
  if (m > kSqrt2) {
    m *= 0.5;
    ++e;
  }
  const double jd = NearestInteger((m - 1.0) * 128.0);
  const LogEntry& entry = kLogTable[static_cast<int>(jd) + kLogTableOffset];
  const DD p = TwoProd(m, entry.inverse);
  const double a = p.hi - 1.0;
  // Estrin's scheme (pairs of coefficients, then powers of a^2): a shorter chain than Horner's.
  const double a2 = a * a;
  const double a4 = a2 * a2;
  const double pa = a2 * (((-0.5 + a * (1.0 / 3.0)) + a2 * (-0.25 + a * 0.2)) +
                          a4 * ((-1.0 / 6.0 + a * (1.0 / 7.0)) + a2 * (-0.125 + a * (1.0 / 9.0))));
  const double ed = static_cast<double>(e);
  const DD s1 = TwoSum(ed * kLn2Part1, entry.minusLog.hi);
  const DD s2 = TwoSum(s1.hi, a);
  const double lo =
      s1.lo + s2.lo + (ed * kLn2Part2 + entry.minusLog.lo) + (p.lo * (1.0 - a + a * a) + pa);
  const DD l = TwoSum(s2.hi, lo);
  return {l.hi, l.lo, 0x1p-49 * (a * a) + 0x1p-75 + 0x1p-94 * std::fabs(l.hi)};
}

// The designs' bases: their logarithms are the double-double constants (error 2^-106).
[[gnu::always_inline]] inline bool KnownLog(double x, Bounded& l) {
  DD c{};
  if (x == 10.0) {
    c = kLn10;
  } else if (x == 2.0) {
    c = kLn2;
  } else if (x == 0.5) {
    c = Neg(kLn2);
  } else {
    return false;
  }
  l = {c.hi, c.lo, 0x1p-105 * std::fabs(c.hi)};
  return true;
}

// --- Arc tangent -------------------------------------------------------------------------------

// atan z for z = zh + zl, 0 <= zh <= 1, zl small, whose own error zErr carries over (the
// derivative is at most 1): c = j / 64 nearest zh, t = (z - c) / (1 + z c) with |t| <= 1 / 128,
// atan z = atan c + atan t. z - c is exact (zh - c exact by Sterbenz), 1 + z c is exact up to the
// rounding of its lower part, and t = t1 + t2 with one exact correction: within 2^-101 |t|.
//   atan t = t1 + (t2 (1 - w) + t1 w (-1/3 + w / 5 - w^2 / 7 + w^3 / 9)),  w = t1^2
// (left out: |t|^11 / 11 < 2^-73 |t|, and t2 w^2), and the sum with the table's atan c exact up
// to its lower parts (FastTwoSum: atan c >= atan(1 / 64) > |t| unless c = 0).
// Error: the series' correction (<= w |t| / 3, 8 roundings) and the lower sum: below
// 2^-51 w |t|; the table and t's error: below 2^-99 |h| (h at least half of atan c, or about
// t when c = 0). The bound takes 2^-50 w |t1| + 2^-72 |t1| + 2^-99 |h|.
[[gnu::always_inline]] inline Bounded AtanOf(double zh, double zl, double zErr) {
  const double jd = NearestInteger(zh * 64.0);
  const double c = jd * 0.015625;
  const double nh = zh - c;
  const DD zc = TwoProd(zh, c);
  const DD dh = FastTwoSum(1.0, zc.hi);
  const double dl = dh.lo + zc.lo + zl * c;
  const double inverse = 1.0 / dh.hi;  // as in Quotient
  const double t1 = nh * inverse;
  const DD p = TwoProd(t1, dh.hi);
  const double t2 = ((((nh - p.hi) - p.lo) + zl) - t1 * dl) * inverse;
  const double w = t1 * t1;
  const double series = t2 * (1.0 - w) + (t1 * w) * ((-1.0 / 3.0 + w * 0.2) +
                                                     (w * w) * (-1.0 / 7.0 + w * (1.0 / 9.0)));
  const DD& a = kAtanTable[static_cast<int>(jd)];
  const DD h = FastTwoSum(a.hi, t1);
  const double lo = h.lo + (a.lo + series);
  const double at = std::fabs(t1);
  const double err = zErr + 0x1p-50 * (w * at) + 0x1p-72 * at + 0x1p-99 * std::fabs(h.hi);
  return Normalised(h.hi, lo, err);
}

// c - b for the double-double constant c > |b.hi| (pi / 2 or pi less an arc): exact leading sum,
// the constant's lower part (2^-106) and two roundings of the lower sum.
[[gnu::always_inline]] inline Bounded ConstantLess(DD c, const Bounded& b) {
  const DD s = TwoSum(c.hi, -b.hi);
  const double lo = s.lo + (c.lo - b.lo);
  return Normalised(s.hi, lo, b.err + 0x1p-104);
}

}  // namespace

bool Sin(double x, double& result) {
  ReducedAngle r{};
  if (!ReduceAngle(x, r)) return false;
  return Accept(SineInQuadrant(TermsOf(r), r.quadrant), result);
}

bool Cos(double x, double& result) {
  ReducedAngle r{};
  if (!ReduceAngle(x, r)) return false;
  return Accept(SineInQuadrant(TermsOf(r), (r.quadrant + 1) & 3), result);
}

bool SinCos(double x, double& sine, double& cosine, bool& sineDone, bool& cosineDone) {
  ReducedAngle r{};
  sineDone = cosineDone = false;
  if (!ReduceAngle(x, r)) return false;
  const SinCosTerms s = TermsOf(r);
  sineDone = Accept(SineInQuadrant(s, r.quadrant), sine);
  cosineDone = Accept(SineInQuadrant(s, (r.quadrant + 1) & 3), cosine);
  return sineDone && cosineDone;
}

bool Tan(double x, double& result) {
  ReducedAngle r{};
  if (!ReduceAngle(x, r)) return false;
  Bounded n{};
  Bounded d{};
  const bool divide = TanTermsOf(r, n, d);
  if ((r.quadrant & 1) != 0) return Accept(Negated(WithAngleErr(Quotient(d, n), r.err)), result);
  // Near a multiple of pi the denominator is 1 exactly: the numerator is the result.
  return Accept(WithAngleErr(divide ? Quotient(n, d) : n, r.err), result);
}

// Above 1, atan x = pi / 2 - atan(1 / x), with 1 / x = q1 + q2 from one exact correction (its
// error below 2^-104 |q1|). Beyond 2^54 and below 2^-500 the double-double path answers.
bool Atan(double x, double& result) {
  const double a = std::fabs(x);
  if (!(a >= 0x1p-500 && a <= 0x1p54)) return false;
  Bounded b{};
  if (a <= 1.0) {
    b = AtanOf(a, 0.0, 0.0);
  } else {
    const double q1 = 1.0 / a;
    const DD p = TwoProd(q1, a);
    const double q2 = ((1.0 - p.hi) - p.lo) / a;
    b = ConstantLess(kHalfPi, AtanOf(q1, q2, 0x1p-104 * q1));
  }
  return Accept(x < 0.0 ? Negated(b) : b, result);
}

// acos x = 2 atan(sqrt((1 - |x|) / (1 + |x|))) for x >= 0 and pi less that for x < 0: the
// quotient of the two exact pairs (TwoSum) and its square root (one exact Newton correction),
// at most 1, come within 2^-102 relative of their exact values.
bool Acos(double x, double& result) {
  if (!(std::fabs(x) < 1.0)) return false;
  const double a = std::fabs(x);
  const DD n = TwoSum(1.0, -a);
  const DD d = TwoSum(1.0, a);
  const Bounded q = Quotient({n.hi, n.lo, 0.0}, {d.hi, d.lo, 0.0});
  const double s1 = std::sqrt(q.hi);
  const DD sq = TwoProd(s1, s1);
  const double s2 = (((q.hi - sq.hi) - sq.lo) + q.lo) / (2.0 * s1);
  const Bounded half = AtanOf(s1, s2, 0x1p-102 * s1);
  const Bounded twice = {2.0 * half.hi, 2.0 * half.lo, 2.0 * half.err};
  return Accept(x < 0.0 ? ConstantLess(kPi, twice) : twice, result);
}

bool Exp(double x, double& result) {
  if (!(x >= kExpFastLow && x <= kExpFastHigh)) return false;
  return AcceptScaled(ExpOf(x, 0.0), 0.0, result);
}

// pow(x, y) = exp(y ln x) for x > 0 (normal, not 1) and a finite y != 0 whose result is a normal
// double; everything else (the special values, negative bases) goes to the double-double path.
// y ln x is taken as TwoProd(y, l.hi) + y l.lo, so its error is |y| l.err plus the rounding of its
// lower part (u |zl|) and the product with l.lo (below 2^-105 |zh|); it enters exp's bound as a
// relative error.
bool Pow(double x, double y, double& result) {
  if (!(x >= 0x1p-1022 && x <= 0x1.fffffffffffffp1023 && x != 1.0)) return false;
  if (!(std::fabs(y) <= 0x1.fffffffffffffp1023) || y == 0.0) return false;
  Bounded l{};
  if (!KnownLog(x, l)) l = LogOf(x);
  const double estimate = y * l.hi;
  if (!(estimate >= kExpFastLow && estimate <= kExpFastHigh)) return false;
  const DD z = TwoProd(y, l.hi);
  const double zl = z.lo + y * l.lo;
  const double argumentErr =
      std::fabs(y) * l.err + 0x1p-52 * std::fabs(zl) + 0x1p-105 * std::fabs(z.hi);
  return AcceptScaled(ExpOf(z.hi, zl), argumentErr, result);
}

}  // namespace orvasonic::math::fast
