/*
 * Evaluates sections one frequency at a time and gathers the results as curves. ResponseOf walks
 * the caller's grid for the totals and the single sections, then measures the largest total
 * difference on the separate CompareGrid, so that figure does not depend on the grid drawn.
 */
#include "response/response_curves.h"

#include <algorithm>
#include <cmath>

#include "response/biquad_response.h"

namespace halvo::response {

std::complex<double> CascadeAt(const std::vector<Section>& sections, bool quantised, double f,
                               double fs) {
  // Starts at unity, so a list with no enabled section reads 0 dB and 0 degrees.
  std::complex<double> h = 1.0;
  for (const Section& s : sections) {
    if (s.enabled) h *= Evaluate(quantised ? s.quantised : s.ideal, f, fs);
  }
  return h;
}

namespace {

void Append(Curve& curve, std::complex<double> h) {
  curve.db.push_back(MagnitudeDb(h));
  curve.phase.push_back(PhaseDegrees(h));
}

}  // namespace

Response ResponseOf(const std::vector<Section>& sections, double fs,
                    const std::vector<double>& grid) {
  Response r;
  r.fs = fs;
  r.freq = grid;
  r.idealBands.resize(sections.size());
  r.quantisedBands.resize(sections.size());
  for (double f : grid) {
    Append(r.idealTotal, CascadeAt(sections, false, f, fs));
    Append(r.quantisedTotal, CascadeAt(sections, true, f, fs));
    // Bands ignore the enabled flag and keep the sections' indices, which PlotOfResponse relies
    // on.
    for (size_t i = 0; i < sections.size(); ++i) {
      Append(r.idealBands[i], Evaluate(sections[i].ideal, f, fs));
      Append(r.quantisedBands[i], Evaluate(sections[i].quantised, f, fs));
    }
  }
  r.largest = LargestDifference(
      [&](double f) { return MagnitudeDb(CascadeAt(sections, false, f, fs)); },
      [&](double f) { return MagnitudeDb(CascadeAt(sections, true, f, fs)); }, fs);
  return r;
}

std::vector<double> CompareGrid(double fs) {
  const double to = std::min(kCompareToHz, fs / 2.0);
  if (!(to > kCompareFromHz)) return {kCompareFromHz};
  // One more point than intervals: 20 to 20000 Hz is 9.97 octaves, times 96 rounds up to 957,
  // giving 958 points.
  const int points =
      1 + static_cast<int>(std::ceil(std::log2(to / kCompareFromHz) * kComparePointsPerOctave));
  return LogGrid(kCompareFromHz, to, points);
}

Difference LargestDifference(const std::function<double(double)>& a,
                             const std::function<double(double)>& b, double fs) {
  Difference d;
  for (double f : CompareGrid(fs)) {
    const double diff = std::abs(a(f) - b(f));
    if (diff > d.db) d = {diff, f};
  }
  return d;
}

}  // namespace halvo::response
