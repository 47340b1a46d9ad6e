/*
 * Checks the generated header both as text and as compiled code. Three tests render the text anew
 * and look at its lines or wording; FamilyMacrosAgreeWithTheNamedConstants uses the included
 * halvo/parameters.h, so the compiler itself expands the macros. The name table serves as the
 * reference for names and identifiers.
 */
#include "header_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

#include "halvo/parameters.h"
#include "params/param_names.h"

namespace halvo::param_header {
namespace {

// "#define HALVOFX_NAME 12u" lines of the header, by name.
std::map<std::string, uint32_t> DefinedConstants(const std::string& header) {
  // Only plain numbers match: a family macro has a parenthesis after its name, and the include
  // guard has another prefix and no value. The pattern is static so that it is compiled once.
  static const std::regex kConstant(R"(^#define (HALVOFX_[A-Z0-9_]+) ([0-9]+)u$)");
  std::map<std::string, uint32_t> constants;
  std::istringstream lines(header);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, kConstant)) {
      constants[match[1]] = static_cast<uint32_t>(std::stoul(match[2]));
    }
  }
  return constants;
}

TEST(RenderParameterHeader, DefinesEveryRenderNameWithItsIdentifier) {
  const std::map<std::string, uint32_t> constants = DefinedConstants(RenderParameterHeader());
  const auto names = params::NamesOfSet(params::kRenderSet);
  // The literal pins the table's size, so adding or removing a render-set name means changing it
  // here and below.
  ASSERT_EQ(names.size(), 711u);
  for (const params::ParamName& name : names) {
    const auto found = constants.find(std::string("HALVOFX_") + name.narrowName);
    // ASSERT leaves the test here, before found could be dereferenced at the end of the map.
    ASSERT_NE(found, constants.end()) << name.narrowName;
    EXPECT_EQ(found->second, name.id) << name.narrowName;
  }
  EXPECT_EQ(constants.at("HALVOFX_RENDER_PARAMETER_COUNT"), 711u);
}

TEST(RenderParameterHeader, NamesNoCaptureParameter) {
  const std::string header = RenderParameterHeader();
  // Searches the whole text, comments included, so a mention in the preamble would fail too.
  EXPECT_EQ(header.find("CPTR_"), std::string::npos);
  EXPECT_EQ(header.find("CPX_"), std::string::npos);
}

// The header as built: its family macros compute what its constants name.
TEST(RenderParameterHeader, FamilyMacrosAgreeWithTheNamedConstants) {
  struct Row {
    uint32_t computed;
    uint32_t named;
    const char* what;
  };
  // The names in these rows are resolved at compile time: one missing from the header breaks the
  // build, not just the test.
  const Row rows[] = {
      {HALVOFX_RNDR_BAND(1, HALVOFX_RNDR_BAND_FIELD_TYPE), HALVOFX_RNDR_BAND1_TYPE, "first"},
      {HALVOFX_RNDR_BAND(3, HALVOFX_RNDR_BAND_FIELD_GAIN), HALVOFX_RNDR_BAND3_GAIN, "band 3"},
      {HALVOFX_RNDR_BAND(10, HALVOFX_RNDR_BAND_FIELD_ACTIVE), HALVOFX_RNDR_BAND10_ACTIVE, "last"},
      {HALVOFX_RNDR_PEQ2_BAND(4, HALVOFX_RNDR_PEQ2_BAND_FIELD_Q), HALVOFX_RNDR_PEQ2_BAND4_Q,
       "interleaved second equaliser"},
      {HALVOFX_RNDR_BAND_R(2, HALVOFX_RNDR_BAND_R_FIELD_FREQ), HALVOFX_RNDR_BAND2_R_FREQ,
       "right channel"},
      {HALVOFX_RNDR_DVBAND(0, HALVOFX_RNDR_DVBAND_FIELD_ONOFF), HALVOFX_RNDR_DVBAND0_ONOFF,
       "band 0"},
      {HALVOFX_RNDR_DVBAND(7, HALVOFX_RNDR_DVBAND_FIELD_LIMITER_MODE),
       HALVOFX_RNDR_DVBAND7_LIMITER_MODE, "stride 15"},
      {HALVOFX_RNDR_PROCESS_TIME_SECTION(6, HALVOFX_RNDR_PROCESS_TIME_SECTION_FIELD_ENABLE),
       HALVOFX_RNDR_PROCESS_TIME_SECTION_06_ENABLE, "two digits"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.computed, row.named) << row.what;
  // Fixed numbers catch a shift that would move computed and named values alike.
  EXPECT_EQ(HALVOFX_RNDR_MUTE, 2u);
  EXPECT_EQ(HALVOFX_RNDR_NR_EXP_RLS_MAX, 2026u);
}

TEST(RenderParameterHeader, EveryFamilyMemberIsANamedConstant) {
  const std::map<std::string, uint32_t> constants = DefinedConstants(RenderParameterHeader());
  for (const params::Family& family : params::FamiliesOfSet(params::kRenderSet)) {
    for (uint32_t band = family.firstBand; band <= family.lastBand; ++band) {
      for (const params::Field& field : family.fields) {
        const std::string digits = std::to_string(band);
        // With digits 2, band 6 gets one zero and becomes 06, while band 10 gets none. The
        // comparison comes first because the unsigned difference would wrap for a number longer
        // than digits.
        std::string number(family.digits > digits.size() ? family.digits - digits.size() : 0, '0');
        number += digits;
        std::string name = "HALVOFX_";
        for (const std::string_view piece :
             {family.prefix, std::string_view(number), family.separator, field.name}) {
          name += piece;
        }
        // ASSERT stops a missing name here, where at() below would throw instead.
        ASSERT_TRUE(constants.count(name)) << name;
        EXPECT_EQ(constants.at(name),
                  family.base + family.stride * (band - family.firstBand) + field.offset)
            << name;
      }
    }
  }
}

}  // namespace
}  // namespace halvo::param_header
