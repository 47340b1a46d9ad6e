// The trace path must not allocate: this program links the replacement of the global allocation
// functions (halvo_alloc_hooks) and counts what a traced call asks for.
#include <gtest/gtest.h>

#include <string>

#include "os/debug_output.h"
#include "support/alloc_hooks.h"
#include "trace/trace.h"

namespace {

void DropLine(const char16_t*) {}

TEST(TraceAllocation, ATracedCallAllocatesNothing) {
  const halvo::os::DebugOutputCalls drop{&DropLine};
  const halvo::os::ScopedCalls scope(halvo::os::DebugOutputCallTable(), drop);
  halvo::trace::SetLevel(7);
  const std::u16string longText(halvo::trace::kTraceBufferUnits * 2, u'x');

  halvo::testing::StartCountingAllocations();
  TraceMessage(u"Unit.cpp", 1, 7, nullptr, u"%s %d %u %x %g", u"text", int32_t{-1}, uint32_t{2},
               uint32_t{3}, 0.5);
  TraceMessage(u"Unit.cpp", 1, 0, u"expression", u"%s", longText.c_str());
  HALVO_TRACE(7, u"%s(...)=%d", u"HalvoFX_SetParameter", 1);
  HALVO_TRACE(8, u"%g", 1e20);
  halvo::testing::StopCountingAllocations();

  EXPECT_EQ(halvo::testing::CountedAllocations(), 0);
  halvo::trace::SetLevel(-1);
}

}  // namespace
