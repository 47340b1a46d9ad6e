// The engine's own correctly rounded functions next to the C library's (glibc), per call, on the
// same arguments drawn from the ranges the designs use. Goal: each within 2 times the C library.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "engine/portable_math.h"
#include "paired_rounds.h"

namespace orvasonic {
namespace {

constexpr std::size_t kArguments = 4096;

std::vector<double> Uniform(double lo, double hi, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> pick(lo, hi);
  std::vector<double> xs(kArguments);
  for (double& x : xs) x = pick(random);
  return xs;
}

template <typename F>
void SumOver(const std::vector<double>& xs, F f) {
  double sum = 0.0;
  for (double x : xs) sum += f(x);
  benchmark::DoNotOptimize(sum);
}

template <typename Own, typename Libm>
void Compare(benchmark::State& state, const std::vector<double>& xs, Own own, Libm libm) {
  halvo::bench::RunPairedRounds(
      state, static_cast<int64_t>(xs.size()), [&] { SumOver(xs, own); }, [&] { SumOver(xs, libm); },
      "own", "libm");
}

// Angles of the all-pass and shelf designs (2 pi f / fs up to about pi), tangent arguments up to
// the shelf limit 1.5, cosines of the warped frequencies, decay exponents, gains in dB / 20 and
// the fourth roots of the shelf gains.
void Sin(benchmark::State& state) {
  Compare(state, Uniform(0.002, 3.1, 1), math::Sin, [](double x) { return std::sin(x); });
}
void Cos(benchmark::State& state) {
  Compare(state, Uniform(0.002, 3.1, 2), math::Cos, [](double x) { return std::cos(x); });
}
void SinCos(benchmark::State& state) {
  Compare(
      state, Uniform(0.002, 3.1, 3),
      [](double x) {
        double s = 0.0;
        double c = 0.0;
        math::SinCos(x, s, c);
        return s + c;
      },
      [](double x) { return std::sin(x) + std::cos(x); });
}
void Tan(benchmark::State& state) {
  Compare(state, Uniform(0.001, 1.5, 4), math::Tan, [](double x) { return std::tan(x); });
}
void Atan(benchmark::State& state) {
  Compare(state, Uniform(-4.0, 4.0, 5), math::Atan, [](double x) { return std::atan(x); });
}
void Acos(benchmark::State& state) {
  Compare(state, Uniform(-1.0, 1.0, 6), math::Acos, [](double x) { return std::acos(x); });
}
void Exp(benchmark::State& state) {
  Compare(state, Uniform(-10.0, 1.0, 7), math::Exp, [](double x) { return std::exp(x); });
}
void PowOfTen(benchmark::State& state) {
  Compare(
      state, Uniform(-3.0, 3.0, 8), [](double y) { return math::Pow(10.0, y); },
      [](double y) { return std::pow(10.0, y); });
}
void PowFourthRoot(benchmark::State& state) {
  Compare(
      state, Uniform(0.03, 30.0, 9), [](double x) { return math::Pow(x, 0.25); },
      [](double x) { return std::pow(x, 0.25); });
}

BENCHMARK(Sin)->Name("Math/sin");
BENCHMARK(Cos)->Name("Math/cos");
BENCHMARK(SinCos)->Name("Math/sincos");
BENCHMARK(Tan)->Name("Math/tan");
BENCHMARK(Atan)->Name("Math/atan");
BENCHMARK(Acos)->Name("Math/acos");
BENCHMARK(Exp)->Name("Math/exp");
BENCHMARK(PowOfTen)->Name("Math/pow(10,y)");
BENCHMARK(PowFourthRoot)->Name("Math/pow(x,0.25)");

}  // namespace
}  // namespace orvasonic
