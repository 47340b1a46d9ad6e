// Import of parametric equaliser text into one of the chain's equalisers: the preset file that
// sets it (docs/presets.md), a report of what became of every line, and how far the engine's
// quantised words for that preset land from the profile's intent.
//
// The import never touches a session: it designs the preset's words on an engine of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fixed_point.h"
#include "profile_import/band_fit.h"
#include "profile_import/profile_parser.h"
#include "response/chain_sections.h"
#include "response/response_curves.h"
#include "response/svg_plot.h"

namespace halvo::profile_import {

struct ImportOptions {
  int equaliser = 1;    // 1, 2 or 3
  double fs = 48000.0;  // the rate the profile's filters and the engine are designed at
  std::string source;   // named in the preset's first comment line (a file name), may be empty
};

// One band of the equaliser as the preset sets it.
struct BandMapping {
  int band = 0;       // 1 ... 10
  uint32_t line = 0;  // the profile line it comes from
  FilterType type = FilterType::kPeaking;
  bool active = false;
  BandValues wanted;                  // the profile's values (q: kButterworthQ for the pass types)
  BandValues written;                 // the values in the preset, within the engine's limits
  bool outsideLimits = false;         // wanted lay outside the limits (or has no exact engine form)
  bool fitted = false;                // written comes from the fit, not from plain limiting
  response::Difference limitedError;  // plain limiting against the filter's own response
  response::Difference writtenError;  // the written values against it
};

// One change of the preset, in file order.
struct PresetChange {
  uint32_t id = 0;
  std::string name;  // the render-set name
  double value = 0.0;
};

struct ImportResult {
  bool ok = false;
  std::string fault;              // when !ok: why nothing was written
  std::vector<Message> messages;  // by line: every line not taken as written, and every band
  std::vector<BandMapping> bands;
  double preamp = 0.0;     // dB, the profile's
  double inputTrim = 0.0;  // dB, written (the trim cannot go above 0 dB)
  std::vector<PresetChange> changes;
  std::string presetText;  // the preset file
  // The profile's intended response: every ON filter of the profile (those left out included)
  // designed with the cookbook formulas at fs, and the preamp.
  std::vector<orvasonic::BiquadSection> intent;
  double intentGainDb = 0.0;
  // The engine's sections for the preset (the target equaliser with the input trim in front,
  // left channel: both channels carry the same words), quantised words decoded.
  std::vector<response::Section> engine;
  response::Difference final;  // intent against the engine's quantised words, compare band
};

[[nodiscard]] ImportResult ImportProfile(std::string_view text, const ImportOptions& options);

// dB of the intent and of the engine's quantised response at f (fs of the import).
[[nodiscard]] double IntendedDb(const ImportResult& result, double f, double fs);
[[nodiscard]] double EngineDb(const ImportResult& result, double f, double fs);

// The plot of an import on `grid`: the profile's intent (dashed) and the engine's quantised words
// (solid), both thick, with the bands' own curves thin.
[[nodiscard]] response::Plot PlotOfImport(const ImportResult& result, double fs,
                                          const std::vector<double>& grid,
                                          const std::string& source);

// "LINE: SEVERITY: TEXT", or "SEVERITY: TEXT" for the whole profile.
[[nodiscard]] std::string DescribeMessage(const Message& message);

}  // namespace halvo::profile_import
