// Build() reports running out of memory by its result and leaves an empty map: this program links
// the replacement of the global allocation functions (halvo_alloc_hooks) so that allocations can
// be made to fail.
#include <gtest/gtest.h>

#include "params/ParamMap.h"
#include "support/alloc_hooks.h"

namespace {

TEST(ParamMapAllocation, RunningOutOfMemoryGivesFalseAndAnEmptyMap) {
  for (int allowed : {0, 1, 300, 710}) {
    CParamMap map(halvo::params::kRenderSet);
    halvo::testing::LimitAllocations(allowed);
    const bool built = map.Build();
    halvo::testing::LimitAllocations(-1);
    EXPECT_FALSE(built) << allowed << " allocations allowed";
    EXPECT_EQ(map.Size(), 0U);
    EXPECT_EQ(map.First(), nullptr);
  }
  CParamMap map(halvo::params::kRenderSet);
  EXPECT_TRUE(map.Build());
  EXPECT_EQ(map.Size(), 711U);
}

}  // namespace
