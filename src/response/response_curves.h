// Curves of a list of sections: magnitude and phase of every section and of their cascade, ideal
// beside quantised, and the largest difference between the two cascades over the audible band.
#pragma once

#include <complex>
#include <functional>
#include <vector>

#include "response/chain_sections.h"

namespace halvo::response {

// The band over which differences are measured, and the density of its grid.
inline constexpr double kCompareFromHz = 20.0;
inline constexpr double kCompareToHz = 20000.0;
inline constexpr int kComparePointsPerOctave = 96;

struct Curve {
  std::vector<double> db;     // one value per grid frequency
  std::vector<double> phase;  // degrees, (-180, 180]
};

struct Difference {
  double db = 0.0;    // largest |a - b| in dB
  double freq = 0.0;  // Hz, where it occurs
};

struct Response {
  double fs = 0.0;
  std::vector<double> freq;           // the grid
  Curve idealTotal;                   // cascade of the enabled sections, ideal
  Curve quantisedTotal;               // the same, quantised
  std::vector<Curve> idealBands;      // one per section, in the sections' order
  std::vector<Curve> quantisedBands;  // one per section
  Difference largest;                 // ideal against quantised total, kCompareFromHz ... To
};

// The cascade of the enabled sections at f (ideal or quantised coefficients).
[[nodiscard]] std::complex<double> CascadeAt(const std::vector<Section>& sections, bool quantised,
                                             double f, double fs);

// Curves on `grid` at sample rate fs; `largest` is measured on its own dense grid.
[[nodiscard]] Response ResponseOf(const std::vector<Section>& sections, double fs,
                                  const std::vector<double>& grid);

// The dense log grid from kCompareFromHz to min(kCompareToHz, fs / 2).
[[nodiscard]] std::vector<double> CompareGrid(double fs);

// Largest |a(f) - b(f)| over CompareGrid(fs), both in dB.
[[nodiscard]] Difference LargestDifference(const std::function<double(double)>& a,
                                           const std::function<double(double)>& b, double fs);

}  // namespace halvo::response
