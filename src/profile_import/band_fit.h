// The response a profile's filter is meant to have, the engine's section for band values, and
// the fit of band values within the engine's limits to a filter that lies outside them.
#pragma once

#include "engine/fixed_point.h"
#include "profile_import/profile_parser.h"
#include "response/response_curves.h"

namespace halvo::profile_import {

// The filter as the profile means it: the common cookbook designs (bilinear transform, bandwidth
// by Q at the warped frequency) in double precision at fs; a 6 dB shelf is the first-order shelf
// with half its gain at Fc. A frequency at or above fs / 2 is designed just below it.
[[nodiscard]] orvasonic::BiquadSection IntendedSection(const ProfileFilter& filter, double fs);

// Values for one equaliser band.
struct BandValues {
  double freq = 0.0;
  double gain = 0.0;
  double q = 0.0;
};

// The engine's limits on band values at fs.
struct BandLimits {
  double minFreq;
  double maxFreq;
  double minGain;
  double maxGain;
  double minQ;
  double maxQ;
};
[[nodiscard]] BandLimits LimitsAt(double fs);
[[nodiscard]] bool WithinLimits(const BandValues& v, const BandLimits& limits);
[[nodiscard]] BandValues Limited(const BandValues& v, const BandLimits& limits);

// The section the engine designs (in double, before quantisation) for a band of this type.
[[nodiscard]] orvasonic::BiquadSection EngineSection(FilterType type, const BandValues& v,
                                                     double fs);

// Largest dB difference between the engine's band with values v and `target`, over the compare
// band (response_curves.h).
[[nodiscard]] response::Difference BandError(FilterType type, const BandValues& v,
                                             const orvasonic::BiquadSection& target, double fs);

// Band values within the limits whose section comes closest to `target` (smallest largest dB
// difference over the compare band), starting from `start`; the pass types fit their frequency
// only. A bounded Nelder-Mead search from a few starting points on log frequency, gain and log Q.
[[nodiscard]] BandValues FitWithinLimits(FilterType type, const BandValues& start,
                                         const orvasonic::BiquadSection& target, double fs);

}  // namespace halvo::profile_import
