/*
 * Turns an equaliser filter from a profile into band values within the engine's limits that come
 * as near as the search can get to the filter's response. IntendedSection gives the biquad the
 * profile asks for; EngineSection gives the one the engine designs from a set of band values.
 * FitWithinLimits takes the first as its target and runs a bounded simplex search over the second,
 * minimising the largest deviation in dB on a logarithmic grid. WithinLimits tells whether values
 * already fit, and BandError measures a candidate against the same kind of target. Nothing is kept
 * between calls.
 */
#include "profile_import/band_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/equaliser.h"
#include "engine/parameter_metadata.h"
#include "response/biquad_response.h"

namespace halvo::profile_import {
namespace {

using orvasonic::BiquadSection;

constexpr double kHighestDesignRatio = 0.4999;  // of fs: the cookbook designs need f < fs / 2
constexpr int kFitPointsPerOctave = 12;         // the search's grid; the result is measured finer
constexpr int kFitIterations = 300;
constexpr int kFitRestarts = 3;

// Divides through by a0, which the section does not store: the order is b0, b1, b2, a1, a2 with a0
// taken as 1. The caller must pass a non-zero a0.
BiquadSection Normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// One formula serves both shelves: the high shelf is the low shelf with the sign of each cosine
// term, and of b1 and a1, reversed. A is the square root of the linear gain, hence gain / 40.
BiquadSection CookbookShelf(bool low, double w0, double gain, double q) {
  const double A = std::pow(10.0, gain / 40.0);
  const double c = std::cos(w0);
  const double sa = 2.0 * std::sqrt(A) * std::sin(w0) / (2.0 * q);
  const double sign = low ? 1.0 : -1.0;
  return Normalised(A * ((A + 1) - sign * (A - 1) * c + sa),
                    sign * 2 * A * ((A - 1) - sign * (A + 1) * c),
                    A * ((A + 1) - sign * (A - 1) * c - sa), (A + 1) + sign * (A - 1) * c + sa,
                    -sign * 2 * ((A - 1) + sign * (A + 1) * c), (A + 1) + sign * (A - 1) * c - sa);
}

// First-order shelf with gain G = 10^(gain/20) at one end, 1 at the other and sqrt(G) at Fc.
BiquadSection FirstOrderShelf(bool low, double w0, double gain) {
  const double K = std::tan(w0 / 2.0);
  const double root = std::pow(10.0, gain / 40.0);
  // At DC the low shelf gives 2K·root / (2K / root) = root² = G, and at fs / 2 it gives 2 / 2 = 1.
  // The high shelf below swaps the two ends.
  if (low) return Normalised(1 + K * root, K * root - 1, 0, 1 + K / root, K / root - 1, 0);
  return Normalised(root + K, K - root, 0, 1 / root + K, K - 1 / root, 0);
}

// Caps the frequency just under fs / 2, where tan(w0 / 2) would run off to infinity and sin(w0)
// would reach zero. At 44100 Hz, a filter at 22050 Hz is designed at 22045.59 Hz.
double DesignFrequency(double f, double fs) {
  return std::min(f, kHighestDesignRatio * fs);
}

// Search coordinates: log frequency, gain, log Q (the pass types use the first only).
using Point = std::array<double, 3>;

// One fitting task. targetDb[i] is the wanted level at grid[i], so both must be filled in the same
// order before Cost is called.
struct Problem {
  FilterType type;
  int dims;
  BandLimits limits;
  double fs;
  std::vector<double> grid;
  std::vector<double> targetDb;

  // Leaves the search coordinates. With one dimension the gain is 0 and Q is kButterworthQ,
  // whatever p[1] and p[2] hold.
  BandValues ValuesOf(const Point& p) const {
    return {std::exp(p[0]), dims > 1 ? p[1] : 0.0, dims > 1 ? std::exp(p[2]) : kButterworthQ};
  }
  Point Clamp(Point p) const {
    p[0] = std::clamp(p[0], std::log(limits.minFreq), std::log(limits.maxFreq));
    p[1] = std::clamp(p[1], limits.minGain, limits.maxGain);
    p[2] = std::clamp(p[2], std::log(limits.minQ), std::log(limits.maxQ));
    return p;
  }
  // The worst deviation rather than a sum or mean, so a narrow miss counts in full. Its kinks are
  // no trouble to the search, which needs no derivatives.
  double Cost(const Point& p) const {
    const BiquadSection s = EngineSection(type, ValuesOf(p), fs);
    double worst = 0.0;
    for (size_t i = 0; i < grid.size(); ++i) {
      worst = std::max(
          worst, std::abs(response::MagnitudeDb(response::Evaluate(s, grid[i], fs)) - targetDb[i]));
    }
    return worst;
  }
};

struct Vertex {
  Point p;
  double cost;
};

// Nelder-Mead with every trial point clamped into the box.
Vertex Minimise(const Problem& problem, const Point& start) {
  // A simplex in n dimensions has n + 1 vertices: two for the pass types, four for the others.
  const int n = problem.dims;
  const Point steps{0.3, 2.0, 0.3};
  std::vector<Vertex> simplex;
  simplex.push_back({problem.Clamp(start), 0.0});
  for (int i = 0; i < n; ++i) {
    Point p = simplex[0].p;
    p[i] += steps[i];
    // If the start sits on the upper limit, clamping undoes the step; stepping the other way keeps
    // the simplex from being flat in this coordinate.
    if (problem.Clamp(p)[i] == simplex[0].p[i]) p[i] -= 2 * steps[i];
    simplex.push_back({problem.Clamp(p), 0.0});
  }
  for (Vertex& v : simplex) v.cost = problem.Cost(v.p);
  // Moves along the line from the centre through the worst vertex: t = -1 reflects it, -2 goes
  // twice as far, 0.5 stops halfway to the centre.
  const auto trial = [&](const Point& centre, const Point& worst, double t) {
    Point p = centre;
    for (int i = 0; i < n; ++i) p[i] = centre[i] + t * (worst[i] - centre[i]);
    const Point clamped = problem.Clamp(p);
    return Vertex{clamped, problem.Cost(clamped)};
  };
  for (int iteration = 0; iteration < kFitIterations; ++iteration) {
    // The steps below rely on this order: the best vertex first, the worst last, the second worst
    // at n - 1.
    std::sort(simplex.begin(), simplex.end(),
              [](const Vertex& a, const Vertex& b) { return a.cost < b.cost; });
    if (simplex.back().cost - simplex.front().cost < 1e-7) break;
    Point centre{};
    // The centre leaves out the worst vertex, the one about to be moved.
    for (int v = 0; v < n; ++v) {
      for (int i = 0; i < n; ++i) centre[i] += simplex[v].p[i] / n;
    }
    Vertex& worst = simplex.back();
    const Vertex reflected = trial(centre, worst.p, -1.0);
    if (reflected.cost < simplex.front().cost) {
      const Vertex expanded = trial(centre, worst.p, -2.0);
      worst = expanded.cost < reflected.cost ? expanded : reflected;
    } else if (reflected.cost < simplex[n - 1].cost) {
      worst = reflected;
    } else {
      const Vertex contracted = trial(centre, worst.p, 0.5);
      if (contracted.cost < worst.cost) {
        worst = contracted;
      } else {
        // No move helped, so the other vertices go halfway to the best one. They need no clamping,
        // as a midpoint of two points in the box is in the box.
        for (int v = 1; v <= n; ++v) {
          for (int i = 0; i < n; ++i) {
            simplex[v].p[i] = simplex[0].p[i] + 0.5 * (simplex[v].p[i] - simplex[0].p[i]);
          }
          simplex[v].cost = problem.Cost(simplex[v].p);
        }
      }
    }
  }
  // The last pass may have replaced a vertex after sorting, so the front need not be the best.
  return *std::min_element(simplex.begin(), simplex.end(),
                           [](const Vertex& a, const Vertex& b) { return a.cost < b.cost; });
}

}  // namespace

// The filter's Q must not be zero, as alpha divides by it. The pass types ignore the gain, and
// first-order shelves ignore Q.
BiquadSection IntendedSection(const ProfileFilter& filter, double fs) {
  const double w0 = 2.0 * std::numbers::pi * DesignFrequency(filter.freq, fs) / fs;
  const double c = std::cos(w0);
  const double alpha = std::sin(w0) / (2.0 * filter.q);
  switch (filter.type) {
    case FilterType::kPeaking: {
      const double A = std::pow(10.0, filter.gain / 40.0);
      return Normalised(1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
    }
    case FilterType::kLowShelf:
    case FilterType::kHighShelf: {
      const bool low = filter.type == FilterType::kLowShelf;
      return filter.firstOrder ? FirstOrderShelf(low, w0, filter.gain)
                               : CookbookShelf(low, w0, filter.gain, filter.q);
    }
    case FilterType::kLowPass:
      return Normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    case FilterType::kHighPass:
      return Normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
  }
  // Reached only by a type value outside the four cases; the band then leaves the signal
  // unchanged.
  return orvasonic::kIdentitySection;
}

// Only the frequency limits are resolved against the sample rate, so limits must be fetched anew
// for each fs.
BandLimits LimitsAt(double fs) {
  using orvasonic::BandField;
  const auto limits = [](BandField field) {
    return orvasonic::BandFieldLimits(static_cast<int>(field));
  };
  const orvasonic::ValueLimits freq = limits(BandField::kFreq);
  const orvasonic::ValueLimits gain = limits(BandField::kGain);
  const orvasonic::ValueLimits q = limits(BandField::kQ);
  return {freq.lower.Resolve(fs), freq.upper.Resolve(fs), gain.lower.value,
          gain.upper.value,       q.lower.value,          q.upper.value};
}

// Both ends are inclusive, and a NaN in any field fails its comparison and gives false.
bool WithinLimits(const BandValues& v, const BandLimits& l) {
  return v.freq >= l.minFreq && v.freq <= l.maxFreq && v.gain >= l.minGain && v.gain <= l.maxGain &&
         v.q >= l.minQ && v.q <= l.maxQ;
}

BandValues Limited(const BandValues& v, const BandLimits& l) {
  return {std::clamp(v.freq, l.minFreq, l.maxFreq), std::clamp(v.gain, l.minGain, l.maxGain),
          std::clamp(v.q, l.minQ, l.maxQ)};
}

BiquadSection EngineSection(FilterType type, const BandValues& v, double fs) {
  orvasonic::EqBandSettings settings{};
  settings.active = 1;
  settings.type = static_cast<int32_t>(type);  // the profile's types are numbered as the engine's
  settings.freq = v.freq;
  settings.gain = v.gain;
  settings.q = v.q;
  return orvasonic::DesignBand(settings, fs);
}
// EngineSection passes the type on as a bare number, so a renumbering that separates these pairs
// must stop the build.
static_assert(static_cast<int>(FilterType::kHighPass) ==
              static_cast<int>(orvasonic::BandType::kHighPass));
static_assert(static_cast<int>(FilterType::kLowShelf) ==
              static_cast<int>(orvasonic::BandType::kLowShelf));

response::Difference BandError(FilterType type, const BandValues& v, const BiquadSection& target,
                               double fs) {
  const BiquadSection section = EngineSection(type, v, fs);
  return response::LargestDifference(
      [&](double f) { return response::MagnitudeDb(response::Evaluate(section, f, fs)); },
      [&](double f) { return response::MagnitudeDb(response::Evaluate(target, f, fs)); }, fs);
}

BandValues FitWithinLimits(FilterType type, const BandValues& start, const BiquadSection& target,
                           double fs) {
  const bool pass = type == FilterType::kLowPass || type == FilterType::kHighPass;
  Problem problem{type, pass ? 1 : 3, LimitsAt(fs), fs, {}, {}};
  const double to = std::min(response::kCompareToHz, fs / 2.0);
  // Twelve intervals per octave, rounded up, plus the closing point: a span of ten octaves gives
  // 121 points.
  const int points =
      1 +
      static_cast<int>(std::ceil(std::log2(to / response::kCompareFromHz) * kFitPointsPerOctave));
  problem.grid = response::LogGrid(response::kCompareFromHz, to, points);
  for (double f : problem.grid) {
    problem.targetDb.push_back(response::MagnitudeDb(response::Evaluate(target, f, fs)));
  }
  const BandValues limited = Limited(start, problem.limits);
  const Point origin{std::log(limited.freq), limited.gain, std::log(limited.q)};
  // Starting from the clamped input means the result is never worse on the grid than simply
  // limiting the values.
  Vertex best{origin, problem.Cost(origin)};
  // A wide filter squeezed into the Q limit is often best met off its own frequency: start the
  // search on either side as well.
  for (double shift : {0.0, -0.7, 0.7}) {
    Point p = origin;
    // A shift of 0.7 in log frequency is a factor of about 2, so the side starts lie roughly an
    // octave away.
    p[0] += shift;
    Vertex v{problem.Clamp(p), 0.0};
    // Each run builds a fresh simplex around the last result, which frees a search whose simplex
    // has collapsed, for instance against a limit. At least one run is needed to replace the
    // placeholder cost of 0.0, which would otherwise win below.
    for (int restart = 0; restart < kFitRestarts; ++restart) v = Minimise(problem, v.p);
    if (v.cost < best.cost) best = v;
  }
  return problem.ValuesOf(best.p);
}

}  // namespace halvo::profile_import
