/*
 * Prints a computed response as a table, CSV or JSON. WriteResponse picks the path: table and CSV
 * share ColumnsOf and WriteRows, with WriteHeading's lines in front of the table, while JSON goes
 * through WriteJson. The sections and the band curves are parallel vectors, so one index stands
 * for a section and its curves. The caller must have filled report.shown with valid indices
 * beforehand.
 */
#include "response_report.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "response/svg_plot.h"

namespace halvo::halvofx {
namespace {

// Borrows the values from the ResponseReport instead of copying the curves, so the report must
// outlive its columns.
struct Column {
  std::string name;
  const std::vector<double>* values;
};

std::vector<Column> ColumnsOf(const ResponseReport& report) {
  const response::Response& r = report.response;
  std::vector<Column> columns = {{"freq_hz", &r.freq},
                                 {"db", &r.quantisedTotal.db},
                                 {"phase_deg", &r.quantisedTotal.phase},
                                 {"ideal_db", &r.idealTotal.db},
                                 {"ideal_phase_deg", &r.idealTotal.phase}};
  // Each shown section adds four columns to the five fixed ones, so two shown sections give 13.
  // The indices in shown are used unchecked on both sections and the band curves.
  for (const size_t i : report.shown) {
    const std::string name = SectionColumn(report.sections[i]);
    columns.push_back({name + "_db", &r.quantisedBands[i].db});
    columns.push_back({name + "_phase_deg", &r.quantisedBands[i].phase});
    columns.push_back({name + "_ideal_db", &r.idealBands[i].db});
    columns.push_back({name + "_ideal_phase_deg", &r.idealBands[i].phase});
  }
  return columns;
}

void WriteHeading(const ResponseReport& report, std::FILE* out) {
  std::fprintf(out, "# response of %s, %s channel, fs %g Hz, state: %s\n", report.target.c_str(),
               report.channel.c_str(), report.response.fs, report.source.c_str());
  if (report.muted) std::fputs("# the mute flag is set: the output is silent\n", out);
  for (const size_t i : report.shown) {
    const response::Section& section = report.sections[i];
    std::fprintf(out, "# %s: %s%s\n", section.name.c_str(),
                 response::DescribeSection(section).c_str(),
                 section.shiftMismatch ? " (its shift word is the other channel's)" : "");
  }
  if (report.shown.empty()) std::fputs("# no section is active: the response is flat\n", out);
  // The upper end is the lower of half the sample rate and kCompareToHz: at fs 48000 it can't
  // exceed 24000 Hz.
  const double top = report.response.fs / 2 < response::kCompareToHz ? report.response.fs / 2
                                                                     : response::kCompareToHz;
  // Only a difference of exactly zero counts as agreement; however small, another one is printed
  // with its frequency.
  if (report.response.largest.db == 0.0) {
    std::fprintf(out, "# ideal and quantised agree exactly from %g Hz to %g Hz\n",
                 response::kCompareFromHz, top);
  } else {
    std::fprintf(out,
                 "# largest difference between ideal and quantised, %g Hz to %g Hz: %.3g dB at "
                 "%.1f Hz\n",
                 response::kCompareFromHz, top, report.response.largest.db,
                 report.response.largest.freq);
  }
}

// Prints the names, then one line per frequency. aligned pads each cell to 12 characters with four
// decimals; otherwise numbers get six significant digits and no padding. The separator goes before
// each cell but the first, so no line ends in one.
void WriteRows(const std::vector<Column>& columns, const char* separator, bool aligned,
               std::FILE* out) {
  for (size_t c = 0; c < columns.size(); ++c) {
    std::fprintf(out, aligned ? "%s%12s" : "%s%s", c == 0 ? "" : separator,
                 columns[c].name.c_str());
  }
  std::fputc('\n', out);
  // The first column sets the row count, so there must be at least one column and none may be
  // shorter than the first. ColumnsOf puts the frequencies there.
  const size_t rows = columns.front().values->size();
  for (size_t row = 0; row < rows; ++row) {
    for (size_t c = 0; c < columns.size(); ++c) {
      std::fprintf(out, aligned ? "%s%12.4f" : "%s%.6g", c == 0 ? "" : separator,
                   (*columns[c].values)[row]);
    }
    std::fputc('\n', out);
  }
}

nlohmann::json CurveJson(const response::Curve& quantised, const response::Curve& ideal) {
  return {{"db", quantised.db},
          {"phase_deg", quantised.phase},
          {"ideal_db", ideal.db},
          {"ideal_phase_deg", ideal.phase}};
}

// Writes the kNoValue marker as JSON null, so that a reader doesn't take it for a real frequency
// or Q.
nlohmann::json OrNull(double value) {
  return value == response::kNoValue ? nlohmann::json() : nlohmann::json(value);
}

void WriteJson(const ResponseReport& report, std::FILE* out) {
  const response::Response& r = report.response;
  nlohmann::json sections = nlohmann::json::array();
  for (size_t i = 0; i < report.sections.size(); ++i) {
    const response::Section& s = report.sections[i];
    nlohmann::json section = {{"name", s.name},
                              {"band", s.band},
                              {"kind", response::SectionKindName(s.kind)},
                              {"freq_hz", OrNull(s.freq)},
                              {"gain_db", s.gain},
                              {"q", OrNull(s.q)},
                              {"active", s.active},
                              {"enabled", s.enabled},
                              {"shift_mismatch", s.shiftMismatch}};
    // Unlike the table and CSV, JSON lists inactive sections too. Their curve stays null, which
    // keeps the key present in each section; a section gets its curves only when its index is in
    // shown.
    section["curve"] = nlohmann::json();
    for (const size_t shown : report.shown) {
      if (shown == i) section["curve"] = CurveJson(r.quantisedBands[i], r.idealBands[i]);
    }
    sections.push_back(std::move(section));
  }
  const nlohmann::json json = {
      {"target", report.target},
      {"channel", report.channel},
      {"fs", r.fs},
      {"source", report.source},
      {"muted", report.muted},
      {"freq_hz", r.freq},
      {"total", CurveJson(r.quantisedTotal, r.idealTotal)},
      {"sections", sections},
      {"largest_difference", {{"db", r.largest.db}, {"freq_hz", r.largest.freq}}}};
  std::fprintf(out, "%s\n", json.dump(2).c_str());
}

}  // namespace

// Collects indices in ascending order, so columns follow the order of the sections. A section that
// is active but not enabled is left out.
std::vector<size_t> ShownSections(const std::vector<response::Section>& sections) {
  std::vector<size_t> shown;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].active && sections[i].enabled) shown.push_back(i);
  }
  return shown;
}

// Letters and digits are kept in lower case, and a run of other characters becomes a single
// underscore, with none at either end. A name "EQ1 Band 3" becomes "eq1_band_3" and then
// "eq1_band3". The cast to unsigned char is needed because isalnum and tolower are undefined for
// negative values.
std::string SectionColumn(const response::Section& section) {
  std::string column;
  for (const char c : section.name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      column += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!column.empty() && column.back() != '_') {
      column += '_';
    }
  }
  while (!column.empty() && column.back() == '_') column.pop_back();
  // "eq1_band_3" reads better as "eq1_band3".
  for (size_t at = column.find("band_"); at != std::string::npos; at = column.find("band_", at)) {
    // at + 4 is the underscore just after "band".
    column.erase(at + 4, 1);
  }
  return column;
}

void WriteResponse(const ResponseReport& report, ResponseFormat format, std::FILE* out) {
  switch (format) {
    case ResponseFormat::kJson:
      WriteJson(report, out);
      return;
    // CSV gets no heading lines, so its first line is the column names; the mute state and the
    // largest difference don't appear in it.
    case ResponseFormat::kCsv:
      WriteRows(ColumnsOf(report), ",", false, out);
      return;
    case ResponseFormat::kTable:
      WriteHeading(report, out);
      WriteRows(ColumnsOf(report), " ", true, out);
      return;
  }
}

}  // namespace halvo::halvofx
