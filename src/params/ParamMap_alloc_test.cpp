// Build() reports running out of memory by its result and leaves an empty map, and it takes one
// allocation for the whole table: this program links the replacement of the global allocation
// functions (halvo_alloc_hooks) so that allocations can be counted and made to fail.
#include <gtest/gtest.h>

#include "params/ParamMap.h"
#include "support/alloc_hooks.h"

namespace {

TEST(ParamMapAllocation, RunningOutOfMemoryGivesFalseAndAnEmptyMap) {
  CParamMap map(halvo::params::kRenderSet);
  halvo::testing::LimitAllocations(0);
  const bool built = map.Build();
  halvo::testing::LimitAllocations(-1);
  EXPECT_FALSE(built);
  EXPECT_EQ(map.Size(), 0U);
  EXPECT_EQ(map.First(), nullptr);
  EXPECT_EQ(map.Next(), nullptr);

  EXPECT_TRUE(map.Build()) << "a later Build with memory to spare fills the map";
  EXPECT_EQ(map.Size(), 711U);
}

TEST(ParamMapAllocation, TheWholeTableTakesOneAllocationAndARebuildNone) {
  for (const uint32_t set :
       {halvo::params::kRenderSet, halvo::params::kCaptureSet, halvo::params::kReducedCaptureSet}) {
    CParamMap map(set);
    halvo::testing::StartCountingAllocations();
    EXPECT_TRUE(map.Build());
    EXPECT_EQ(halvo::testing::CountedAllocations(), 1) << set;
    halvo::testing::StartCountingAllocations();
    EXPECT_TRUE(map.Build());
    halvo::testing::StopCountingAllocations();
    EXPECT_EQ(halvo::testing::CountedAllocations(), 0) << set;
  }
}

}  // namespace
