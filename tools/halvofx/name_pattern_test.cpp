/*
 * Checks NameMatches against a table of patterns, names and expected answers, each row run as a
 * test of its own. The rows cover both substring and glob patterns.
 */
#include "name_pattern.h"

#include <gtest/gtest.h>

namespace halvo::halvofx {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class NamePatternTest : public testing::TestWithParam<MatchCase> {};

TEST_P(NamePatternTest, MatchesAsDocumented) {
  const MatchCase& c = GetParam();
  // The pattern and name are added to the message because the generated tests are told apart only
  // by their index.
  EXPECT_EQ(NameMatches(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

// The underscore in "band1_" is what keeps BAND10 out, since '0' follows the 1 there. The row with
// the long run of A's has no B to end on, so the matcher must move its last star along to the end
// of the name before it can refuse.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamePatternTest,
    testing::Values(
        // substrings, any case
        MatchCase{"", "RNDR_MUTE", true}, MatchCase{"mute", "RNDR_MUTE", true},
        MatchCase{"MUTE", "RNDR_MUTE_ACTIVE_LFE", true},
        MatchCase{"band1_", "RNDR_BAND1_GAIN", true},
        MatchCase{"band1_", "RNDR_BAND10_GAIN", false},
        MatchCase{"RNDR_MUTE_X", "RNDR_MUTE", false},
        // globs match the whole name
        MatchCase{"rndr_band?_gain", "RNDR_BAND3_GAIN", true},
        MatchCase{"rndr_band?_gain", "RNDR_BAND10_GAIN", false},
        MatchCase{"*_GAIN", "RNDR_BAND10_GAIN", true}, MatchCase{"*_GAIN", "RNDR_BAND10_Q", false},
        MatchCase{"RNDR_*", "RNDR_MUTE", true}, MatchCase{"MUTE*", "RNDR_MUTE", false},
        MatchCase{"*", "RNDR_MUTE", true}, MatchCase{"**", "", true}, MatchCase{"?", "", false},
        MatchCase{"*A*A*A*B", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},
        MatchCase{"*mute*lfe", "RNDR_MUTE_ACTIVE_LFE", true}));

}  // namespace
}  // namespace halvo::halvofx
