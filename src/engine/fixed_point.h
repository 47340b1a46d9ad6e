// Fixed-point words and the all-pass building blocks that every section design ends in.
//
// All arithmetic is double precision. Q31 words stand for w / 2^31 and never take the value
// -2147483648. None of these functions fails: out-of-range, infinite and NaN inputs saturate to a
// defined word.
#pragma once

#include <cstdint>

namespace orvasonic {

// The designs use these fifteen-digit constants, slightly below the nearest doubles of pi and 2 pi;
// the documented words depend on them.
inline constexpr double kPi = 3.14159265358979;
inline constexpr double kTwoPi = 6.28318530717958;

inline constexpr int32_t kQ31Max = 2147483647;   // 1.0 saturated
inline constexpr int32_t kQ31Min = -2147483647;  // -1.0 saturated; -2^31 is never produced
inline constexpr int32_t kQ31Half = 1073741824;  // 0.5

// Q31 word of x: round half up in units of 2^-31, then one unit further down for negative values
// (so every x in (-1.5, 0] units gives 0). NaN gives 0; +-infinity saturates.
int32_t ToQ31(double x);

// ToQ31(exp(-1000 / (fs * ms))): the one-pole smoothing factor of a time constant in milliseconds.
int32_t TimeConstantWord(double fs, double ms);

// ToQ31(10^(dB / 20)); every gain of 0 dB or more saturates to kQ31Max.
int32_t GainWord(double dB);

// A parameter value truncated toward zero: every integer of the signed 32-bit range is itself
// (-2147483648 included). NaN gives 0; values above the range give 2147483647, values below it
// -2147483647 (the Q31 floor).
int32_t TruncateToInt32(double value);

// 1 when value is not exactly 0 (NaN counts as not 0, -0.0 as 0), else 0.
int32_t OnFlag(double value);
// 1 when value is exactly 0 (-0.0 included), else 0 (NaN gives 0).
int32_t OffFlag(double value);

struct FirstOrderAllpassResult {
  double c1;     // first-order all-pass coefficient
  int32_t word;  // ToQ31(c1)
};
// u = f / fs.
FirstOrderAllpassResult FirstOrderAllpass(double u);

struct SecondOrderAllpassResult {
  double a1;
  double a2;
  int32_t halfA1Word;  // ToQ31(a1 / 2)
  int32_t halfA2Word;  // ToQ31(a2 / 2)
};
// u = f / fs, b = bandwidth divisor (1.0 everywhere in the engine).
SecondOrderAllpassResult SecondOrderAllpass(double u, double b);
// The widener's corner all-pass; u = f / fs, b = bandwidth divisor (1.5 in the engine).
SecondOrderAllpassResult CornerAllpass(double u, double b);
// tan(atan(0.5) / b), the warp of the widener's corner designs (a constant for the engine's b =
// 1.5).
double CornerWarpTangent(double b);
// FirstOrderAllpass(u) and CornerAllpass(u, b) of one frequency, from one sine and cosine.
struct SplitAndCornerAllpass {
  FirstOrderAllpassResult split;
  SecondOrderAllpassResult corner;
};
SplitAndCornerAllpass SplitAndCorner(double u, double b);

// Three Q31 words designed at one frequency: the first-order coefficient, then half of the
// second-order a1 and a2 of SecondOrderAllpass(u, 1.0).
struct AllpassTripleWords {
  int32_t c1;
  int32_t halfA1;
  int32_t halfA2;
};
AllpassTripleWords AllpassTriple(double u);
// Writes the triple to words[0..2].
void StoreAllpassTriple(int32_t* words, double u);

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct BiquadSection {
  double b0;
  double b1;
  double b2;
  double a1;
  double a2;
};
inline constexpr BiquadSection kIdentitySection{1.0, 0.0, 0.0, 0.0, 0.0};

// Six words as the DSP module reads a second-order section.
struct BiquadWords {
  int32_t b0;     // Q31 of b0 / 2 / 2^shift
  int32_t b1;     // Q31 of b1 / 2 / 2^shift
  int32_t b2;     // Q31 of b2 / 2 / 2^shift
  int32_t a1;     // Q31 of -a1 / 2
  int32_t a2;     // Q31 of -a2 / 2
  int32_t shift;  // block shift S >= 0 taken out of the numerator
};
inline constexpr int kBiquadWordCount = 6;

BiquadWords QuantiseBiquad(const BiquadSection& section);
// Writes the six words to words[0..5] in the order b0, b1, b2, a1, a2, shift.
void StoreBiquadWords(int32_t* words, const BiquadWords& q);

}  // namespace orvasonic
