/*
 * Checks that a capture returns just the lines written during its life and since it was last
 * cleared, and that SplitLines treats empty and unfinished lines correctly.
 */
#include "support/debug_capture.h"

#include <gtest/gtest.h>

#include "os/debug_output.h"

namespace halvo::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(ScopedDebugCapture, TakesTheLinesWrittenWhileItLives) {
  os::WriteDebugLine(u"before\n");
  ScopedDebugCapture capture;
  EXPECT_EQ(capture.Lines(), Lines{});
  os::WriteDebugLine(u"{ZevoIntelHaswell} a.cpp(1) [3]: trace one\n");
  // Mixes a two-byte and a four-byte UTF-8 character, the latter a surrogate pair in UTF-16, with
  // a missing line feed; the text must still come back as a line.
  os::WriteDebugLine(u"caf\u00E9 \U0001F3B5 without a line feed");
  EXPECT_EQ(capture.Lines(), (Lines{"{ZevoIntelHaswell} a.cpp(1) [3]: trace one",
                                    "caf\xC3\xA9 \xF0\x9F\x8E\xB5 without a line feed"}));
  capture.Clear();
  EXPECT_EQ(capture.Lines(), Lines{});
  os::WriteDebugLine(u"after clearing\n");
  EXPECT_EQ(capture.Lines(), Lines{"after clearing"});
}

TEST(ScopedDebugCapture, LaterCaptureSeesNothingOfAnEarlierOne) {
  {
    // The inner scope ends this capture before the next begins, as only one may exist at a time.
    ScopedDebugCapture first;
    os::WriteDebugLine(u"first\n");
  }
  const ScopedDebugCapture second;
  os::WriteDebugLine(u"second\n");
  EXPECT_EQ(second.Lines(), Lines{"second"});
}

TEST(SplitLines, SplitsAtLineFeeds) {
  EXPECT_EQ(SplitLines(""), Lines{});
  EXPECT_EQ(SplitLines("a\n\nb\n"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitLines("a\nb"), (Lines{"a", "b"}));
}

}  // namespace
}  // namespace halvo::testing
