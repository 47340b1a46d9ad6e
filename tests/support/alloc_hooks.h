#pragma once
// A replacement of the global allocation functions for the tests that count or refuse allocations
// (halvo_alloc_hooks). Only a program of its own links it, so that no other test runs with the
// replacement; operator new and delete are replaced in alloc_hooks.cpp, once per program.

namespace halvo::testing {

// Counts every allocation through operator new from now on, starting from zero.
void StartCountingAllocations();
void StopCountingAllocations();
[[nodiscard]] int CountedAllocations();

// The next `allowed` allocations through operator new succeed and the ones after fail (bad_alloc,
// or null from the nothrow forms); a negative number lifts the limit.
void LimitAllocations(int allowed);

// Allocation number `nth` through operator new from now on fails (bad_alloc, or null from the
// nothrow forms), the others succeed; 0 lifts it. Counted apart from LimitAllocations.
void FailAllocation(int nth);

// For programs that also wrap malloc, calloc and realloc (-Wl,--wrap) and count in the wrappers
// with CountAllocation: from now on operator new counts nothing itself, since the malloc it takes
// its memory from is counted by the wrapper.
void CountInCAllocationWrappers();
// Counts one allocation (while counting is on).
void CountAllocation();

}  // namespace halvo::testing
