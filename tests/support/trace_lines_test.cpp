/*
 * Checks the splitting of single lines, the choice of one unit's messages and the reading of a
 * whole file. Lines that do not fit the trace form must come back unchanged with level -1, so that
 * no output is lost.
 */
#include "support/trace_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_directory.h"

namespace halvo::testing {
namespace {

// The odd rows mark the limits of the form: an empty message and a line number of -1 are accepted,
// a second "]: trace " stays in the message, and another tag or a missing line number makes the
// line no trace.
TEST(TraceLines, SplitsTraceLinesAndKeepsOtherLinesWhole) {
  const struct {
    const char* text;
    TraceLine expected;
  } cases[] = {
      {"{ZevoIntelHaswell} Unit.cpp(42) [4]: trace Text (1, 2)", {"Unit.cpp", 4, "Text (1, 2)"}},
      {"{ZevoIntelHaswell} Unit.cpp(-1) [0]: trace ", {"Unit.cpp", 0, ""}},
      {"{ZevoIntelHaswell} Unit.cpp(7) [7]: trace a]: trace b", {"Unit.cpp", 7, "a]: trace b"}},
      {"ERROR: Failed to find the device", {"", -1, "ERROR: Failed to find the device"}},
      {"{Other} Unit.cpp(42) [4]: trace Text", {"", -1, "{Other} Unit.cpp(42) [4]: trace Text"}},
      {"{ZevoIntelHaswell} Unit.cpp [4]: trace x",
       {"", -1, "{ZevoIntelHaswell} Unit.cpp [4]: trace x"}},
      {"", {"", -1, ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseTraceLine(c.text), c.expected) << c.text;
    EXPECT_EQ(ParseTraceLine(c.text).IsTrace(), c.expected.level >= 0) << c.text;
  }
}

TEST(TraceLines, MessagesOfOneUnitInOrder) {
  // The third line begins with the unit's name but has no tag, so it must not show up among the
  // messages of A.cpp.
  const std::vector<TraceLine> lines = ParseTraceLines({
      "{ZevoIntelHaswell} A.cpp(1) [3]: trace first",
      "{ZevoIntelHaswell} B.cpp(1) [3]: trace other",
      "A.cpp is no trace line",
      "{ZevoIntelHaswell} A.cpp(2) [7]: trace second",
  });
  EXPECT_THAT(MessagesOf(lines, "A.cpp"), ::testing::ElementsAre("first", "second"));
  EXPECT_THAT(MessagesOf(lines, "C.cpp"), ::testing::IsEmpty());
}

TEST(TraceLines, ReadsEveryLineOfAFile) {
  const TempDirectory folder;
  const std::filesystem::path file = folder.Path() / "trace.log";
  // Has to run before the next statement creates the file.
  EXPECT_TRUE(ReadTraceLines(file).empty()) << "no file, no lines";
  // The temporary stream is destroyed at the end of this statement, which closes the file and puts
  // the text on disk before it is read.
  std::ofstream(file) << "{ZevoIntelHaswell} A.cpp(1) [3]: trace first\nplain\n";
  EXPECT_THAT(ReadTraceLines(file),
              ::testing::ElementsAre(TraceLine{"A.cpp", 3, "first"}, TraceLine{"", -1, "plain"}));
}

}  // namespace
}  // namespace halvo::testing
