// Build() reports running out of memory by its result and leaves an empty map: this program
// replaces the global allocation functions so that allocations can be made to fail. (A program of
// its own, so that no other test runs with the replacement.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "params/ParamMap.h"

namespace {
// Allocations still allowed before the next one fails; negative = no limit.
std::atomic<int> allocationsLeft{-1};

void* Allocate(std::size_t size) {
  if (allocationsLeft.load() == 0) throw std::bad_alloc();
  if (allocationsLeft.load() > 0) --allocationsLeft;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

TEST(ParamMapAllocation, RunningOutOfMemoryGivesFalseAndAnEmptyMap) {
  for (int allowed : {0, 1, 300, 710}) {
    CParamMap map(halvo::params::kRenderSet);
    allocationsLeft = allowed;
    const bool built = map.Build();
    allocationsLeft = -1;
    EXPECT_FALSE(built) << allowed << " allocations allowed";
    EXPECT_EQ(map.Size(), 0U);
    EXPECT_EQ(map.First(), nullptr);
  }
  CParamMap map(halvo::params::kRenderSet);
  EXPECT_TRUE(map.Build());
  EXPECT_EQ(map.Size(), 711U);
}

}  // namespace
