// The fast path's body, compiled twice: portable_math_fast.cpp for every processor and
// portable_math_fast_fused.cpp for processors with fused multiply-add (chosen at run time). Each
// includer first names the variant's namespace (HALVO_MATH_FAST_VARIANT), its exact product
// (HALVO_MATH_EXACT_PRODUCT: Dekker's TwoProd, or one fused multiply-add) and its exact remainder
// w - s^2 of a rounded square root s (HALVO_MATH_SQUARE_REMAINDER: from TwoProd's pair, or one
// fused multiply-add). Both are exact either way, so both variants compute the same bits.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/double_double.h"
#include "engine/portable_math_tables.h"

#if !defined(HALVO_MATH_FAST_VARIANT) || !defined(HALVO_MATH_EXACT_PRODUCT) || \
    !defined(HALVO_MATH_SQUARE_REMAINDER)
#error \
    "define the variant's namespace, exact product and square remainder before including this file"
#endif

// The fast path: reductions and tables like the double-double path's (and three tables of its
// own: tangents, arc cosine expansions, logarithms of inverses), but only the few operations whose
// rounding would dominate (the product of a table value with the reduced argument, the sum of the
// leading terms) are carried exactly; the polynomials, which are small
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
namespace orvasonic::math::HALVO_MATH_FAST_VARIANT {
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
// (|lo| at most half the spacing of the doubles at hi), except for the pairs that AcceptEnds
// decides, whose lo may be a little larger.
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

// The same decision for a pair hi + lo that need not be normalised: the exact value lies within
// err of hi + lo, and when the ends hi + (lo + err) and hi + (lo - err) round to the same double,
// every real between them does (rounding is monotonic): that double is the correctly rounded
// result. The ends' inner sums are rounded themselves, by at most u (|lo| + err): each caller's
// bound leaves room for that.
[[gnu::always_inline]] inline bool AcceptEnds(const Bounded& b, double& result) {
  const double up = b.hi + (b.lo + b.err);
  const double down = b.hi + (b.lo - b.err);
  if (up != down) return false;
  result = up;
  return true;
}

// --- Sine and cosine ---------------------------------------------------------------------------

// Arguments from 2^-500 (below, the cubes underflow) to the end of the exact reduction.
constexpr double kSmallestAngle = 0x1p-500;
// Up to here (below pi / 4) an angle needs no reduction.
constexpr double kNoReduction = 0.78;

// x = k pi / 2 + (hi + lo), |hi + lo| <= pi / 4 (and a little), quadrant = k mod 4.
struct ReducedAngle {
  double hi;
  double lo;
  double err;
  int quadrant;
  bool reduced;  // false: hi is the argument itself (lo, err and quadrant 0)
};

// k pi / 2 is taken in the three 33-bit parts of the double-double path: k times each part is
// exact (|k| < 2^20), x - k part1 is exact (Sterbenz: both within a factor 2) and the TwoSum with
// k part2 is exact, so the error is the rounding of lo - k part3 (at most u |lo|) and the part
// left out, |k| (pi / 2 - part1 - part2 - part3) < |k| 2^-103.
[[gnu::always_inline]] inline bool ReduceAngle(double x, ReducedAngle& r) {
  const double a = std::fabs(x);
  if (!(a >= kSmallestAngle && a < kExactReductionLimit)) return false;
  if (a <= kNoReduction) {  // the all-pass designs' angles, mostly: x itself, exactly
    r = {x, 0.0, 0.0, 0, false};
    return true;
  }
  const double k = NearestInteger(x * kTwoOverPi);
  const DD s = TwoSum(x - k * kHalfPi1, -k * kHalfPi2);
  r.hi = s.hi;
  r.lo = s.lo - k * kHalfPi3;
  r.err = std::fabs(k) * 0x1p-103 + std::fabs(r.lo) * 0x1p-52;
  r.quadrant = static_cast<int>(static_cast<int64_t>(k) & 3);
  r.reduced = true;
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

// kReduced false: the argument itself, whose lower part and error are zero, so that their terms
// drop out of the evaluation (a shorter chain for the designs' small angles).
template <bool kReduced>
[[gnu::always_inline]] inline SinCosTerms TermsOf(const ReducedAngle& r) {
  SinCosTerms s{};
  const double jd = NearestInteger(r.hi * 64.0);
  s.t = r.hi - jd * 0.015625;  // exact: within a factor 2 of jd / 64, or jd = 0
  s.tl = kReduced ? r.lo : 0.0;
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
  s.baseErr = kReduced ? r.err + std::fabs(s.t) * 0x1p-73 + 0x1p-50 * (4.0 * std::fabs(s.tl))
                       : std::fabs(s.t) * 0x1p-73;
  return s;
}

template <bool kReduced>
[[gnu::always_inline]] inline double SinTail(const SinCosTerms& s) {
  if constexpr (kReduced) return s.tl + (s.tl * s.cm + s.sm);
  return s.sm;
}
template <bool kReduced>
[[gnu::always_inline]] inline double CosTail(const SinCosTerms& s) {
  if constexpr (kReduced) return s.cm - s.tl * (s.t + s.sm);
  return s.cm;
}

template <bool kReduced>
[[gnu::always_inline]] inline Bounded SineOf(const SinCosTerms& s) {
  const DD p = HALVO_MATH_EXACT_PRODUCT(s.ca, s.t);
  const DD h = FastTwoSum(s.sa, p.hi);
  const double lo =
      h.lo + p.lo +
      (s.sal + s.cal * s.t + (s.ca * SinTail<kReduced>(s) + s.sa * CosTail<kReduced>(s)));
  const double err =
      s.baseErr + 0x1p-50 * (s.z * (std::fabs(s.sa) + std::fabs(s.t))) + 0x1p-96 * std::fabs(h.hi);
  return Normalised(h.hi, lo, err);
}

template <bool kReduced>
[[gnu::always_inline]] inline Bounded CosineOf(const SinCosTerms& s) {
  const DD p = HALVO_MATH_EXACT_PRODUCT(s.sa, s.t);
  const DD h = FastTwoSum(s.ca, -p.hi);
  const double lo =
      h.lo - p.lo +
      (s.cal - s.sal * s.t + (s.ca * CosTail<kReduced>(s) - s.sa * SinTail<kReduced>(s)));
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
      return SineOf<true>(s);
    case 1:
      return CosineOf<true>(s);
    case 2:
      return Negated(SineOf<true>(s));
    default:
      return Negated(CosineOf<true>(s));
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
  const DD p = HALVO_MATH_EXACT_PRODUCT(q1, d.hi);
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
template <bool kReduced>  // as in TermsOf
[[gnu::always_inline]] inline bool TanTermsOf(const ReducedAngle& r, Bounded& numerator,
                                              Bounded& denominator) {
  const double jd = NearestInteger(r.hi * 64.0);
  const double t = r.hi - jd * 0.015625;  // exact, as in TermsOf
  const double tl = kReduced ? r.lo : 0.0;
  const double z = t * t;
  const double z2 = z * z;  // Estrin's scheme, as in LogOf
  const double tm =
      (t * z) * ((1.0 / 3.0 + z * (2.0 / 15.0)) + z2 * (17.0 / 315.0 + z * (62.0 / 2835.0)));
  const double tauTail = kReduced ? tl + (tl * z + tm) : tm;
  const int j = static_cast<int>(jd);
  const DD& entry = kTanTable[j < 0 ? -j : j];
  const double th = j < 0 ? -entry.hi : entry.hi;
  const double tlow = j < 0 ? -entry.lo : entry.lo;
  const double at = std::fabs(t);
  const double tailErr = kReduced ? 0x1p-50 * (z * at + 4.0 * std::fabs(tl)) + 0x1p-76 * at
                                  : 0x1p-50 * (z * at) + 0x1p-76 * at;

  const DD n = FastTwoSum(th, t);
  numerator = Normalised(n.hi, n.lo + (tlow + tauTail), tailErr + 0x1p-99 * std::fabs(n.hi));
  const DD p = HALVO_MATH_EXACT_PRODUCT(th, t);
  const DD d = FastTwoSum(1.0, -p.hi);
  const double dl = d.lo - p.lo - (th * tauTail + tlow * (t + tauTail));
  denominator = Normalised(d.hi, dl, tailErr + 0x1p-99);
  return j != 0;
}

// Up to here an angle that needs no reduction takes SmallTangent: the bass and low corner designs'
// angles.
constexpr double kSmallTangentAngle = 0.03125;

// tan x for |x| <= 1 / 32 by its odd series, without the addition theorem's quotient:
//   tan x = x + x z P(z),  z = x^2,  P(z) = 1/3 + 2/15 z + 17/315 z^2 + 62/2835 z^3 + 1382/155925
//   z^4
// (left out: the x^13 term and beyond, below 2^-68 |x| for z <= 2^-10). The correction x z P is at
// most 0.3336 z |x|; its error: the roundings of z and x z (u each), P (the coefficient 1/3 and
// two additions: 2.5 u) and the last product (u), below 5.5 u relative, so below 2^-52.1 z |x|.
// The bound takes 2^-51 z |x| + 2^-67 |x|; the sum with x is exact (FastTwoSum: |x| is larger).
[[gnu::always_inline]] inline Bounded SmallTangent(double x) {
  const double z = x * x;
  const double z2 = z * z;
  const double p = (1.0 / 3.0 + z * (2.0 / 15.0)) +
                   z2 * ((17.0 / 315.0 + z * (62.0 / 2835.0)) + z2 * (1382.0 / 155925.0));
  const double ax = std::fabs(x);
  return Normalised(x, (x * z) * p, 0x1p-51 * (z * ax) + 0x1p-67 * ax);
}

[[gnu::always_inline]] inline Bounded WithAngleErr(Bounded q, double angleErr) {
  q.err += 1.01 * angleErr * (1.0 + q.hi * q.hi);
  return q;
}

// --- Arc cosine --------------------------------------------------------------------------------

// Two expansions on [0, 0.5], each at z0 = j / 64, j = 0 ... 32: for |x| <= 0.5 the arc sine's,
// asin(z0 + d), and beyond that of H(t) = acos(1 - t) / sqrt(2 t) = 2F1(1/2, 1/2; 3/2; t / 2),
// which is analytic up to t = 2 (where 1 - t = -1), so that acos near 1 needs no square root
// before its polynomial. An entry holds Taylor coefficients, a0 and a1 as pairs, the rest as
// doubles (to a9 for the arc sine, to a7 for H, whose coefficients fall faster), and its error
// bound's parts (see AcosInner): errD2 = 2^-49 times 1.01 times the sum of |a_k| 128^(2 - k) over
// the kept k >= 2, so that those terms are at most 2^49 errD2 d^2 for |d| <= 1 / 128, and errC =
// 1.01 times the terms left out, the sum of |a_k| 128^-k over the others (at most 2^-66.7 for the
// arc sine, near 0.5, and 2^-67.3 for H), plus 2^-95. In place of a0 the arc sine's entry holds
// pi / 2 - a0 and pi / 2 + a0 (pairs), the leading terms of acos z0 and acos -z0; H's holds the
// two parts of the bound together, errMax. 128 bytes an entry (alignas): its index is a shift,
// and it spans two cache lines.
struct alignas(128) AcosInnerEntry {
  DD k[2];  // pi / 2 - a0 (for x >= 0), pi / 2 + a0
  DD a1;
  double errD2;
  double errC;
  double a[8];  // a2 ... a9
};
struct alignas(128) AcosOuterEntry {
  DD a0;
  DD a1;
  double errMax;  // 2^-14 errD2 + errC: the bound at |d| = 1 / 128
  double a[6];    // a2 ... a7
};

constexpr AcosInnerEntry kAcosInnerTable[] = {
    {{{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54}, {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54}},
     {0x1p+0, 0x0p+0},
     0x1.58c1921cfb7a5p-59,
     0x1.724a7acc34ba4p-83,
     {0x0p+0, 0x1.5555555555555p-3, 0x0p+0, 0x1.3333333333333p-4, 0x0p+0, 0x1.6db6db6db6db7p-5,
      0x0p+0, 0x1.f1c71c71c71c7p-6}},
    {{{0x1.8e1faa994b573p+0, 0x1.653d597b63833p-56}, {0x1.961fbfef3a4bdp+0, 0x1.db757003b2a01p-54}},
     {0x1.0008006005004p+0, 0x1.80fc0e70d68c9p-54},
     0x1.2dcef6cda0e0bp-56,
     0x1.0b887b40320c7p-78,
     {0x1.001801e023027p-7, 0x1.55b561d69c1d9p-3, 0x1.80640f51d8b1ap-8, 0x1.3423707d8a98bp-4,
      0x1.40a37eb4c82d1p-8, 0x1.6fe7c7e95018dp-5, 0x1.18ec996b7bacp-8, 0x1.f6b63799a0df5p-6}},
    {{{0x1.8a1f5fe55274ap+0, 0x1.6b4b0a6a243f1p-58},
      {0x1.9a200aa3332e7p+0, -0x1.e1efea4416c31p-54}},
     {0x1.0020060140461p+0, -0x1.e3194a6d70f37p-59},
     0x1.1897ded4ac32ap-55,
     0x1.09b896f42a2aap-77,
     {0x1.00601e08c276bp-6, 0x1.56d61da71d91fp-3, 0x1.8190f57651b41p-7, 0x1.36f709ca192f4p-4,
      0x1.428fecb2dd781p-7, 0x1.7685ae5c79889p-5, 0x1.1bb69af2382f9p-7, 0x1.02d481ce8a302p-5}},
    {{{0x1.861e94fb43f93p+0, -0x1.73e619e79ed09p-59},
      {0x1.9e20d58d41a9ep+0, -0x1.bf9c08ce3788ap-54}},
     {0x1.00481e6e44059p+0, 0x1.03acae7576bffp-54},
     0x1.9ae6a93e47929p-55,
     0x1.959de7234a815p-77,
     {0x1.8144e465df56p-6, 0x1.58b94d7a886dep-3, 0x1.22a6a630e08e8p-6, 0x1.3bb6b206050e7p-4,
      0x1.e8b0bf3a8df99p-7, 0x1.81b246668f2e5p-5, 0x1.b0a02677abecbp-7, 0x1.0f88bf5c7121ep-5}},
    {{{0x1.821d0965ad9b7p+0, -0x1.37207fab281e8p-54},
      {0x1.a2226122d807ap+0, -0x1.283573e498c15p-55}},
     {0x1.00806050463f4p+0, -0x1.828b6295ee621p-54},
     0x1.0f0f1cbe2f43ap-54,
     0x1.16e0854e4bf8fp-76,
     {0x1.0181e23278b7fp-5, 0x1.5b61e9ddafe71p-3, 0x1.864f6db9edae1p-6, 0x1.427119fb2aadbp-4,
      0x1.4a5f258b28dc2p-6, 0x1.91a6dfa5adec1p-5, 0x1.271ec0e36e2b1p-6, 0x1.21d9766133866p-5}},
    {{{0x1.7e1a7c4201ea8p+0, 0x1.c87561d84247p-54}, {0x1.a624ee4683b88p+0, 0x1.b13d922924e78p-56}},
     {0x1.00c8eb92d0899p+0, -0x1.21bd3807a2df1p-56},
     0x1.51452f20e748ap-54,
     0x1.6b79d3c523427p-76,
     {0x1.42f3c358bf56fp-5, 0x1.5ed42868f5c98p-3, 0x1.ec64492a26c6ap-6, 0x1.4b3b3bb8bb4fdp-4,
      0x1.a47096ab28fccp-6, 0x1.a6b61a98ef9c9p-5, 0x1.7bee41e38745cp-6, 0x1.3a55082448586p-5}},
    {{{0x1.7a16ac1b2eec5p+0, 0x1.9324b6b2d601bp-54}, {0x1.aa28be6d56b6bp+0, 0x1.43401f5f6afe6p-55}},
     {0x1.0121e99650547p+0, -0x1.ef574385b7b2ap-54},
     0x1.943c68b45609dp-54,
     0x1.cb61aa7aa9045p-76,
     {0x1.851e62bfa7b8p-5, 0x1.631588e23b648p-3, 0x1.2ac723cfd763cp-5, 0x1.5630c74c11239p-4,
      0x1.01db090c55949p-5, 0x1.c14e6b9bd36ddp-5, 0x1.d89487c1a54c1p-6, 0x1.59bca8c47580ap-5}},
    {{{0x1.761156c34bba5p+0, 0x1.bcd3778889c04p-54}, {0x1.ae2e13c539e8bp+0, 0x1.dfc53b6807027p-56}},
     {0x1.018b8d7225808p+0, 0x1.5f957888f35b7p-56},
     0x1.d81cdca336481p-54,
     0x1.1ceee6d92c31fp-75,
     {0x1.c82935bc525d2p-5, 0x1.682ce69278d34p-3, 0x1.61401f0b4814ap-5, 0x1.6374b418a219cp-4,
      0x1.34ba3c6600d13p-5, 0x1.e1fd8373b6ebfp-5, 0x1.1f92fa17fafap-5, 0x1.810cc2928e2d2p-5}},
    {{{0x1.720a392c1d955p+0, -0x1.eb91490a4cb4ap-54},
      {0x1.b235315c680dcp+0, 0x1.02b07b66c1abcp-57}},
     {0x1.02061446ffa9ap+0, -0x1.3e4dd7a0f0c8dp-54},
     0x1.0e880c6d3e688p-53,
     0x1.5d6dbbdc19afcp-75,
     {0x1.061e8e8103b88p-4, 0x1.6e228e2a0d52fp-3, 0x1.99fc94d90435p-5, 0x1.7331fb4c6e147p-4,
      0x1.6b89bd1c4ff93p-5, 0x1.04ba61ae9f4bbp-4, 0x1.5903c0422cd36p-5, 0x1.b188268022b34p-5}},
    {{{0x1.6e010f3e31394p+0, 0x1.580ed59ab0c7dp-54}, {0x1.b63e5b4a5469cp+0, 0x1.b96be18fb5721p-55}},
     {0x1.0291c5a2914b9p+0, -0x1.99132ef934ec5p-54},
     0x1.31a0b7a9db4b2p-53,
     0x1.a990fb054c0f5p-75,
     {0x1.28c2562b1dbb8p-4, 0x1.750058a89f789p-3, 0x1.d56369ba8f121p-5, 0x1.859c814ebea71p-4,
      0x1.a712fe05a369dp-5, 0x1.1c477799bc02ap-4, 0x1.9a02418651aecp-5, 0x1.ecc6b4895d1e3p-5}},
    {{{0x1.69f593ae40a94p+0, -0x1.5100d5f4e547ap-56},
      {0x1.ba49d6da44f9dp+0, -0x1.76fb04203b2d4p-54}},
     {0x1.032ef3f5dc32cp+0, 0x1.b9f313919470ap-57},
     0x1.556f229533962p-53,
     0x1.0224b53ee3418p-74,
     {0x1.4c163be9c863ep-4, 0x1.7cd1cbdad651ap-3, 0x1.09f2314e3cd56p-4, 0x1.9af235aa4669dp-4,
      0x1.e839f4c62cc13p-5, 0x1.382baffe36223p-4, 0x1.e434955f7ffe2p-5, 0x1.1a6430f94de15p-4}},
    {{{0x1.65e77fd098172p+0, 0x1.4d16d2eebbdf3p-54}, {0x1.be57eab7ed8bep+0, 0x1.cf5be6e79f435p-55}},
     {0x1.03ddfd1f9dd13p+0, -0x1.c95a31ca69f7dp-59},
     0x1.7a0b3450c3b08p-53,
     0x1.389f085501efap-74,
     {0x1.7031b3ec22c6ap-4, 0x1.85a441225beb2p-3, 0x1.2afce8950b937p-4, 0x1.b37c72ee5a759p-4,
      0x1.180171efa661ap-4, 0x1.59098674f52e2p-4, 0x1.1cc8c531de934p-4, 0x1.4606e83a8e56p-4}},
    {{{0x1.61d68b6a25df9p+0, -0x1.7a2c2ff78a8a7p-55},
      {0x1.c268df1e5fc38p+0, -0x1.0e2521a1af39fp-54}},
     {0x1.049f4b0cadb3bp+0, 0x1.bb890653e497cp-54},
     0x1.9f8e37b2b5bcdp-53,
     0x1.7a80b2a126ccfp-74,
     {0x1.952d8a70fd76cp-4, 0x1.8f871364b45f7p-3, 0x1.4e153e6ec33c2p-4, 0x1.cf91aa6f3828bp-4,
      0x1.3fcca03287c26p-4, 0x1.7fa5ed07e4435p-4, 0x1.4e3a70e328fa4p-4, 0x1.7adc07fb4de3bp-4}},
    {{{0x1.5dc26c7ed99e7p+0, -0x1.bb630a356504bp-54},
      {0x1.c67cfe09ac04ap+0, -0x1.fb05ed01ef4e5p-59}},
     {0x1.057354707655fp+0, 0x1.58d85a325840bp-54},
     0x1.c6130f4302959p-53,
     0x1.caab517fa0e4bp-74,
     {0x1.bb241663384e7p-4, 0x1.9a8bd52d07cdp-3, 0x1.7385eae2eda93p-4, 0x1.ef976acc50af3p-4,
      0x1.6c2bfd3fd3a39p-4, 0x1.acef5e41c4bcap-4, 0x1.87dc51150705ep-4, 0x1.bad8d6d9adb87p-4}},
    {{{0x1.59aad71ced00fp+0, -0x1.b5b31565e9408p-57},
      {0x1.ca94936b98a22p+0, -0x1.9484d6f0b7571p-54}},
     {0x1.065a9d98132e6p+0, -0x1.549771762b513p-54},
     0x1.edb66eefa628bp-53,
     0x1.16632f00e8c2dp-73,
     {0x1.e231717821274p-4, 0x1.a6c69045eb07ep-3, 0x1.9ba2404c9cc04p-4, 0x1.0a0269f0229f8p-3,
      0x1.9de9c0e525a3dp-4, 0x1.e206b6dd81823p-4, 0x1.cb6a80d04ce9fp-4, 0x1.0438fb4962617p-3}},
    {{{0x1.558f7d24a5ef2p+0, -0x1.ceceb30ccb619p-55},
      {0x1.ceafed63dfb3fp+0, -0x1.c7a7c02e1d9ccp-55}},
     {0x1.0755b95b10b0ep+0, -0x1.f223ae7a5bbafp-54},
     0x1.0b4b8e3aea9c1p-52,
     0x1.52bd9d7c3e92bp-73,
     {0x1.0539db627862bp-3, 0x1.b44e1054d3541p-3, 0x1.c6c7a77648cap-4, 0x1.1eb2c7b821295p-3,
      0x1.d5f2faea626fbp-4, 0x1.102527c6624eep-3, 0x1.0d82379f994c2p-3, 0x1.335f00c6f32fap-3}},
    {{{0x1.51700e0c14b25p+0, -0x1.fd535474274b1p-61},
      {0x1.d2cf5c7c70f0cp+0, -0x1.c74092f48c309p-54}},
     {0x1.08654a2d4f6dbp+0, -0x1.fcd7aa9a877b8p-54},
     0x1.206b1bd44928bp-52,
     0x1.9d6280c3ffcb4p-73,
     {0x1.1a05a47498fd8p-3, 0x1.c33c3a5427fcp-3, 0x1.f55f5d410ffb9p-4, 0x1.362eb5f045f67p-3,
      0x1.0aaf844bee781p-3, 0x1.34b1f9c970a7cp-3, 0x1.3ca358067b593p-3, 0x1.6cd161309b906p-3}},
    {{{0x1.4d4c369e418c7p+0, -0x1.76a4fe3c08f41p-54},
      {0x1.d6f333ea4416ap+0, -0x1.5258ed85ae2c6p-56}},
     {0x1.098a035626467p+0, 0x1.079a4ca43d3c9p-57},
     0x1.364bc5f83a748p-52,
     0x1.fa2d99268c3fap-73,
     {0x1.2f8d908e98498p-3, 0x1.d3ae732e8c418p-3, 0x1.13f03ff0ec572p-3, 0x1.50d65ee118d16p-3,
      0x1.2ebc612dbc4d4p-3, 0x1.5fad407f66227p-3, 0x1.74b60ccdf5a33p-3, 0x1.b308461f1e921p-3}},
    {{{0x1.4923a0b52b60ep+0, -0x1.f01bb0090c2afp-54},
      {0x1.db1bc9d35a423p+0, 0x1.2703b35cbd5e4p-57}},
     {0x1.0ac4aa5195bf3p+0, -0x1.138c42820d226p-54},
     0x1.4d00f64f7c3a7p-52,
     0x1.371050122e3fcp-72,
     {0x1.45e49457b8d6p-3, 0x1.e5c6183ac4587p-3, 0x1.2f693e7e09901p-3, 0x1.6f1adb5c8ae8ap-3,
      0x1.57e4eb1106519p-3, 0x1.92541faf106e5p-3, 0x1.b7bc3ff02093bp-3, 0x1.04942168d6689p-2}},
    {{{0x1.44f5f2ede426cp+0, 0x1.da7ac3dc399ap-56}, {0x1.df49779aa17c4p+0, 0x1.be26156b7d1a6p-54}},
     {0x1.0c16186135911p+0, 0x1.d0c42851f934fp-54},
     0x1.649fcefde554bp-52,
     0x1.7fe23b5dac83p-72,
     {0x1.5d1f4f628f5f2p-3, 0x1.f9a90cf194a64p-3, 0x1.4d67fafd77761p-3, 0x1.9181765593578p-3,
      0x1.8714726ce0ad8p-3, 0x1.ce2ba7d8c6267p-3, 0x1.041c09b10f33bp-2, 0x1.399b2120d398dp-2}},
    {{{0x1.40c2d055ff46ep+0, -0x1.521b301b6239fp-54},
      {0x1.e37c9a32865c3p+0, -0x1.e48026084914cp-56}},
     {0x1.0d7f3c53851c3p+0, -0x1.95634658de958p-59},
     0x1.7d3f66a7c77e8p-52,
     0x1.dbd6cd58e6c16p-72,
     {0x1.755446452737bp-3, 0x1.07c130faff1d6p-2, 0x1.6e451a9f5f5c3p-3, 0x1.b8a7ae2299f55p-3,
      0x1.bd659333127ffp-3, 0x1.0a89831af219ep-2, 0x1.34a8081c9b80bp-2, 0x1.7b2e694968063p-2}},
    {{{0x1.3c89d81169158p+0, -0x1.d13efd9e8c303p-56},
      {0x1.e7b592771c8d9p+0, -0x1.56eb7a35d1731p-54}},
     {0x1.0f011c89781dap+0, -0x1.de4795ed6a448p-56},
     0x1.96f90d50c5ca5p-52,
     0x1.284c7bb6e1d16p-71,
     {0x1.8e9c25360fb82p-3, 0x1.13c18d3b33bfap-2, 0x1.9266aaacd0ef5p-3, 0x1.e548236d1a856p-3,
      0x1.fc2d497cd6888p-3, 0x1.34ad7378fd33bp-2, 0x1.6f7f54ac89338p-2, 0x1.cca497b24563ep-2}},
    {{{0x1.384aa4f79c6fdp+0, -0x1.59a79819a6fbp-54},
      {0x1.ebf4c590e9334p+0, -0x1.c64e860f3610bp-56}},
     {0x1.109cd94386664p+0, -0x1.825e2e62128bcp-54},
     0x1.b1e89bb4fbdadp-52,
     0x1.72d8ff4da2d99p-71,
     {0x1.a9120cbe5685ep-3, 0x1.20f18b0be2acp-2, 0x1.ba42a20e8ba32p-3, 0x1.0c2059c61b8f2p-2,
      0x1.2284782be1355p-2, 0x1.66f1d7d122428p-2, 0x1.b728803f36897p-2, 0x1.192a3fc3f438dp-1}},
    {{{0x1.3404cd2703134p+0, -0x1.88b1388ad6154p-54},
      {0x1.f03a9d61828fdp+0, -0x1.0a28044a79a78p-56}},
     {0x1.1253af413d3b5p+0, 0x1.5d2143ddf7dcdp-59},
     0x1.ce2ccf13fa6e6p-52,
     0x1.d29c3610dab7p-71,
     {0x1.c4d3ea6338818p-3, 0x1.2f711389ff8a4p-2, 0x1.e661eb1c69d77p-3, 0x1.294d070ff18d9p-2,
      0x1.4cf803fc0b3cfp-2, 0x1.a322664329898p-2, 0x1.076e975910b62p-1, 0x1.58f55ad316536p-1}},
    {{{0x1.2fb7e18d1d464p+0, -0x1.ea97e32ac11ebp-54},
      {0x1.f48788fb685cdp+0, 0x1.f5ca98d4c9f89p-58}},
     {0x1.1426fac0654dbp+0, -0x1.094cdd1bdfbcp-54},
     0x1.ebe7b3d0acf25p-52,
     0x1.273163e7482eap-70,
     {0x1.e202df90fb4b1p-3, 0x1.3f64af08aaa6ap-2, 0x1.0bb20b9b6a221p-2, 0x1.4ac896e03961dp-2,
      0x1.7ea574d1b4122p-2, 0x1.eb800c9c5d2ecp-2, 0x1.3d60fa4e04a35p-1, 0x1.a96f67c4bf48ap-1}},
    {{{0x1.2b636d61d4391p+0, 0x1.60826541d499ap-55}, {0x1.f8dbfd26b169fp+0, 0x1.848393c1a1341p-54}},
     {0x1.16183aeb573c3p+0, 0x1.8baf670d1405bp-56},
     0x1.059f90e7b014ap-51,
     0x1.77b436cc5932ap-70,
     {0x1.0061dcc826883p-2, 0x1.50f64bcbdfb22p-2, 0x1.2701f37c70ae5p-2, 0x1.71519dce85895p-2,
      0x1.b907f9bc1bf4dp-2, 0x1.2171636b39548p-1, 0x1.8018d3ade3b92p-1, 0x1.07c552a96596fp+0}},
    {{{0x1.2706f59416274p+0, -0x1.5885835006041p-54},
      {0x1.fd3874f46f7bdp+0, -0x1.cad6d935b9ec5p-56}},
     {0x1.182915c92f066p+0, -0x1.96040f1fedc7dp-56},
     0x1.162ea711a3dbp-51,
     0x1.e127e49463371p-70,
     {0x1.109fbef7deb6ep-2, 0x1.64562d09aa292p-2, 0x1.458e6f03ee033p-2, 0x1.9dce487781efcp-2,
      0x1.fdf49fcf1ed2fp-2, 0x1.56733ba605254p-1, 0x1.d311d218ee5b6p-1, 0x1.48f0395474708p+0}},
    {{{0x1.22a1f825892d7p+0, 0x1.40e4d2afe7dfcp-55},
      {0x1.00ceb9317e3adp+1, -0x1.35d6d17ab4378p-53}},
     {0x1.1a5b5cc659574p+0, -0x1.dab16f444e53ap-54},
     0x1.27b8bb3864d62p-51,
     0x1.3621d0164b6e9p-69,
     {0x1.21d207ca4ca5ep-2, 0x1.79bc0b9f13dedp-2, 0x1.67d914d3f69b1p-2, 0x1.d155e1b760053p-2,
      0x1.27d96e421efb7p-1, 0x1.97136076362edp-1, 0x1.1d6df25777019p+0, 0x1.9ca7b91a18f55p+0}},
    {{{0x1.1e33eb72bed71p+0, -0x1.b41eb0e80e515p-54},
      {0x1.0305bf8ae366p+1, -0x1.71c88b5662dd8p-58}},
     {0x1.1cb111f0a37bcp+0, -0x1.86634f69e42e2p-55},
     0x1.3a5855bb372d9p-51,
     0x1.9293ebee8d287p-69,
     {0x1.341278d2eebedp-2, 0x1.91687471015e6p-2, 0x1.8e7b9b5b3dd4fp-2, 0x1.069e7e5d35ba5p-1,
      0x1.588e5aa2f5378p-1, 0x1.e647c0e02135ap-1, 0x1.5ebde54c356bdp+0, 0x1.0476db8c324ffp+1}},
    {{{0x1.19bc3d64da8fep+0, -0x1.d01d72ffeef21p-54},
      {0x1.05419691d589ap+1, -0x1.fd8ee34ec2c68p-53}},
     {0x1.1f2c6e07c5944p+0, -0x1.78cb398dbb5d3p-59},
     0x1.4e2b60c266ce4p-51,
     0x1.0736bc440a1acp-68,
     {0x1.477e1764a53b6p-2, 0x1.aba673c3a4c6dp-2, 0x1.ba2d38394ad5fp-2, 0x1.29928bf012631p-1,
      0x1.92e497493946bp-1, 0x1.23f278d2e44a7p+0, 0x1.b178b88f23e24p+0, 0x1.4afb51a4c2419p+1}},
    {{{0x1.153a52890b55bp+0, 0x1.3a2398c45037fp-54},
      {0x1.07828bffbd26bp+1, -0x1.82af6930e25b9p-53}},
     {0x1.21cfe78a9e62ap+0, 0x1.be6debdf33777p-55},
     0x1.6353b7b2a7129p-51,
     0x1.5adf86b69e27p-68,
     {0x1.5c35b665d4687p-2, 0x1.c8cda1320fcb1p-2, 0x1.ebc9642da328p-2, 0x1.52886c9a5ab93p-1,
      0x1.d9225c6a3ecbep-1, 0x1.607458864a77dp+0, 0x1.0d7d27ade5071p+1, 0x1.a788247809bdcp+1}},
    {{{0x1.10ad850986a48p+0, -0x1.5a0fe1b564287p-54},
      {0x1.09c8f2bf7f7f4p+1, 0x1.c76a540bf7d4ap-53}},
     {0x1.249e3af272a2fp+0, -0x1.90699e6080472p-56},
     0x1.79f7d333a5cfep-51,
     0x1.cce723bf5bd0bp-68,
     {0x1.725e9b73b49e3p-2, 0x1.e944a5ba62b0ep-2, 0x1.122c37169efdap-1, 0x1.82bf37a2f1a3ap-1,
      0x1.17173471984fcp+0, 0x1.abf04eb435d2cp+0, 0x1.51401929e64efp+1, 0x1.10fc929389022p+2}},
    {{{0x1.0c152382d7366p+0, -0x1.ee6913347c2a6p-54},
      {0x1.0c152382d7366p+1, -0x1.ee6913347c2a6p-53}},
     {0x1.279a74590331cp+0, 0x1.34863e0792bedp-54},
     0x1.92439896f3719p-51,
     0x1.34e62ee51f37dp-67,
     {0x1.8a2345cc04426p-2, 0x1.06c22e8802d6ep-1, 0x1.328d364958a56p-1, 0x1.bbc51b62dcf93p-1,
      0x1.4ae18feda4c2cp+0, 0x1.055e46aa8225bp+1, 0x1.a8f48424a8f02p+1, 0x1.62ab812d94297p+2}},
};

constexpr AcosOuterEntry kAcosOuterTable[] = {
    {{0x1p+0, 0x0p+0},
     {0x1.5555555555555p-4, 0x1.5555555555555p-58},
     0x1.96e3fdbafc9eap-69,
     {0x1.3333333333333p-6, 0x1.6db6db6db6db7p-8, 0x1.f1c71c71c71c7p-10, 0x1.6e8ba2e8ba2e9p-11,
      0x1.1c4ec4ec4ec4fp-12, 0x1.c99999999999ap-14}},
    {{0x1.0055a27e0d033p+0, -0x1.d9ba10494c062p-54},
     {0x1.57c00cb5d6c4dp-4, 0x1.8deced3c499c1p-59},
     0x1.a12d837d6a664p-69,
     {0x1.37881f5649a74p-6, 0x1.759af49db2bdp-8, 0x1.002e186580d98p-9, 0x1.7c2bb78a33f3p-11,
      0x1.292670c09b386p-12, 0x1.e1fa19c1bb7fp-14}},
    {{0x1.00abe0c129e1ep+0, 0x1.7ceb0ee49d42ap-57},
     {0x1.5a3385d5c7ba5p-4, -0x1.eb397d8471235p-58},
     0x1.abf928839dfd8p-69,
     {0x1.3bf51056f6636p-6, 0x1.7dba76b193cc1p-8, 0x1.07be4b03969fdp-9, 0x1.8a69fcc33705cp-11,
      0x1.36adf4c51052cp-12, 0x1.fbdbb63294062p-14}},
    {{0x1.0102bcffd6acdp+0, -0x1.c2294c65d2e86p-55},
     {0x1.5caff17351901p-4, -0x1.60975acbf8597p-59},
     0x1.b74ff9ab35c11p-69,
     {0x1.407abbc04feb2p-6, 0x1.86179b807ab0cp-8, 0x1.0f97520c8d0e8p-9, 0x1.994ef15892486p-11,
      0x1.44f03651dc23ap-12, 0x1.0bacc14366cefp-13}},
    {{0x1.015a397cf0f1cp+0, -0x1.eebd6ccfe3ee3p-55},
     {0x1.5f3581be7b08bp-4, -0x1.5df80d0e7237dp-58},
     0x1.c33bc5a82bdap-69,
     {0x1.4519ddf1ae53p-6, 0x1.8eb4b6eeb1696p-8, 0x1.17bc85421094dp-9, 0x1.a8e39b5dc5e6bp-11,
      0x1.53f8dfaba4095p-12, 0x1.1a485b2f74257p-13}},
    {{0x1.01b2588811eebp+0, 0x1.7193e5d0a915fp-59},
     {0x1.61c46a67205d1p-4, 0x1.4776bfe432113p-58},
     0x1.cfc72f67b98p-69,
     {0x1.49d33a6eeae0ap-6, 0x1.97943856be4d1p-8, 0x1.20316aea481edp-9, 0x1.b93191cc95507p-11,
      0x1.63d46fa5d1888p-12, 0x1.29d06ecb77b7bp-13}},
    {{0x1.020b1c7df0575p+0, -0x1.dd547e329c1e5p-55},
     {0x1.645ce0ab901bap-4, 0x1.aa4517974743p-58},
     0x1.dcfdc2614a766p-69,
     {0x1.4ea79c34fc7a4p-6, 0x1.a0b8ac091d952p-8, 0x1.28f9babde3acap-9, 0x1.ca4306e05d77fp-11,
      0x1.74904aa670772p-12, 0x1.3a560694e4cd9p-13}},
    {{0x1.026487c8c5d71p+0, -0x1.5fd9b68dc3b6ep-54},
     {0x1.66ff1b67d5d7p-4, -0x1.40cf6c192d466p-58},
     0x1.eaec090e30d7p-69,
     {0x1.5397d613373e9p-6, 0x1.aa24bce43fec7p-8, 0x1.3219610c00db1p-9, 0x1.dc22d3468d653p-11,
      0x1.863acd2e1302p-12, 0x1.4beb8ea0b294cp-13}},
    {{0x1.02be9ce0b87cdp+0, 0x1.e5d09da2e0f04p-56},
     {0x1.69ab5325bc359p-4, -0x1.92f480cfede2dp-58},
     0x1.f99fa5c7d76a4p-69,
     {0x1.58a4c3097aab2p-6, 0x1.b3db36068dd81p-8, 0x1.3b9482183df5dp-9, 0x1.eedc8237524ep-11,
      0x1.98e36009dd6c2p-12, 0x1.5ea4f480de211p-13}},
    {{0x1.03195e4c483f1p+0, -0x1.5db10ad66eacbp-54},
     {0x1.6c61c22d908fp-4, 0x1.3614ea7f9ed8dp-59},
     0x1.0493b72a18b19p-68,
     {0x1.5dcf46ab9f2c9p-6, 0x1.bddf049c54181p-8, 0x1.456f7db7b8204p-9, 0x1.013e2f45b5126p-10,
      0x1.ac9a8e59f6103p-12, 0x1.7297ca569d2b4p-13}},
    {{0x1.0374cea0c0c9fp+0, -0x1.917bff5241c76p-54},
     {0x1.6f22a497b2ecp-4, -0x1.1753dfe42477ep-58},
     0x1.0cc9c5389e327p-68,
     {0x1.63184d8a79db3p-6, 0x1.c83339cba4b7dp-8, 0x1.4faef3321f01cp-9, 0x1.0b87c07312b39p-10,
      0x1.c1721d9b2befdp-12, 0x1.87db6d69da14dp-13}},
    {{0x1.03d0f082afcc8p+0, -0x1.018bbcddb49ebp-54},
     {0x1.71ee385efdf05p-4, 0x1.7db681adc40c7p-58},
     0x1.157acadd5ec36p-68,
     {0x1.6880cda2d3882p-6, 0x1.d2db0cc063b1dp-8, 0x1.5a57c56c813bfp-9, 0x1.1651ef8678809p-10,
      0x1.d77d27e7c692fp-12, 0x1.9e8930a915517p-13}},
    {{0x1.042dc6a65ffbfp+0, -0x1.c7ea28dce95d1p-55},
     {0x1.74c4bd7412f9dp-4, 0x1.447024c0a3c87p-59},
     0x1.1eb062a8911cp-68,
     {0x1.6e09c6d2b72bap-6, 0x1.ddd9dcdae5317p-8, 0x1.656f1f63f9fb8p-9, 0x1.21a42e44291fbp-10,
      0x1.eed038a92ee3dp-12, 0x1.b6bc8b80a5d82p-13}},
    {{0x1.048b53d05907bp+0, 0x1.634fffed6e2a6p-54},
     {0x1.77a675d1978bep-4, -0x1.528d08919126ap-60},
     0x1.287508dae83a4p-68,
     {0x1.73b4435583413p-6, 0x1.e9333403b700dp-8, 0x1.70fa78fefa889p-9, 0x1.2d866e568c709p-10,
      0x1.03c0b5fd47221p-11, 0x1.d0934d85b98b1p-13}},
    {{0x1.04e99ad5e4bcdp+0, -0x1.e97a72fe827ep-54},
     {0x1.7a93a5917200bp-4, 0x1.95773cad8bc91p-58},
     0x1.32d432b03a82ep-68,
     {0x1.7981584731c02p-6, 0x1.f4eac92767037p-8, 0x1.7cff9c3c8c568p-9, 0x1.3a012b17db906p-10,
      0x1.10d44881db27bp-11, 0x1.ec2dd7809eaedp-13}},
    {{0x1.05489e9d99995p+0, 0x1.d177637ec6a2bp-55},
     {0x1.7d8c930314681p-4, -0x1.15bd4acf6701dp-58},
     0x1.3dda6851259a3p-68,
     {0x1.7f72262f532e1p-6, 0x1.0082416eab204p-7, 0x1.8984aac99a709p-9, 0x1.471d74339b81dp-10,
      0x1.1eafa7cddd6cfp-11, 0x1.04d7ad3983ea5p-12}},
    {{0x1.05a8621feb16bp+0, -0x1.e5b33b1407c5fp-56},
     {0x1.809186c2e57ddp-4, -0x1.3dcb4d6069407p-61},
     0x1.499561c021a8ap-68,
     {0x1.8587d99442dc5p-6, 0x1.06c23d1e75be4p-7, 0x1.9690240516175p-9, 0x1.54e4f93499575p-10,
      0x1.2d60a8c5df582p-11, 0x1.149f0ea536792p-12}},
    {{0x1.0608e867bff3p+0, 0x1.cbef5d8580027p-55},
     {0x1.83a2cbd2d8ba1p-4, 0x1.f59b29d17ecb7p-58},
     0x1.56142721db706p-68,
     {0x1.8bc3ab9724c6bp-6, 0x1.0d377ef2612d3p-7, 0x1.a428eb7ca4266p-9, 0x1.636216164bd0dp-10,
      0x1.3cf637ea5652p-11, 0x1.2581e5025d602p-12}},
    {{0x1.066a34930ec8dp+0, -0x1.480f445fedad1p-54},
     {0x1.86c0afb447a74p-4, -0x1.ea664dc58fe2cp-58},
     0x1.636734cdb9e1p-68,
     {0x1.9226e29948d98p-6, 0x1.13e44a9be28d4p-7, 0x1.b2564fec71bedp-9, 0x1.729fe0f2f091ap-10,
      0x1.4d8072330c5d1p-11, 0x1.3796e19346f1dp-12}},
    {{0x1.06cc49d38146cp+0, -0x1.b55394f4fc07bp-55},
     {0x1.89eb82831feecp-4, 0x1.a6bff32492805p-58},
     0x1.71a0a3a26c2e5p-68,
     {0x1.98b2d2eb9bb1fp-6, 0x1.1acb01ea3c0e2p-7, 0x1.c12012cdd97bcp-9, 0x1.82aa38ea7698bp-10,
      0x1.5f10c060bee1cp-11, 0x1.4af6c13f58f61p-12}},
    {{0x1.072f2b6f1e601p+0, -0x1.2dcbb0541997p-54},
     {0x1.8d2397127aebap-4, 0x1.ead0c497955fbp-58},
     0x1.80d4562b8e55fp-68,
     {0x1.9f68df88da518p-6, 0x1.21ee26a5900d9p-7, 0x1.d08e7081aa23cp-9, 0x1.938dd66155e57p-10,
      0x1.71b9f509d6d95p-11, 0x1.5fbc812983428p-12}},
    {{0x1.0792dcc0fbd2p+0, -0x1.5bf23ee4f9d54p-56},
     {0x1.9069430ab5089p-4, 0x1.c8a8a8d82345fp-59},
     0x1.91182b393626p-68,
     {0x1.a64a7adb4cd8p-6, 0x1.29505c8bebd81p-7, 0x1.e0aa292427d0ep-9, 0x1.a5585cb9dfca4p-10,
      0x1.85906daf68e6ep-11, 0x1.7605991beed01p-12}},
    {{0x1.07f76139f761dp+0, 0x1.fa1046481bb82p-54},
     {0x1.93bcdf091cca5p-4, 0x1.859d9515dcfbep-58},
     0x1.a28436a0fc528p-68,
     {0x1.ad59278edc42ap-6, 0x1.30f46b730f805p-7, 0x1.f17c8a1a4cc81p-9, 0x1.b8186dae6882cp-10,
      0x1.9aaa373103b3p-11, 0x1.8df23c7e851adp-12}},
    {{0x1.085cbc61783c1p+0, 0x1.0a6e9efa20176p-54},
     {0x1.971ec6c1531e3p-4, 0x1.dcdda2216190cp-61},
     0x1.b53300fa506bp-68,
     {0x1.b49679706890dp-6, 0x1.38dd4191f972p-7, 0x1.0187bc34b2094p-8, 0x1.cbddbe76f715p-10,
      0x1.b11f3600661f8p-11, 0x1.a7a5a2a5fd828p-12}},
    {{0x1.08c2f1d638e4cp+0, 0x1.b47c159534a3dp-56},
     {0x1.9a8f592078624p-4, -0x1.ea339145b65cdp-58},
     0x1.c941cf462d9d8p-68,
     {0x1.bc04165b57aacp-6, 0x1.410df5f58441fp-7, 0x1.0ab6bdf5ed2c8p-8, 0x1.e0b92ee9fc1bcp-10,
      0x1.c909528232c72p-11, 0x1.c3465764a5942p-12}},
    {{0x1.092a054f1a2fcp+0, -0x1.2f657224e983p-54},
     {0x1.9e0ef87243a2bp-4, -0x1.57d2ed459a16p-59},
     0x1.ded0f39544e7p-68,
     {0x1.c3a3b7366a272p-6, 0x1.4989cb23b4883p-7, 0x1.1450e5bc0b8f6p-8, 0x1.f6bce2ccfcf4ep-10,
      0x1.e284aa164ec93p-11, 0x1.e0fe94e59eea6p-12}},
    {{0x1.0991fa9bffbf4p+0, -0x1.ca1140a1abbf4p-58},
     {0x1.a19e0a8823b7fp-4, 0x1.172dbbab96f26p-61},
     0x1.f60427e831e83p-68,
     {0x1.cb772900f9c1dp-6, 0x1.525431f1ac231p-7, 0x1.1e5c2d082fd6ap-8, 0x1.06fe2ec81dd1fp-9,
      0x1.fdafc5520b4a3p-11, 0x1.007e53ffb8dfap-11}},
    {{0x1.09fad5a6b68f9p+0, 0x1.aa1f06e92964ep-56},
     {0x1.a53cf8e28c50dp-4, -0x1.45c9a6949f611p-58},
     0x1.07817a5a20481p-67,
     {0x1.d3804df1de349p-6, 0x1.5b70cc909912p-7, 0x1.28def29a9a832p-8, 0x1.1346505ba2276p-9,
      0x1.0d55ea03e4825p-10, 0x1.11b9b02a28bf3p-11}},
    {{0x1.0a649a73e61f2p+0, 0x1.74ac0d817e9c7p-55},
     {0x1.a8ec30dc9389p-4, -0x1.8ab1c0eef300cp-60},
     0x1.14fc9256e2842p-67,
     {0x1.dbc11ea95061dp-6, 0x1.64e371d66132cp-7, 0x1.33e0023b2ba75p-8, 0x1.2042269c0568fp-9,
      0x1.1cce77e5e23b7p-10, 0x1.244d46e311babp-11}},
    {{0x1.0acf4d240ccc4p+0, 0x1.da890f3b40bd3p-54},
     {0x1.acac23da07796p-4, 0x1.0597dbd213462p-58},
     0x1.238ba3dc2d0d9p-67,
     {0x1.e43bab7741a9p-6, 0x1.6eb030c742d08p-7, 0x1.3f669d30d2577p-8, 0x1.2dfde411826eap-9,
      0x1.2d5532de42b3ap-10, 0x1.3857c67d9fdd2p-11}},
    {{0x1.0b3af1f4880bbp+0, 0x1.f450fb78d32bap-56},
     {0x1.b07d4778263adp-4, 0x1.d533e28ec4262p-58},
     0x1.3349a39387ef7p-67,
     {0x1.ecf21db7be0e7p-6, 0x1.78db5466257c2p-7, 0x1.4b7a83793930dp-8, 0x1.3c86b17849c08p-9,
      0x1.3eff8437b943ep-10, 0x1.4dfaf27817389p-11}},
    {{0x1.0ba78d40a926p+0, -0x1.57b07a441e242p-54},
     {0x1.b46015c12626p-4, 0x1.c432b259a1424p-58},
     0x1.445486e640dc3p-67,
     {0x1.f5e6b94713f33p-6, 0x1.836967d1e89ffp-7, 0x1.5823fdd3e860ep-8, 0x1.4beac3eda1c78p-9,
      0x1.51e4c57fe45aap-10, 0x1.655bfbedd8d6ap-11}},
    {{0x1.0c152382d7366p+0, -0x1.ee6913347c2a6p-54},
     {0x1.b8550d62bfb6dp-4, -0x1.d10aec3f116d5p-58},
     0x1.56cda35f8ebf2p-67,
     {0x1.ff1bde0fa3ca3p-6, 0x1.8e5f3ab69f6abp-7, 0x1.656be8b63a4dfp-8, 0x1.5c39755d8f6abp-9,
      0x1.661e733020405p-10, 0x1.7ea3e4ff6f5ffp-11}},
};

// u + kAcosIndexShift rounds u to a multiple of 1 / 64: the doubles there are 2^-6 apart.
constexpr double kAcosIndexShift = 0x1.8p46;

// u = z0 + d for 0 <= u <= 0.5: z0 = j / 64 nearest, d exact (Sterbenz, or z0 = 0), |d| <= 1 /
// 128; j from the low bits of the shifted sum (as in ExpOf), at most 32.
struct AcosReduced {
  int j;
  double d;
};
[[gnu::always_inline]] inline AcosReduced AcosReduce(double u) {
  const double shifted = u + kAcosIndexShift;
  return {static_cast<int>(BitsOf(shifted) & 63), u - (shifted - kAcosIndexShift)};
}

// a2 d^2 + ... + a9 d^9 (or to a7 d^7 for H, whose coefficients fall faster) by the powers of d,
// so that its terms wait on one multiplication each (Estrin's scheme), the powers taken times
// sigma (-1 or 1: exact) where the caller wants the tail's sign changed: within 9 u of the sum of
// the terms' magnitudes, with the coefficients' roundings.
[[gnu::always_inline]] inline double AcosTail(const double (&a)[8], double d, double sd2,
                                              double d2) {
  const double sd4 = sd2 * d2;
  return (sd2 * (a[0] + a[1] * d) + sd4 * (a[2] + a[3] * d)) +
         ((sd4 * d2) * (a[4] + a[5] * d) + (sd4 * (d2 * d2)) * (a[6] + a[7] * d));
}
[[gnu::always_inline]] inline double AcosTail(const double (&a)[6], double d, double d2) {
  const double d4 = d2 * d2;
  return (d2 * (a[0] + a[1] * d) + d4 * (a[2] + a[3] * d)) + (d4 * d2) * (a[4] + a[5] * d);
}

// acos x for |x| <= 0.5 (u = |x|): acos x = pi / 2 - sign(x) asin |x| = k + sigma (a1 d + T),
// T = a2 d^2 + ... + a9 d^9, with k the entry's pair for the sign and sigma = -sign(x). The
// product a1 sigma d is exact (TwoProd), the leading sum too (FastTwoSum: |k| >= pi / 3 > |a1 d|).
// Error: T within 12 u 2^49 errD2 d^2 with the lower sum's roundings (below errD2's factor 16 /
// 12 with the bound's own roundings); the terms left out, the first part of errC; k's and a1's
// pairs (2^-105 |hi|), the other roundings of the lower sum (terms below 2^-51 |hi|) and those of
// AcceptEnds' ends, u (|lo| + err): below 2^-100 |hi| < 2^-98.9, inside errC's 2^-95.
[[gnu::always_inline]] inline bool AcosInner(double x, double a, double& result) {
  const AcosReduced r = AcosReduce(a);
  const AcosInnerEntry& e = kAcosInnerTable[r.j];
  const uint64_t negative = BitsOf(x) >> 63;
  const DD& k = e.k[negative];
  const double sigma = FromBits(BitsOf(-1.0) ^ (negative << 63));
  const double sd = sigma * r.d;  // exact, as every product with sigma = -1 or 1
  const double d2 = r.d * r.d;
  const DD p = HALVO_MATH_EXACT_PRODUCT(e.a1.hi, sd);
  const DD f = FastTwoSum(k.hi, p.hi);
  const double lo = (f.lo + (k.lo + (p.lo + e.a1.lo * sd))) + AcosTail(e.a, r.d, sigma * d2, d2);
  return AcceptEnds({f.hi, lo, e.errD2 * d2 + e.errC}, result);
}

// acos x for |x| > 0.5: with t = 1 - |x| (exact, Sterbenz) acos |x| = S G, S = sqrt(2 t), G =
// H(t) = a0 + a1 d + T, and acos x = c + sigma S G with c = 0, sigma = 1 for x > 0 and c = pi,
// sigma = -1 for x < 0. The product a1 d is exact (TwoProd) and the leading sum of G too
// (FastTwoSum: a0 >= 1 > |a1 d|). S = s1 + s2, the rounded root and one exact Newton correction
// as in SqrtPair, with 1 / (2 s1) taken as s1 times the inverse of 2 (2 t), ready before the root
// (within 2^-51: s2 within 2^-103 s1). sigma S Gh is exact (TwoProd), and c + sigma S G an exact
// leading sum again (FastTwoSum: pi > |S G|, or c = 0) and a lower sum.
// Error: in G, T and the lower sums' roundings: below 12 u 2^49 errD2 d^2 + 2^-100 |Gh|, with
// the table's pairs; the dropped terms, the first part of errC. The lower products of S G, their
// sum and S's error add below 2^-100 |S G|, and G's error carries over times S; as |Gh| <= 1.06,
// below s1 2^-98 in all, inside errC. The final lower sum rounds a few times more (on terms below
// 2^-50 |hi|, exactly for c = 0 but for the S G terms), c's pair is within 2^-104, and the ends
// of AcceptEnds round by at most u (|lo| + err): below 2^-100 |hi| (|hi| <= pi), the end's err for
// x < 0, or below s1 2^-100 for x > 0, inside errC. So err = s1 (errD2 d^2 + errC) + end err, taken
// at its largest, |d| = 1 / 128: errMax (errD2 d^2 stays below 2^-68 here, so that the bound
// loses nothing that matters).
struct AcosOuterEnd {
  DD c;
  double sigma;
  double err;
};
constexpr AcosOuterEnd kAcosOuterEnds[] = {
    {{0.0, 0.0}, 1.0, 0.0},  // x > 0.5: S G
    {kPi, -1.0, 0x1p-95},    // x < -0.5: pi - S G
};

[[gnu::always_inline]] inline bool AcosOuter(double x, double a, double& result) {
  const double t = 1.0 - a;
  const AcosReduced r = AcosReduce(t);
  const AcosOuterEntry& e = kAcosOuterTable[r.j];
  const AcosOuterEnd& end = kAcosOuterEnds[BitsOf(x) >> 63];

  const double tt = t + t;
  const double halfInverse = 0.5 / tt;
  const double s1 = std::sqrt(tt);
  const double s2 = HALVO_MATH_SQUARE_REMAINDER(tt, s1) * (s1 * halfInverse);

  const double d2 = r.d * r.d;
  const DD p = HALVO_MATH_EXACT_PRODUCT(e.a1.hi, r.d);
  const DD g = FastTwoSum(e.a0.hi, p.hi);
  const double sg = end.sigma * g.hi;  // exact, as every product with sigma = -1 or 1
  const DD m = HALVO_MATH_EXACT_PRODUCT(s1, sg);
  const DD f = FastTwoSum(end.c.hi, m.hi);
  // The lower terms in the order they are ready: the tail and f.lo last.
  const double ss1 = end.sigma * s1;
  const double small = (g.lo + p.lo) + (e.a0.lo + e.a1.lo * r.d);
  const double rest = end.c.lo + (m.lo + (s2 * sg + ss1 * small));
  const double lo = (rest + ss1 * AcosTail(e.a, r.d, d2)) + f.lo;
  return AcceptEnds({f.hi, lo, s1 * e.errMax + end.err}, result);
}

// --- Exponential -------------------------------------------------------------------------------

// Arguments whose exp is a normal double (exp(-707) > 2^-1021, exp(709) < the largest double).
constexpr double kExpFastLow = -707.0;
constexpr double kExpFastHigh = 709.0;
constexpr double kExpFastLimit = 707.0;  // exp's own: |x| up to here

struct ScaledBounded {
  Bounded m;  // about 1 ... 2
  int k;      // the result is m 2^k
};

// exp(zh + zl), |zl| <= 2^-40 |zh|: zh + zl = n ln2 / 256 + rh + rl, exp = 2^(n / 256) exp(r)
// with |r| <= ln2 / 512 + tiny < 2^-9.5. n times the high part is exact (|n| < 2^18) and rh = zh
// less it too (Sterbenz: both within a factor 2 unless n = 0); rl = zl - n low is small (|n low|
// < 2^-26.2) and stays apart, so that the reduction needs no exact sum: its error is the rounding
// of rl (below 2^-79) and n times the parts' own error (below 2^-81).
//   exp(rh + rl) = (1 + rh + q)(1 + rl + rl^2 / 2 + ...),  q = exp(rh) - 1 - rh by Taylor to rh^5
// (left out: r^6 / 6! < 2^-66.5, rl^3 / 6 and rl^2 q below 2^-72), and with T = 2^(j / 256) from
// the table
//   exp(z) 2^-k = Th + Th rh + (early + tail),
//   early = Tl + Tl rh + Th rl (1 + rh)(1 + rl / 2),  tail = Th (1 + rl) q,
// the product Th rh exact (TwoProd), the leading sum exact (FastTwoSum, Th >= 1 > |rh|). Apart
// from the polynomial, whose result comes last, so that the chain after it is one multiplication
// (folded into its powers) and one addition; early is ready long before.
//
// Error, relative to the result (which is at least 0.998 Th): the left-out Tl (q + rl) < 2^-73
// Th; tail <= 2^-20 Th, its factor Th (1 + rl) rounded once and its 7 further operations:
// 2^-70 Th; the lower sums (terms below 2^-19.9 Th, six additions) 2^-70 Th; the table 2^-106 Th,
// the series 2^-66.5 Th, the reduction below 2^-78: together below 2^-66 of the result. The bound
// takes 2^-65, which also covers AcceptScaled's roundings.
constexpr double kExpRelativeErr = 0x1p-65;

// kLowerPart false: zl is zero (exp itself), and rl is -n low without the subtraction from zero.
template <bool kLowerPart>
[[gnu::always_inline]] inline ScaledBounded ExpOf(double zh, double zl) {
  // n as a double and as an integer, the latter from the low bits of the shifted sum (two's
  // complement there too), so that no conversion waits for n.
  const double shifted = zh * k256OverLn2 + kRoundingShift;
  const double n = shifted - kRoundingShift;
  const int ni = static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(BitsOf(shifted))));
  const double rh = zh - n * kLn2Over256High;
  const double rl = kLowerPart ? zl - n * kLn2Over256Low : n * -kLn2Over256Low;
  const int j = ni & 255;  // two's complement: n mod 256 also for negative n
  const DD& t = kExp2Table[j];
  const double thrl = t.hi * rl;
  const double scale = t.hi + thrl;  // Th (1 + rl)
  const double r2 = rh * rh;         // Estrin's scheme, as in LogOf
  const double sr2 = scale * r2;
  const double tail =
      sr2 * (0.5 + rh * (1.0 / 6.0)) + (sr2 * r2) * (1.0 / 24.0 + rh * (1.0 / 120.0));
  const DD p = HALVO_MATH_EXACT_PRODUCT(t.hi, rh);
  const DD h = FastTwoSum(t.hi, p.hi);
  const double w = thrl + thrl * rh;  // Th rl (1 + rh)
  const double early = (h.lo + p.lo) + (t.lo + (t.lo * rh + (w + w * (0.5 * rl))));
  const double lo = early + tail;
  // Left as the leading sum and its lower part (|lo| below 2^-19.9 h.hi): AcceptScaled rounds it.
  return {{h.hi, lo, kExpRelativeErr * h.hi}, (ni - j) >> 8};  // ni - j: a multiple of 256
}

// The scaled result, when its rounding is proven (AcceptEnds; exact scaling: the result is
// normal). The ends' inner sums round by at most 2^-53 (|lo| + err) < 2^-72 hi (|lo| below
// 2^-19.9 hi); ExpOf's bound, 2^-65 hi where it found 2^-66 of the result (at least 0.998 hi),
// leaves more than that, and so does the argument's error, taken 1.01 times: the rounded ends
// still enclose the exact value.
[[gnu::always_inline]] inline bool AcceptScaled(const ScaledBounded& e, double& result) {
  double m = 0.0;
  if (!AcceptEnds(e.m, m)) return false;
  result = m * PowerOfTwo(e.k);
  return true;
}

// argumentErr is the argument's own error d, a relative error of the result (exp(z + d) = exp(z)
// (1 + d + ...)).
[[gnu::always_inline]] inline ScaledBounded WithArgumentErr(ScaledBounded e, double argumentErr) {
  e.m.err += 1.01 * argumentErr * e.m.hi;
  return e;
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
  const DD p = HALVO_MATH_EXACT_PRODUCT(m, entry.inverse);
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
  const DD zc = HALVO_MATH_EXACT_PRODUCT(zh, c);
  const DD dh = FastTwoSum(1.0, zc.hi);
  const double dl = dh.lo + zc.lo + zl * c;
  const double inverse = 1.0 / dh.hi;  // as in Quotient
  const double t1 = nh * inverse;
  const DD p = HALVO_MATH_EXACT_PRODUCT(t1, dh.hi);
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

// c - b for the double-double constant c > |b.hi| (pi / 2 or pi less an arc): exact leading sum
// (FastTwoSum: c is the larger), the constant's lower part (2^-106) and two roundings of the lower
// sum.
[[gnu::always_inline]] inline Bounded ConstantLess(DD c, const Bounded& b) {
  const DD s = FastTwoSum(c.hi, -b.hi);
  const double lo = s.lo + (c.lo - b.lo);
  return Normalised(s.hi, lo, b.err + 0x1p-104);
}

// --- Fourth root (pow(x, 0.25)) -----------------------------------------------------------------

// Where the square roots' remainders stay normal and the products exact (Veltkamp's split needs
// its factor below 2^995; the square roots are below 2^511).
constexpr double kFourthRootLow = 0x1p-960;
constexpr double kFourthRootHigh = 0x1p1020;

// s + c with s = RN(sqrt(v + vl)) and one Newton correction c. The remainder v - s^2 of a correctly
// rounded square root is a double (a classic property of the rounded root), computed exactly
// (HALVO_MATH_SQUARE_REMAINDER); the lower part vl joins it with one rounding. Then
//   sqrt(v + vl) = s + rem / (2 s) - rem^2 / (8 s^3) + ...
// with |rem| below 2^-51 v (v = s^2 (1 + e), |e| <= 2^-52, and vl tiny): the left-out term is
// below 2^-105 s, the correction's two roundings and the rounding of rem + vl below 2^-104 s.
struct RootPair {
  double s;
  double c;
};
[[gnu::always_inline]] inline RootPair SqrtPair(double v, double vl) {
  const double s = std::sqrt(v);
  const double rem = HALVO_MATH_SQUARE_REMAINDER(v, s) + vl;
  return {s, rem * (0.5 / s)};
}

// x^(1/4) = sqrt(sqrt(x)) exactly, as two corrected square roots: the first pair is within
// 2^-103 s of sqrt x (its own 2^-104 and the dropped s c^2 term), which moves the fourth root by
// half that relative; the second pair adds its own 2^-103: the bound takes 2^-100 of the result.
[[gnu::always_inline]] inline Bounded FourthRootOf(double x) {
  const RootPair half = SqrtPair(x, 0.0);
  const RootPair quarter = SqrtPair(half.s, half.c);
  return Normalised(quarter.s, quarter.c, 0x1p-100 * quarter.s);
}

[[gnu::always_inline]] inline bool SinPath(double x, double& result) {
  ReducedAngle r{};
  if (!ReduceAngle(x, r)) return false;
  if (!r.reduced) return Accept(SineOf<false>(TermsOf<false>(r)), result);
  return Accept(SineInQuadrant(TermsOf<true>(r), r.quadrant), result);
}

[[gnu::always_inline]] inline bool CosPath(double x, double& result) {
  ReducedAngle r{};
  if (!ReduceAngle(x, r)) return false;
  if (!r.reduced) return Accept(CosineOf<false>(TermsOf<false>(r)), result);
  return Accept(SineInQuadrant(TermsOf<true>(r), (r.quadrant + 1) & 3), result);
}

[[gnu::always_inline]] inline bool SinCosPath(double x, double& sine, double& cosine,
                                              bool& sineDone, bool& cosineDone) {
  ReducedAngle r{};
  sineDone = cosineDone = false;
  if (!ReduceAngle(x, r)) return false;
  if (!r.reduced) {
    const SinCosTerms s = TermsOf<false>(r);
    sineDone = Accept(SineOf<false>(s), sine);
    cosineDone = Accept(CosineOf<false>(s), cosine);
  } else {
    const SinCosTerms s = TermsOf<true>(r);
    sineDone = Accept(SineInQuadrant(s, r.quadrant), sine);
    cosineDone = Accept(SineInQuadrant(s, (r.quadrant + 1) & 3), cosine);
  }
  return sineDone && cosineDone;
}

template <bool kReduced>
[[gnu::always_inline]] inline bool TanOfReduced(const ReducedAngle& r, double& result) {
  Bounded n{};
  Bounded d{};
  const bool divide = TanTermsOf<kReduced>(r, n, d);
  if (kReduced && (r.quadrant & 1) != 0) {
    return Accept(Negated(WithAngleErr(Quotient(d, n), r.err)), result);
  }
  // Near a multiple of pi the denominator is 1 exactly: the numerator is the result.
  const Bounded q = divide ? Quotient(n, d) : n;
  return Accept(kReduced ? WithAngleErr(q, r.err) : q, result);
}

[[gnu::always_inline]] inline bool TanPath(double x, double& result) {
  ReducedAngle r{};
  if (!ReduceAngle(x, r)) return false;
  if (r.reduced) return TanOfReduced<true>(r, result);
  if (std::fabs(r.hi) <= kSmallTangentAngle) return Accept(SmallTangent(r.hi), result);
  return TanOfReduced<false>(r, result);
}

// Above 1, atan x = pi / 2 - atan(1 / x), with 1 / x = q1 + q2 from one exact correction (its
// error below 2^-104 |q1|). Beyond 2^54 and below 2^-500 the double-double path answers.
[[gnu::always_inline]] inline bool AtanPath(double x, double& result) {
  const double a = std::fabs(x);
  if (!(a >= 0x1p-500 && a <= 0x1p54)) return false;
  Bounded b{};
  if (a <= 1.0) {
    b = AtanOf(a, 0.0, 0.0);
  } else {
    const double q1 = 1.0 / a;
    const DD p = HALVO_MATH_EXACT_PRODUCT(q1, a);
    const double q2 = ((1.0 - p.hi) - p.lo) / a;
    b = ConstantLess(kHalfPi, AtanOf(q1, q2, 0x1p-104 * q1));
  }
  return Accept(x < 0.0 ? Negated(b) : b, result);
}

// acos x for |x| < 1 (the rest, and the halfway cases, from the double-double path).
[[gnu::always_inline]] inline bool AcosPath(double x, double& result) {
  const double a = std::fabs(x);
  if (!(a < 1.0)) return false;
  return a <= 0.5 ? AcosInner(x, a, result) : AcosOuter(x, a, result);
}

// The range as one integer comparison of |x|'s bits (NaN's are larger): up to 707, where exp(-707)
// > 2^-1021 and exp(707) < the largest double.
[[gnu::always_inline]] inline bool ExpPath(double x, double& result) {
  if (!((BitsOf(x) & ~kSignBit) <= BitsOf(kExpFastLimit))) return false;
  return AcceptScaled(ExpOf<false>(x, 0.0), result);
}

// pow(x, y) = exp(y ln x) for x > 0 (normal, not 1) and a finite y != 0 whose result is a normal
// double; everything else (the special values, negative bases) goes to the double-double path.
// y ln x is taken as TwoProd(y, l.hi) + y l.lo, so its error is |y| l.err plus the rounding of its
// lower part (u |zl|) and the product with l.lo (below 2^-105 |zh|); it enters exp's bound as a
// relative error.
[[gnu::always_inline]] inline bool PowPath(double x, double y, double& result) {
  if (!(x >= 0x1p-1022 && x <= 0x1.fffffffffffffp1023 && x != 1.0)) return false;
  if (!(std::fabs(y) <= 0x1.fffffffffffffp1023) || y == 0.0) return false;
  if (y == 0.25) {  // the shelf designs' fourth roots: two square roots, no logarithm
    if (!(x >= kFourthRootLow && x <= kFourthRootHigh)) return false;
    return Accept(FourthRootOf(x), result);
  }
  Bounded l{};
  if (!KnownLog(x, l)) l = LogOf(x);
  const double estimate = y * l.hi;
  if (!(estimate >= kExpFastLow && estimate <= kExpFastHigh)) return false;
  const DD z = HALVO_MATH_EXACT_PRODUCT(y, l.hi);
  const double zl = z.lo + y * l.lo;
  const double argumentErr =
      std::fabs(y) * l.err + 0x1p-52 * std::fabs(zl) + 0x1p-105 * std::fabs(z.hi);
  return AcceptScaled(WithArgumentErr(ExpOf<true>(z.hi, zl), argumentErr), result);
}

}  // namespace

bool Sin(double x, double& result) {
  return SinPath(x, result);
}
bool Cos(double x, double& result) {
  return CosPath(x, result);
}
bool SinCos(double x, double& sine, double& cosine, bool& sineDone, bool& cosineDone) {
  return SinCosPath(x, sine, cosine, sineDone, cosineDone);
}
bool Tan(double x, double& result) {
  return TanPath(x, result);
}
bool Atan(double x, double& result) {
  return AtanPath(x, result);
}
bool Acos(double x, double& result) {
  return AcosPath(x, result);
}
bool Exp(double x, double& result) {
  return ExpPath(x, result);
}
bool Pow(double x, double y, double& result) {
  return PowPath(x, y, result);
}

// One call from the engine: the fast path inlined, the reference called only when it does not
// answer.
double SinOrReference(double x) {
  double r = 0.0;
  return SinPath(x, r) ? r : double_double::Sin(x);
}
double CosOrReference(double x) {
  double r = 0.0;
  return CosPath(x, r) ? r : double_double::Cos(x);
}
void SinCosOrReference(double x, double& sine, double& cosine) {
  bool sineDone = false;
  bool cosineDone = false;
  if (SinCosPath(x, sine, cosine, sineDone, cosineDone)) return;
  if (!sineDone) sine = double_double::Sin(x);
  if (!cosineDone) cosine = double_double::Cos(x);
}
double TanOrReference(double x) {
  double r = 0.0;
  return TanPath(x, r) ? r : double_double::Tan(x);
}
double AtanOrReference(double x) {
  double r = 0.0;
  return AtanPath(x, r) ? r : double_double::Atan(x);
}
double AcosOrReference(double x) {
  double r = 0.0;
  return AcosPath(x, r) ? r : double_double::Acos(x);
}
double ExpOrReference(double x) {
  double r = 0.0;
  return ExpPath(x, r) ? r : double_double::Exp(x);
}
double PowOrReference(double x, double y) {
  double r = 0.0;
  return PowPath(x, y, r) ? r : double_double::Pow(x, y);
}

}  // namespace orvasonic::math::HALVO_MATH_FAST_VARIANT
