// Frequency response of second-order sections, and the decoding of BiquadWords back into the
// section that the DSP applies.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "engine/fixed_point.h"

namespace halvo::response {

// H(e^{j 2 pi f / fs}) of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
[[nodiscard]] std::complex<double> Evaluate(const orvasonic::BiquadSection& s, double f, double fs);

// 20 log10 |h|; -400 dB stands for an exact zero so that curves stay finite.
[[nodiscard]] double MagnitudeDb(std::complex<double> h);
// arg h in degrees, (-180, 180].
[[nodiscard]] double PhaseDegrees(std::complex<double> h);

// The section that six BiquadWords stand for, as the DSP module computes with them: the numerator
// words are Q31 values of b / 2 / 2^shift, the denominator words Q31 values of -a / 2. A shift
// outside 0 ... 31 is taken as 31 and 0 (the DSP cannot shift further) so no word decodes to
// infinity.
[[nodiscard]] orvasonic::BiquadSection DecodeBiquadWords(const orvasonic::BiquadWords& words);

// Largest error that ToQ31 can leave in one coefficient of a section with this shift, in units of
// the coefficient itself: 1.5 units of the word's last place (half a place from rounding, one more
// for the downward step of negative values), times the word's scale (2 for the halved
// denominator, 2^(shift + 1) for the numerator).
[[nodiscard]] double NumeratorQuantum(int32_t shift);
[[nodiscard]] double DenominatorQuantum();

// `points` frequencies spaced evenly on a log scale from `from` to `to` inclusive (points >= 2;
// fewer give {from}).
[[nodiscard]] std::vector<double> LogGrid(double from, double to, int points);

}  // namespace halvo::response
