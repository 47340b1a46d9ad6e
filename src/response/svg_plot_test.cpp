/*
 * Tests the SVG plot by rendering responses and reading the picture's text back. Fixture sets
 * three equaliser bands on a fresh engine and carries them through sections, response, plot and
 * SVG, keeping each stage so that a test can compare the text with what it was made from.
 * XmlChecker walks a text once and names the first breach of well-formedness it meets, while
 * Points turns a polyline back into coordinates to hold against the scales of AxesOf. One test
 * feeds the checker broken texts, since the plot tests rely on its empty answer.
 */
#include "response/svg_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/parameter_ids.h"
#include "response/biquad_response.h"
#include "response/fresh_engine.h"

namespace halvo::response {
namespace {

constexpr double kFs = 48000.0;

// A small well-formedness check of XML 1.0 as the plot writes it: one root element, tags that nest
// and close, quoted attributes without '<' and unique names, character and entity references that
// exist, no control characters. Returns "" or what is wrong.
class XmlChecker {
 public:
  explicit XmlChecker(const std::string& text) : s_(text) {}

  // Tag and Reference start with i_ on their '<' or '&' and, when they succeed, leave it just past
  // what they read. After an error i_ has no defined place, so the first error ends the check.
  std::string Check() {
    // The declaration is accepted at offset 0 only; further on, "<?" reaches Tag, which finds no
    // name after '<' and fails.
    if (s_.rfind("<?xml ", 0) == 0) {
      const size_t end = s_.find("?>");
      if (end == std::string::npos) return "unterminated declaration";
      i_ = end + 2;
    }
    int roots = 0;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r') {
        return "control character at " + std::to_string(i_);
      }
      if (c == '<') {
        // Comments must be skipped before Tag sees them, because '!' is no name character. A
        // DOCTYPE or CDATA section therefore counts as an error.
        if (s_.compare(i_, 4, "<!--") == 0) {
          const size_t end = s_.find("-->", i_);
          if (end == std::string::npos) return "unterminated comment";
          i_ = end + 3;
          continue;
        }
        // Counted before Tag changes the stack: an element that opens while nothing is open is a
        // root. A self-closing one never enters the stack, so "<a/><b/>" gives two roots.
        if (stack_.empty() && s_[i_ + 1] != '/') ++roots;
        const std::string error = Tag();
        if (!error.empty()) return error;
        continue;
      }
      if (c == '&') {
        const std::string error = Reference();
        if (!error.empty()) return error;
        continue;
      }
      if (stack_.empty() && !IsSpace(c)) return "text outside the root element";
      ++i_;
    }
    if (!stack_.empty()) return "unclosed element " + stack_.back();
    if (roots != 1) return "expected one root element, found " + std::to_string(roots);
    return "";
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
  static bool IsNameChar(char c) {
    // The cast keeps bytes above 0x7F from reaching isalnum as negative values, for which its
    // behaviour is undefined.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
           c == '.';
  }
  std::string Name() {
    const size_t start = i_;
    while (i_ < s_.size() && IsNameChar(s_[i_])) ++i_;
    return s_.substr(start, i_ - start);
  }
  void Spaces() {
    while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
  }
  std::string Reference() {
    const size_t end = s_.find(';', i_);
    // The length limit keeps a bare '&' from pairing with a ';' much further on. "&quot;" has its
    // ';' 5 characters after the '&', well within 10.
    if (end == std::string::npos || end - i_ > 10) return "bad reference at " + std::to_string(i_);
    const std::string ref = s_.substr(i_ + 1, end - i_ - 1);
    // XML predefines just these five names; HTML ones such as nbsp would need a DTD.
    static const char* const kKnown[] = {"amp", "lt", "gt", "quot", "apos"};
    bool known = !ref.empty() && ref[0] == '#';
    for (const char* k : kKnown) known = known || ref == k;
    if (!known) return "unknown reference &" + ref + ";";
    i_ = end + 1;
    return "";
  }
  std::string Tag() {
    ++i_;
    const bool closing = i_ < s_.size() && s_[i_] == '/';
    if (closing) ++i_;
    const std::string name = Name();
    if (name.empty()) return "tag without a name at " + std::to_string(i_);
    if (closing) {
      Spaces();
      if (i_ >= s_.size() || s_[i_] != '>') return "bad end tag " + name;
      ++i_;
      // Only the innermost open element may close, which is what makes "<a><b></a>" fail: 'b' is
      // on top of the stack when the end tag names 'a'.
      if (stack_.empty() || stack_.back() != name) return "end tag " + name + " does not match";
      stack_.pop_back();
      return "";
    }
    std::vector<std::string> attributes;
    for (;;) {
      Spaces();
      if (i_ >= s_.size()) return "unterminated tag " + name;
      if (s_.compare(i_, 2, "/>") == 0) {
        i_ += 2;
        return "";
      }
      if (s_[i_] == '>') {
        ++i_;
        stack_.push_back(name);
        return "";
      }
      const std::string attribute = Name();
      // A stray character, such as a '/' without '>' after it, also ends up here, because Name
      // returns "" and does not move.
      if (attribute.empty()) return "bad attribute in " + name;
      for (const std::string& a : attributes) {
        if (a == attribute) return "attribute " + attribute + " repeated in " + name;
      }
      attributes.push_back(attribute);
      Spaces();
      if (i_ + 1 >= s_.size() || s_[i_] != '=' || s_[i_ + 1] != '"') {
        return "attribute " + attribute + " without a quoted value";
      }
      i_ += 2;
      while (i_ < s_.size() && s_[i_] != '"') {
        if (s_[i_] == '<') return "'<' in attribute " + attribute;
        if (s_[i_] == '&') {
          const std::string error = Reference();
          if (!error.empty()) return error;
          // Reference has already moved i_ past the ';', so stepping once more would skip a
          // character unchecked.
          continue;
        }
        ++i_;
      }
      if (i_ >= s_.size()) return "unterminated attribute " + attribute;
      ++i_;
    }
  }

  // Refers to the caller's text, which must outlive the checker. The temporaries in the tests last
  // until the end of the full expression, and that includes the Check call.
  const std::string& s_;
  size_t i_ = 0;
  // Names of the elements still open, innermost last.
  std::vector<std::string> stack_;
};

// Each broken text breaks a different rule: nesting, quoting, known references, a single root,
// unique attributes.
TEST(XmlChecker, TellsWellFormedFromBroken) {
  EXPECT_EQ(XmlChecker("<a x=\"1\"><b/>t &amp; u</a>").Check(), "");
  EXPECT_NE(XmlChecker("<a><b></a>").Check(), "");
  EXPECT_NE(XmlChecker("<a x=1/>").Check(), "");
  EXPECT_NE(XmlChecker("<a>&nbsp;</a>").Check(), "");
  EXPECT_NE(XmlChecker("<a/><b/>").Check(), "");
  EXPECT_NE(XmlChecker("<a x=\"1\" x=\"2\"/>").Check(), "");
}

struct Fixture {
  FreshEngine engine{kFs};
  std::vector<Section> sections;
  Response response;
  Plot plot;
  std::string svg;

  explicit Fixture(const std::string& source = "fresh engine") {
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(engine.Set(orvasonic::param::kEq1Active, 1));
    // One row per band: type, frequency, gain, Q. The legend test below shows types 0, 1 and 3
    // coming out as PK, LS and LP.
    const double bands[][4] = {{0, 1000, 6, 1}, {1, 100, -4, 0.7}, {3, 12000, 0, 1}};
    for (uint32_t k = 0; k < 3; ++k) {
      // Bands lie ten ids apart, so these three use 40 to 44, 50 to 54 and 60 to 64; the fifth id
      // of each is switched to 1 after the four values.
      const uint32_t base = 40 + 10 * k;
      for (uint32_t f = 0; f < 4; ++f) EXPECT_TRUE(engine.Set(base + f, bands[k][f]));
      EXPECT_TRUE(engine.Set(base + 4, 1));
    }
    sections = SectionsOf(engine.Params(), engine.Coefs(), Target::kEq1, Channel::kLeft);
    response = ResponseOf(sections, kFs, LogGrid(kPlotFromHz, kFs / 2, 300));
    plot = PlotOfResponse(sections, response, "EQ1, left channel", source);
    svg = RenderSvg(plot);
  }
};

// The "x,y x,y ..." points of the polyline with this id.
std::vector<std::pair<double, double>> Points(const std::string& svg, const std::string& id) {
  std::vector<std::pair<double, double>> out;
  // The closing quote belongs to the search text, so "section-1" cannot match "section-10". An id
  // that is not found gives an empty list, which is how a test sees that a curve was not drawn.
  const size_t at = svg.find("<polyline id=\"" + id + "\"");
  if (at == std::string::npos) return out;
  size_t i = svg.find("points=\"", at) + 8;
  const size_t end = svg.find('"', i);
  while (i < end) {
    double x = 0;
    double y = 0;
    int used = 0;
    // %n stores how many characters were read but does not add to the return value, so a complete
    // pair returns 2.
    if (std::sscanf(svg.c_str() + i, "%lf,%lf%n", &x, &y, &used) != 2) break;
    out.emplace_back(x, y);
    i += static_cast<size_t>(used);
    while (i < end && svg[i] == ' ') ++i;
  }
  return out;
}

TEST(SvgPlot, IsWellFormedAndSelfContained) {
  // The source holds the characters that XML reserves and a control character that XML 1.0 forbids
  // even as a reference, hence the '?' expected in its place.
  const Fixture f("preset \"night & day\" <1>\x01");
  EXPECT_EQ(XmlChecker(f.svg).Check(), "");
  EXPECT_EQ(f.svg.find("<script"), std::string::npos);
  EXPECT_EQ(f.svg.find("href"), std::string::npos);
  EXPECT_EQ(f.svg.find("url(http"), std::string::npos);
  EXPECT_EQ(f.svg.find("@import"), std::string::npos);
  EXPECT_NE(f.svg.find("version=\"1.1\""), std::string::npos);
  EXPECT_NE(f.svg.find("preset &quot;night &amp; day&quot; &lt;1&gt;?"), std::string::npos);
}

TEST(SvgPlot, CurvesAreTheResponseUnitsNumbers) {
  const Fixture f;
  const PlotAxes axes = AxesOf(f.plot);
  const auto total = Points(f.svg, "total-quantised");
  // Fatal, because the loop below uses the same index for the points and the response.
  ASSERT_EQ(total.size(), f.response.freq.size());
  for (size_t i = 0; i < total.size(); ++i) {
    // The tolerance admits coordinates rounded to two decimals, at most 0.005 off, but not to one.
    EXPECT_NEAR(total[i].first, axes.X(f.response.freq[i]), 0.006);
    // Levels far below the axis are drawn just under it, where the clip hides them.
    const double db = std::max(f.response.quantisedTotal.db[i], axes.lowDb - 10.0);
    // With lowDb at -80, a level of -200 dB is expected at the height of -90 dB.
    EXPECT_NEAR(total[i].second, axes.Y(db), 0.006);
  }
  EXPECT_EQ(Points(f.svg, "total-ideal").size(), f.response.freq.size());
  // Three active bands, each a curve of its own, and the legend describes them.
  EXPECT_EQ(Points(f.svg, "section-1").size(), f.response.freq.size());
  EXPECT_EQ(Points(f.svg, "section-3").size(), f.response.freq.size());
  EXPECT_TRUE(Points(f.svg, "section-4").empty()) << "inactive bands are not drawn";
  EXPECT_NE(f.svg.find("EQ1 band 1: PK 1000 Hz +6 dB Q 1"), std::string::npos);
  EXPECT_NE(f.svg.find("EQ1 band 2: LS 100 Hz -4 dB Q 0.7"), std::string::npos);
  EXPECT_NE(f.svg.find("EQ1 band 3: LP 12000 Hz"), std::string::npos);
  EXPECT_NE(f.svg.find("fs 48000 Hz; state: fresh engine"), std::string::npos);
}

TEST(SvgPlot, AxesHoldTheCurves) {
  const Fixture f;
  const PlotAxes a = AxesOf(f.plot);
  EXPECT_EQ(a.fromHz, 10.0);
  EXPECT_EQ(a.toHz, kFs / 2);
  // The low-pass falls far below -80 dB near fs / 2: the axis stops there.
  EXPECT_EQ(a.lowDb, -80.0);
  // The +6 dB peak has to fit, and the upper bound still leaves room for widening to whole grid
  // steps.
  EXPECT_GE(a.highDb, 6.0);
  EXPECT_LE(a.highDb, 12.0);
  // A flat response still gets a readable axis around 0 dB.
  Plot flat;
  flat.freq = LogGrid(10, 24000, 10);
  flat.curves.push_back({"t", "flat", std::vector<double>(10, 0.0), true, false});
  const PlotAxes b = AxesOf(flat);
  // Half of the 6 dB minimum height on either side of the flat curve.
  EXPECT_LE(b.lowDb, -3.0);
  EXPECT_GE(b.highDb, 3.0);
  EXPECT_EQ(XmlChecker(RenderSvg(flat)).Check(), "");
  EXPECT_EQ(XmlChecker(RenderSvg(Plot{})).Check(), "") << "an empty plot is still a picture";
}

TEST(SvgPlot, GridHasDecadesAndOneTwoFiveLabels) {
  const Fixture f;
  // The '>' and '<' make each label match an element's whole text, so "10" is not satisfied by
  // "10k". The axis ends at 24 kHz, which makes 20k the last label of the series.
  for (const char* label : {">10<", ">20<", ">50<", ">100<", ">200<", ">500<", ">1k<", ">2k<",
                            ">5k<", ">10k<", ">20k<"}) {
    EXPECT_NE(f.svg.find(label), std::string::npos) << label;
  }
}

}  // namespace
}  // namespace halvo::response
