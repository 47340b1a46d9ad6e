/*
 * Turns a computed response into a standalone SVG picture held in one string. PlotOfResponse picks
 * and labels the curves, AxesOf fits the level and frequency ranges to them, and RenderSvg appends
 * the elements from back to front, since SVG paints later elements over earlier ones. The grids
 * and the curves share one PlotAxes, so lines and data use the same mapping. Curves also records
 * the stroke of each curve and Legend reuses it, so Curves has to run first.
 */
#include "response/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace halvo::response {
namespace {

// Picture geometry, in SVG user units (pixels at 100 %).
constexpr double kWidth = 1000.0;
constexpr double kHeight = 560.0;
constexpr double kLeft = 64.0;
constexpr double kTop = 64.0;
constexpr double kLegendWidth = 290.0;
constexpr double kBottom = 48.0;
// Limits only the low end of the axis: a level of -400 dB counts as -80 dB when the range is
// fitted.
constexpr double kLowestDb = -80.0;
// Without a minimum span a flat 0 dB response would give lowDb equal to highDb, and Y would divide
// by zero.
constexpr double kMinSpanDb = 6.0;
// Counts steps, not lines: a 12 dB range at 1 dB steps draws 13 lines.
constexpr int kMaxDbLines = 12;

// A cycle of colours that stay apart on white and for the common colour-vision deficiencies.
constexpr const char* kColours[] = {"#0072b2", "#e69f00", "#009e73", "#cc79a7", "#56b4e9",
                                    "#d55e00", "#f0e442", "#7f3c8d", "#11a579", "#3969ac"};

std::string Num(double v, int decimals = 2) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

// The %g form drops trailing zeros but turns to an exponent when the whole part has more digits
// than asked for: 1000 with 3 digits gives 1e+03. Frequencies in Hz are therefore passed with 5 or
// 6 digits, and HzLabel divides by 1000 first.
std::string Fmt(double v, int digits) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
  return buffer;
}

// A level with its sign, "+3" or "-2.5". Texts here are built by appending: GCC 12 at -O3 takes
// "text" + std::string&& for an overlapping copy (-Wrestrict).
std::string SignedFmt(double v, int digits) {
  std::string text = v > 0 ? "+" : "";
  text += Fmt(v, digits);
  return text;
}

// Text for XML character data and attribute values; characters XML 1.0 does not allow become '?'.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, pass
        // the test for control characters and become '?'. A newline is replaced too; a tab is
        // kept.
        out += (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f ? '?' : c;
    }
  }
  return out;
}

std::string HzLabel(double hz) {
  return hz >= 1000.0 ? Fmt(hz / 1000.0, 3) + "k" : Fmt(hz, 3);
}

// Picks the smallest listed step that fits: 24 dB gives 2 (24 / 2 = 12), 25 dB gives 3. Beyond 240
// dB the step is 30 whatever the number of lines.
double DbStep(double span) {
  for (double step : {1.0, 2.0, 3.0, 5.0, 6.0, 10.0, 20.0}) {
    if (span / step <= kMaxDbLines) return step;
  }
  return 30.0;
}

void Line(std::string& out, double x1, double y1, double x2, double y2, const char* style) {
  out += "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" +
         Num(y2) + "\" " + style + "/>\n";
}

// Only the text is escaped; attributes goes into the tag as it is, like style in Line, so both
// must already be valid markup.
void Text(std::string& out, double x, double y, const std::string& text, const char* attributes) {
  out += "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" " + attributes + ">" + Escape(text) +
         "</text>\n";
}

void FrequencyGrid(std::string& out, const PlotAxes& a) {
  const double bottom = a.top + a.height;
  // Starts at 1 Hz and skips what lies outside the axis, so fromHz need not be a power of ten.
  for (double decade = 1.0; decade <= a.toHz; decade *= 10.0) {
    for (double m : {1.0, 2.0, 5.0, 3.0, 4.0, 6.0, 7.0, 8.0, 9.0}) {
      const double hz = decade * m;
      if (hz < a.fromHz || hz > a.toHz) continue;
      const bool labelled = m == 1.0 || m == 2.0 || m == 5.0;
      const char* style = m == 1.0   ? "stroke=\"#9a9a9a\" stroke-width=\"1\""
                          : labelled ? "stroke=\"#cfcfcf\" stroke-width=\"1\""
                                     : "stroke=\"#ececec\" stroke-width=\"1\"";
      Line(out, a.X(hz), a.top, a.X(hz), bottom, style);
      if (labelled) Text(out, a.X(hz), bottom + 18, HzLabel(hz), "text-anchor=\"middle\"");
    }
  }
  Text(out, a.left + a.width / 2, bottom + 38, "frequency (Hz)", "text-anchor=\"middle\"");
}

void LevelGrid(std::string& out, const PlotAxes& a) {
  for (double db = a.lowDb; db <= a.highDb + 1e-9; db += a.stepDb) {
    const char* style = std::abs(db) < 1e-9 ? "stroke=\"#7a7a7a\" stroke-width=\"1.2\""
                                            : "stroke=\"#dcdcdc\" stroke-width=\"1\"";
    Line(out, a.left, a.Y(db), a.left + a.width, a.Y(db), style);
    Text(out, a.left - 8, a.Y(db) + 4, SignedFmt(db, 4), "text-anchor=\"end\"");
  }
  out += "<text transform=\"translate(18 " + Num(a.top + a.height / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">level (dB)</text>\n";
}

// Thick curves have fixed colours; thin ones cycle through the palette, so the eleventh thin curve
// repeats the first colour.
std::string StrokeOf(const PlotCurve& c, size_t colourIndex) {
  // The ideal total is drawn over the quantised one, narrower and dashed, so that both show
  // where they coincide.
  const std::string colour =
      c.thick ? (c.dashed ? "#e8412c" : "#111111") : kColours[colourIndex % std::size(kColours)];
  const char* width = c.thick ? (c.dashed ? "1.8" : "3") : "1.3";
  std::string s = "fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + width +
                  "\" stroke-linejoin=\"round\"";
  if (c.dashed) s += c.thick ? " stroke-dasharray=\"8 5\"" : " stroke-dasharray=\"5 4\"";
  return s;
}

void Curves(std::string& out, const Plot& plot, const PlotAxes& a,
            std::vector<std::string>& strokes) {
  out += "<g clip-path=\"url(#plot-area)\">\n";
  // Counts thin curves alone, so a thick curve uses up no palette colour.
  size_t thin = 0;
  for (const PlotCurve& c : plot.curves) {
    strokes.push_back(StrokeOf(c, c.thick ? 0 : thin++));
    out += "<polyline id=\"" + Escape(c.id) + "\" " + strokes.back() + " points=\"";
    // The two lengths may differ; points past the shorter one are dropped.
    const size_t n = std::min(plot.freq.size(), c.db.size());
    for (size_t i = 0; i < n; ++i) {
      const double db = std::max(c.db[i], a.lowDb - 10.0);  // keep silence inside the clip's reach
      if (i) out += ' ';
      out += Num(a.X(plot.freq[i]));
      out += ',';
      out += Num(a.Y(db));
    }
    out += "\"/>\n";
  }
  out += "</g>\n";
}

void Legend(std::string& out, const Plot& plot, const std::vector<std::string>& strokes) {
  // 1000 - 290 + 16 = 726, just right of the plot area, which ends at 710.
  const double x = kWidth - kLegendWidth + 16;
  double y = kTop + 6;
  for (size_t i = 0; i < plot.curves.size(); ++i) {
    Line(out, x, y, x + 28, y, strokes[i].c_str());
    Text(out, x + 36, y + 4, plot.curves[i].label, "");
    y += 19;
  }
}

}  // namespace

// Logarithmic: fromHz lands on left, toHz on left + width, and their geometric mean halfway.
// Frequencies below fromHz, 0 Hz included, are held at the left edge, which keeps the logarithm
// finite.
double PlotAxes::X(double hz) const {
  return left + width * std::log(std::max(hz, fromHz) / fromHz) / std::log(toHz / fromHz);
}

// SVG y grows downwards, so highDb maps to top. On an axis of -3 to +3 dB, 0 dB falls at 64 + 448
// * 3 / 6 = 288.
double PlotAxes::Y(double db) const {
  return top + height * (highDb - db) / (highDb - lowDb);
}

PlotAxes AxesOf(const Plot& plot) {
  PlotAxes a{};
  a.fromHz = kPlotFromHz;
  // Takes the last grid frequency as the highest, so freq has to ascend. The floor of twice
  // kPlotFromHz keeps X from dividing by log(1) = 0.
  a.toHz = plot.freq.empty() ? 24000.0 : std::max(plot.freq.back(), 2 * kPlotFromHz);
  a.left = kLeft;
  a.top = kTop;
  a.width = kWidth - kLegendWidth - kLeft;
  a.height = kHeight - kTop - kBottom;
  // Starting both at 0 keeps the 0 dB line in range even when the curves lie wholly above or below
  // it.
  double low = 0.0;
  double high = 0.0;
  for (const PlotCurve& c : plot.curves) {
    for (size_t i = 0; i < c.db.size() && i < plot.freq.size(); ++i) {
      // Points left of the axis and infinite or NaN levels must not set the range.
      if (plot.freq[i] < a.fromHz || !std::isfinite(c.db[i])) continue;
      low = std::min(low, std::max(c.db[i], kLowestDb));
      high = std::max(high, c.db[i]);
    }
  }
  if (high - low < kMinSpanDb) {
    const double middle = (high + low) / 2;
    low = middle - kMinSpanDb / 2;
    high = middle + kMinSpanDb / 2;
  }
  // The step is chosen on the rounded range, so that the grid it draws stays within its limit.
  double step = DbStep(high - low);
  // Rounding outwards can widen the range past the limit. For -0.5 to 11.4 dB the first step is 1,
  // but -1 to 12 spans 13 steps, so the step becomes 2 and the range -2 to 12. The step grows with
  // each repeat and DbStep never exceeds 30, so the loop ends.
  for (;;) {
    a.lowDb = std::floor(low / step) * step;
    a.highDb = std::ceil(high / step) * step;
    if (DbStep(a.highDb - a.lowDb) <= step) break;
    step = DbStep(a.highDb - a.lowDb);
  }
  a.stepDb = step;
  return a;
}

std::string RenderSvg(const Plot& plot) {
  const PlotAxes a = AxesOf(plot);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
      Num(kWidth, 0) + "\" height=\"" + Num(kHeight, 0) + "\" viewBox=\"0 0 " + Num(kWidth, 0) +
      " " + Num(kHeight, 0) + "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#222222\">\n";
  out += "<title>" + Escape(plot.title) + "</title>\n";
  // Curves refers to this clip path by its id; the two have to change together.
  out += "<defs><clipPath id=\"plot-area\"><rect x=\"" + Num(a.left) + "\" y=\"" + Num(a.top) +
         "\" width=\"" + Num(a.width) + "\" height=\"" + Num(a.height) + "\"/></clipPath></defs>\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + Num(kWidth, 0) + "\" height=\"" + Num(kHeight, 0) +
         "\" fill=\"#ffffff\"/>\n";
  Text(out, kLeft, 26, plot.title, "font-size=\"17\" font-weight=\"bold\"");
  Text(out, kLeft, 46, plot.subtitle, "font-size=\"12\" fill=\"#555555\"");
  FrequencyGrid(out, a);
  LevelGrid(out, a);
  out += "<rect x=\"" + Num(a.left) + "\" y=\"" + Num(a.top) + "\" width=\"" + Num(a.width) +
         "\" height=\"" + Num(a.height) + "\" fill=\"none\" stroke=\"#7a7a7a\"/>\n";
  std::vector<std::string> strokes;
  Curves(out, plot, a, strokes);
  Legend(out, plot, strokes);
  out += "</svg>\n";
  return out;
}

// An absent freq or q is the negative kNoValue and drops out: a peaking band reads "PK 1000 Hz +6
// dB Q 1", a low pass "LP 500 Hz".
std::string DescribeSection(const Section& s) {
  std::string text = SectionKindShortName(s.kind);
  // The views may point into temporary strings from Fmt, which live until the calling statement
  // ends, so the pieces are copied at once and not kept.
  const auto append = [&text](std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) text += piece;
  };
  if (s.kind == SectionKind::kGain) {
    append({" ", SignedFmt(s.gain, 3), " dB"});
    return text;
  }
  if (s.freq > 0) append({" ", Fmt(s.freq, 5), " Hz"});
  const bool hasGain = s.kind == SectionKind::kPeaking || s.kind == SectionKind::kLowShelf ||
                       s.kind == SectionKind::kHighShelf || s.kind == SectionKind::kWidenerShelf;
  if (hasGain) append({" ", SignedFmt(s.gain, 3), " dB"});
  if (s.q > 0) append({" Q ", Fmt(s.q, 3)});
  return text;
}

// The response must come from ResponseOf on this same list of sections: bands are matched by index
// without a check.
Plot PlotOfResponse(const std::vector<Section>& sections, const Response& response,
                    const std::string& target, const std::string& source) {
  Plot plot;
  plot.title = "Response of " + target;
  plot.subtitle = "fs " + Fmt(response.fs, 6) + " Hz; state: " + source +
                  "; largest ideal/quantised difference " + Fmt(response.largest.db, 3) +
                  " dB at " + Fmt(response.largest.freq, 5) + " Hz";
  plot.freq = response.freq;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    // The input trim gets no curve of its own, yet it still shifts both totals while enabled.
    if (!s.active || !s.enabled || s.kind == SectionKind::kGain) continue;
    // The id keeps the position in sections, not among the drawn curves: in the chain the trim is
    // 1, so EQ1 band 3 is section-4 even when bands 1 and 2 are off.
    plot.curves.push_back({"section-" + std::to_string(i + 1), s.name + ": " + DescribeSection(s),
                           response.quantisedBands[i].db, false, false});
  }
  // The totals go last, so they are painted over the section curves and close the legend.
  plot.curves.push_back(
      {"total-quantised", "total, words as sent", response.quantisedTotal.db, true, false});
  plot.curves.push_back(
      {"total-ideal", "total, ideal (double precision)", response.idealTotal.db, true, true});
  return plot;
}

}  // namespace halvo::response
