// After the first parameter change of a connection, a change allocates no memory: this program
// replaces the global allocation functions and counts what the changes after the first ask for.
// It is linked with --wrap for malloc, calloc and realloc (see CMakeLists.txt), so that a direct
// call of those from the code under test is counted too. (A program of its own, so that no other
// test runs with the replacement.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "EmbeddedControlTesting.h"
#include "os/call_table.h"
#include "os/debug_output.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

// Counted by the malloc wrapper below (this unit's malloc calls are wrapped as well).
void* Allocate(std::size_t size) noexcept {
  return std::malloc(size != 0 ? size : 1);
}

void* AllocateOrThrow(std::size_t size) {
  if (void* p = Allocate(size)) {
    return p;
  }
  throw std::bad_alloc();
}
}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);

void* __wrap_malloc(std::size_t size) {
  if (counting.load()) {
    ++allocations;
  }
  return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  if (counting.load()) {
    ++allocations;
  }
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* p, std::size_t size) {
  if (counting.load()) {
    ++allocations;
  }
  return __real_realloc(p, size);
}
}

void* operator new(std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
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
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

void DropLine(const char16_t*) {}

TEST(EmbeddedControlAllocation, ChangesAfterTheFirstAllocateNothing) {
  const halvo::os::DebugOutputCalls drop{&DropLine};
  const halvo::os::ScopedCalls scope(halvo::os::DebugOutputCallTable(), drop);
  halvo::trace::SetLevel(7);  // every line of the path is formatted

  halvo::testing::ExposedControl control;
  ASSERT_TRUE(control.Connect(halvo::testing::UniqueSectionName("alloc")));
  counting = true;
  ASSERT_TRUE(control.SetParameter(14, -3.0));
  counting = false;
  EXPECT_EQ(allocations.load(), 1) << "the block buffer, once";

  allocations = 0;
  counting = true;
  // A handled change, one the engine rejects, one without a block, and a band of each equaliser.
  const std::pair<uint32_t, double> changes[] = {{14, -4.0}, {0, 1.0},   {174, 1.0}, {42, 3.0},
                                                 {47, 2.0},  {347, 1.0}, {342, -2.0}};
  for (int round = 0; round < 50; ++round) {
    for (const auto& [id, value] : changes) {
      static_cast<void>(control.SetParameter(id, value + round));
    }
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  halvo::trace::SetLevel(-1);
}

}  // namespace
