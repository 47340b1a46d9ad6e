/*
 * Replaces the global operator new and delete with versions on malloc and free, so that a test can
 * count allocations or make chosen ones fail. The forms of new defined here all go through
 * Allocate, which counts first, then checks the single failure and the allowance, and only then
 * takes memory. The settings are atomics shared by all threads.
 */
#include "alloc_hooks.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace halvo::testing {
namespace {

constexpr int kNoLimit = -1;

std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
std::atomic<int> allocationsLeft{kNoLimit};
std::atomic<bool> newCountedByWrappers{false};
std::atomic<int> allocationsBeforeFailure{0};  // 0: no single allocation is to fail

// True when this allocation is the one FailAllocation named.
bool IsFailingAllocation() {
  int before = allocationsBeforeFailure.load();
  // With 3 set, successive calls see 3, 2 and 1, and the one that saw 1 fails; at 0 the countdown
  // rests. A failed exchange reloads the value, so two threads cannot claim the same number.
  while (before > 0 && !allocationsBeforeFailure.compare_exchange_weak(before, before - 1)) {
  }
  return before == 1;
}

// Uses up one allowed allocation. With 2 left, two calls pass and the third sees 0 and is refused;
// kNoLimit is negative, so it skips the loop and passes.
bool TakeAllowance() {
  int left = allocationsLeft.load();
  while (left > 0 && !allocationsLeft.compare_exchange_weak(left, left - 1)) {
  }
  return left != 0;
}

void* Allocate(std::size_t size) noexcept {
  if (!newCountedByWrappers.load()) CountAllocation();
  // An allocation that fails by its number uses up no allowance, and refused ones have already
  // been counted.
  if (IsFailingAllocation() || !TakeAllowance()) return nullptr;
  // malloc(0) may return null, which would pass for a failure, whereas new must give a non-null
  // pointer even for size 0.
  return std::malloc(size != 0 ? size : 1);
}

void* AllocateOrThrow(std::size_t size) {
  if (void* memory = Allocate(size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void StartCountingAllocations() {
  allocations = 0;
  counting = true;
}

void StopCountingAllocations() {
  counting = false;
}

int CountedAllocations() {
  return allocations.load();
}

void LimitAllocations(int allowed) {
  allocationsLeft = allowed < 0 ? kNoLimit : allowed;
}

void FailAllocation(int nth) {
  allocationsBeforeFailure = nth < 0 ? 0 : nth;
}

void CountInCAllocationWrappers() {
  newCountedByWrappers = true;
}

void CountAllocation() {
  if (counting.load()) ++allocations;
}

}  // namespace halvo::testing

void* operator new(std::size_t size) {
  return halvo::testing::AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return halvo::testing::AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return halvo::testing::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return halvo::testing::Allocate(size);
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
