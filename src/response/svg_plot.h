// A response plot as a self-contained SVG 1.1 picture: log frequency axis from 10 Hz to fs / 2
// with decade and 1-2-5 grid lines, a dB axis sized to the curves, thin curves for the sections,
// thick ones for the totals, ideal curves dashed, a legend and a title. No scripts, no outside
// fonts or files.
#pragma once

#include <string>
#include <vector>

#include "response/chain_sections.h"
#include "response/response_curves.h"

namespace halvo::response {

inline constexpr double kPlotFromHz = 10.0;

struct PlotCurve {
  std::string id;     // the SVG element id: letters, digits and '-' only
  std::string label;  // the legend's line
  std::vector<double> db;
  bool thick = false;   // a total
  bool dashed = false;  // an ideal (unquantised) curve
};

struct Plot {
  std::string title;     // the first line of the heading
  std::string subtitle;  // the second (fs, the state's source)
  std::vector<double> freq;
  std::vector<PlotCurve> curves;  // drawn in order; the legend lists them in the same order
};

// Where frequencies and levels land in the picture.
struct PlotAxes {
  double fromHz, toHz, lowDb, highDb;  // the axis ranges
  double stepDb;                       // between level grid lines; lowDb and highDb are multiples
  double left, top, width, height;     // the plot area in SVG user units
  [[nodiscard]] double X(double hz) const;
  [[nodiscard]] double Y(double db) const;
};

// The axes a plot is drawn on: the dB range holds every curve's values between 10 Hz and the last
// grid frequency (levels below -80 dB are cut), widened to whole grid steps, at least 6 dB high.
[[nodiscard]] PlotAxes AxesOf(const Plot& plot);

// The SVG text of the plot.
[[nodiscard]] std::string RenderSvg(const Plot& plot);

// The usual plot of a response: every active, enabled section thin, the quantised total thick and
// the ideal total thick and dashed; the title names the target and channel, the subtitle fs and
// `source` (where the state came from: "live session", a preset file, ...).
[[nodiscard]] Plot PlotOfResponse(const std::vector<Section>& sections, const Response& response,
                                  const std::string& target, const std::string& source);

// "PK 1000 Hz +6 dB Q 1", "LP 500 Hz", "split, low half 80 Hz", for legends and reports.
[[nodiscard]] std::string DescribeSection(const Section& section);

}  // namespace halvo::response
