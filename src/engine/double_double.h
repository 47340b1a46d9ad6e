// Double-double arithmetic: a value carried as the unevaluated sum hi + lo of two doubles (about
// 106 bits), built from IEEE additions, multiplications, divisions and square roots only, so that
// every target computes the same bits (with -ffp-contract=off). Shared by the engine's own
// elementary functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvasonic::math {

struct DD {
  double hi;
  double lo;
};

inline DD TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// Requires |a| >= |b| (or a == 0).
inline DD FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split of a into two halves of 26 bits; |a| must stay below 2^995.
inline void Split(double a, double& hi, double& lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

// Dekker's exact product: a * b == hi + lo.
inline DD TwoProd(double a, double b) {
  const double p = a * b;
  double ah = 0.0;
  double al = 0.0;
  double bh = 0.0;
  double bl = 0.0;
  Split(a, ah, al);
  Split(b, bh, bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline DD Add(DD a, DD b) {
  DD s = TwoSum(a.hi, b.hi);
  const DD t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = FastTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return FastTwoSum(s.hi, s.lo);
}

inline DD Add(DD a, double b) {
  DD s = TwoSum(a.hi, b);
  s.lo += a.lo;
  return FastTwoSum(s.hi, s.lo);
}

inline DD Neg(DD a) {
  return {-a.hi, -a.lo};
}
inline DD Sub(DD a, DD b) {
  return Add(a, Neg(b));
}

inline DD Mul(DD a, DD b) {
  DD p = TwoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}

inline DD Mul(DD a, double b) {
  DD p = TwoProd(a.hi, b);
  p.lo += a.lo * b;
  return FastTwoSum(p.hi, p.lo);
}

inline DD Div(DD a, DD b) {
  const double q1 = a.hi / b.hi;
  DD r = Sub(a, Mul(b, q1));
  const double q2 = r.hi / b.hi;
  r = Sub(r, Mul(b, q2));
  const double q3 = r.hi / b.hi;
  return Add(FastTwoSum(q1, q2), q3);
}

// a > 0: one Newton correction of the correctly rounded square root of a.hi.
inline DD Sqrt(DD a) {
  const double h = std::sqrt(a.hi);
  const DD r = Sub(a, TwoProd(h, h));
  return FastTwoSum(h, r.hi / (2.0 * h));
}

// v * 2^k for k in -1022 ... 1023.
inline double PowerOfTwo(int k) {
  const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
  double v = 0.0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// (m.hi + m.lo) * 2^k for m.hi > 0 about 1 and k in -1100 ... 1100, rounded once, also where the
// result is subnormal.
inline double Scale(DD m, int k) {
  if (k <= -1022) {
    // Count in units of the smallest subnormal, 2^-1074: below 2^53 units the result's spacing is
    // one unit, so rounding the pair to an integer is rounding the result.
    const double unit = PowerOfTwo(k + 1074);
    const double h = m.hi * unit;  // exact
    const double l = m.lo * unit;  // exact
    if (h < 0x1p53) {
      double units = h < 0x1p52 ? (h + 0x1p52) - 0x1p52 : h;  // nearest integer, ties to even
      const double rest = (h - units) + l;
      if (rest > 0.5) units += 1.0;
      if (rest < -0.5) units -= 1.0;
      return units * PowerOfTwo(-1000) * PowerOfTwo(-74);
    }
  }
  double v = m.hi;
  if (k > 1000) {
    v *= PowerOfTwo(1000);
    k -= 1000;
  }
  return v * PowerOfTwo(k);
}

}  // namespace orvasonic::math
