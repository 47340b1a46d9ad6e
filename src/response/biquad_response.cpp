/*
 * Computes responses of second-order sections and turns fixed-point words back into coefficients.
 * Evaluate's complex result goes on to MagnitudeDb or PhaseDegrees, and LogGrid supplies
 * frequencies to evaluate at. The functions keep no state.
 */
#include "response/biquad_response.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace halvo::response {
namespace {

constexpr double kQ31Scale = 2147483648.0;  // 2^31: a Q31 word w stands for w / 2^31
constexpr double kSilenceDb = -400.0;
constexpr int kMaxShift = 31;

}  // namespace

std::complex<double> Evaluate(const orvasonic::BiquadSection& s, double f, double fs) {
  const double w = 2.0 * std::numbers::pi * f / fs;
  const std::complex<double> z1 = std::polar(1.0, -w);  // z^-1
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> num = s.b0 + s.b1 * z1 + s.b2 * z2;
  const std::complex<double> den = 1.0 + s.a1 * z1 + s.a2 * z2;
  return num / den;
}

double MagnitudeDb(std::complex<double> h) {
  const double m = std::abs(h);
  // The negated test also sends NaN to the floor value.
  if (!(m > 0.0)) return kSilenceDb;
  return std::max(kSilenceDb, 20.0 * std::log10(m));
}

double PhaseDegrees(std::complex<double> h) {
  const double deg = std::arg(h) * 180.0 / std::numbers::pi;
  // std::arg can return exactly -pi, when the imaginary part is negative zero; that becomes +180.
  return deg <= -180.0 ? deg + 360.0 : deg;
}

orvasonic::BiquadSection DecodeBiquadWords(const orvasonic::BiquadWords& words) {
  const int shift = std::clamp(words.shift, 0, kMaxShift);
  // With shift 1 a word of 2^30 decodes to 2^30 * 4 / 2^31 = 2.
  const double numeratorScale = std::ldexp(2.0, shift) / kQ31Scale;
  const double denominatorScale = -2.0 / kQ31Scale;
  return {words.b0 * numeratorScale, words.b1 * numeratorScale, words.b2 * numeratorScale,
          words.a1 * denominatorScale, words.a2 * denominatorScale};
}

double NumeratorQuantum(int32_t shift) {
  return 1.5 * std::ldexp(2.0, std::clamp(shift, 0, kMaxShift)) / kQ31Scale;
}

double DenominatorQuantum() {
  return 1.5 * 2.0 / kQ31Scale;
}

std::vector<double> LogGrid(double from, double to, int points) {
  if (points < 2) return {from};
  std::vector<double> grid(static_cast<size_t>(points));
  const double ratio = std::log(to / from);
  for (int i = 0; i < points; ++i) {
    grid[static_cast<size_t>(i)] = from * std::exp(ratio * i / (points - 1));
  }
  // Set outright, since rounding in log and exp could miss the end slightly.
  grid.back() = to;
  return grid;
}

}  // namespace halvo::response
