/*
 * Puts a capturing writeLine into the call table to check routing and restoring, then sends
 * awkward lines to the system's own output, where returning at all is the pass.
 */
#include "os/debug_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvo::os {
namespace {

std::vector<std::u16string> g_lines;

void Capture(const char16_t* line) {
  // Building a u16string from null is not allowed, so this relies on WriteDebugLine dropping null
  // lines before they reach the table.
  g_lines.emplace_back(line);
}

TEST(DebugOutputSeam, InstalledCallsReceiveEveryLineUntilRestored) {
  g_lines.clear();
  const DebugOutputCalls capture = {Capture};
  {
    ScopedCalls scope(DebugOutputCallTable(), capture);
    WriteDebugLine(u"one\n");
    WriteDebugLine(nullptr);
    WriteDebugLine(u"two\n");
  }
  WriteDebugLine(u"after the scope\n");
  EXPECT_EQ(g_lines, (std::vector<std::u16string>{u"one\n", u"two\n"}));
  EXPECT_EQ(&DebugOutputCallTable().Current(), &SystemDebugOutputCalls());
}

// With nobody watching, the system's debugger output takes any line and returns.
TEST(DebugOutput, SystemOutputTakesLinesWithNobodyWatching) {
  WriteDebugLine(u"{ZevoIntelHaswell} debug_output_test.cpp(1) [3]: trace line\n");
  // Twice kMaxDebugLineUnits, so a body that cuts long lines has to cut here.
  WriteDebugLine(std::u16string(kMaxDebugLineUnits * 2, u'x').c_str());
  const char16_t unpaired[] = {u'a', 0xD800, u'\n', 0};
  WriteDebugLine(unpaired);
}

}  // namespace
}  // namespace halvo::os
