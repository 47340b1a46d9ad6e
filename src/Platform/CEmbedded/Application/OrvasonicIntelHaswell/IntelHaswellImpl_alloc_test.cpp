// A session whose parameter record cannot be allocated: this program replaces the global
// allocation functions (halvo_alloc_hooks), so Initialize can be made to run out of memory.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/IntelHaswellImpl.h"
#include "os/call_table.h"
#include "os/debug_output.h"
#include "support/alloc_hooks.h"
#include "support/scripted_dsp.h"
#include "trace/trace.h"

namespace {

// The last trace line, kept without allocating.
char16_t lastLine[512];

void KeepLine(const char16_t* line) {
  size_t i = 0;
  for (; line[i] != u'\0' && i + 1 < std::size(lastLine); ++i) lastLine[i] = line[i];
  lastLine[i] = u'\0';
}

bool LastLineEndsWith(const char* text) {
  size_t length = 0;
  while (lastLine[length] != u'\0') ++length;
  const size_t textLength = std::strlen(text);
  if (length < textLength) return false;
  for (size_t i = 0; i < textLength; ++i) {
    if (lastLine[length - textLength + i] != static_cast<char16_t>(text[i])) return false;
  }
  return true;
}

TEST(IntelHaswellManageAllocation, InitializeWithoutMemoryForTheRecordFailsAndDoesNothing) {
  const halvo::os::DebugOutputCalls keep{&KeepLine};
  const halvo::os::ScopedCalls scope(halvo::os::DebugOutputCallTable(), keep);
  halvo::trace::SetLevel(7);
  halvo::fake::ScriptedDsp dsp;
  const halvo::os::ScopedDeviceApi api(dsp);
  CIntelHaswellManage control;

  halvo::testing::LimitAllocations(0);
  const bool connected = control.Initialize(0, 0, 0);
  halvo::testing::LimitAllocations(-1);
  EXPECT_FALSE(connected);
  EXPECT_FALSE(control.IsConnectionActive());
  EXPECT_EQ(dsp.devicesOpened, 0) << "the device is not opened";
  EXPECT_TRUE(dsp.requests.empty());
  EXPECT_TRUE(LastLineEndsWith("CIntelHaswellManage::Initialize : out of memory\n"));
  EXPECT_FALSE(control.SetParameter(2, 1.0));
  EXPECT_TRUE(dsp.requests.empty());

  // With memory again the same object connects and delivers.
  ASSERT_TRUE(control.Initialize(0, 0, 0));
  dsp.requests.clear();
  EXPECT_TRUE(control.SetParameter(2, 1.0));
  EXPECT_EQ(dsp.requests.size(), 1u);
  halvo::trace::SetLevel(-1);
}

}  // namespace
