// After the first parameter change of a connection, a change allocates no memory: this program
// links the replacement of the global allocation functions (halvo_alloc_hooks) and counts what the
// changes after the first ask for. It is linked with --wrap for malloc, calloc and realloc (see
// CMakeLists.txt), so that a direct call of those from the code under test is counted too.
#include <gtest/gtest.h>

#include <cstddef>

#include "os/call_table.h"
#include "os/debug_output.h"
#include "support/alloc_hooks.h"
#include "support/embedded_control.h"

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);

void* __wrap_malloc(std::size_t size) {
  halvo::testing::CountAllocation();
  return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  halvo::testing::CountAllocation();
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* p, std::size_t size) {
  halvo::testing::CountAllocation();
  return __real_realloc(p, size);
}
}

namespace {

void DropLine(const char16_t*) {}

TEST(EmbeddedControlAllocation, ChangesAfterTheFirstAllocateNothing) {
  const halvo::os::DebugOutputCalls drop{&DropLine};
  const halvo::os::ScopedCalls scope(halvo::os::DebugOutputCallTable(), drop);
  halvo::trace::SetLevel(7);  // every line of the path is formatted

  halvo::testing::CountInCAllocationWrappers();  // operator new's malloc is wrapped too
  halvo::testing::ExposedControl control;
  ASSERT_TRUE(control.Connect(halvo::testing::UniqueSectionName("alloc")));
  halvo::testing::StartCountingAllocations();
  ASSERT_TRUE(control.SetParameter(14, -3.0));
  halvo::testing::StopCountingAllocations();
  EXPECT_EQ(halvo::testing::CountedAllocations(), 1) << "the block buffer, once";

  halvo::testing::StartCountingAllocations();
  // A handled change, one the engine rejects, one without a block, and a band of each equaliser.
  const std::pair<uint32_t, double> changes[] = {{14, -4.0}, {0, 1.0},   {174, 1.0}, {42, 3.0},
                                                 {47, 2.0},  {347, 1.0}, {342, -2.0}};
  for (int round = 0; round < 50; ++round) {
    for (const auto& [id, value] : changes) {
      static_cast<void>(control.SetParameter(id, value + round));
    }
  }
  halvo::testing::StopCountingAllocations();
  EXPECT_EQ(halvo::testing::CountedAllocations(), 0);
  halvo::trace::SetLevel(-1);
}

}  // namespace
