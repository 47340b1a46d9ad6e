// The response of a target as halvofx prints it: an aligned table (default), CSV or JSON, with the
// total and every shown section, ideal beside quantised, and the largest difference between the
// two totals over the compare band.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "response/chain_sections.h"
#include "response/response_curves.h"

namespace halvo::halvofx {

enum class ResponseFormat { kTable, kCsv, kJson };

struct ResponseReport {
  std::string target;   // "chain", "eq1", ...
  std::string channel;  // "left", "right"
  std::string source;   // where the state came from
  bool muted = false;   // the mute flag is set: nothing reaches the output whatever the curves say
  std::vector<response::Section> sections;  // every section of the target
  std::vector<size_t> shown;                // the active, enabled ones, by index into sections
  response::Response response;              // curves: one band curve per section
};

// The sections a report shows: those active and in the signal path.
[[nodiscard]] std::vector<size_t> ShownSections(const std::vector<response::Section>& sections);

// A column name for a section: "eq1_band3", "input_trim".
[[nodiscard]] std::string SectionColumn(const response::Section& section);

void WriteResponse(const ResponseReport& report, ResponseFormat format, std::FILE* out);

}  // namespace halvo::halvofx
