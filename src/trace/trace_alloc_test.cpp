// The trace path must not allocate: this program replaces the global allocation functions and
// counts what a traced call asks for. (A program of its own, so that no other test runs with the
// replacement.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "os/debug_output.h"
#include "trace/trace.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

void* Allocate(std::size_t size) {
  if (counting.load()) ++allocations;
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

void DropLine(const char16_t*) {}

TEST(TraceAllocation, ATracedCallAllocatesNothing) {
  const halvo::os::DebugOutputCalls drop{&DropLine};
  const halvo::os::ScopedCalls scope(halvo::os::DebugOutputCallTable(), drop);
  halvo::trace::SetLevel(7);
  const std::u16string longText(halvo::trace::kTraceBufferUnits * 2, u'x');

  counting = true;
  TraceMessage(u"Unit.cpp", 1, 7, nullptr, u"%s %d %u %x %g", u"text", int32_t{-1}, uint32_t{2},
               uint32_t{3}, 0.5);
  TraceMessage(u"Unit.cpp", 1, 0, u"expression", u"%s", longText.c_str());
  HALVO_TRACE(7, u"%s(...)=%d", u"HalvoFX_SetParameter", 1);
  HALVO_TRACE(8, u"%g", 1e20);
  counting = false;

  EXPECT_EQ(allocations.load(), 0);
  halvo::trace::SetLevel(-1);
}

}  // namespace
