// Helpers for the tests of the embedded control and of the shared engine state (test code only).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Platform/CEmbedded/Application/WindowsEmbeddedControl/WindowsEmbeddedControl.h"
#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"
#include "support/debug_capture.h"
#include "support/trace_lines.h"
#include "trace/trace.h"

namespace halvo::testing {

// The embedded control with its protected state in view, counting its seedings.
class ExposedControl : public CWindowsEmbeddedControl {
 public:
  using CWindowsEmbeddedControl::LockSession;
  using CWindowsEmbeddedControl::m_nBinaryArraySize;
  using CWindowsEmbeddedControl::m_nBinaryId;
  using CWindowsEmbeddedControl::m_pBinaryArray;
  using CWindowsEmbeddedControl::m_pOrvasonicCoefs;
  using CWindowsEmbeddedControl::m_pOrvasonicParams;
  using CWindowsEmbeddedControl::m_pOrvasonicStates;
  using CWindowsEmbeddedControl::m_Section;
  using CWindowsEmbeddedControl::m_SessionLock;
  using CWindowsEmbeddedControl::UpdateEngine;

  bool LoadParametersFromRegistry() override {
    ++seedings;
    return CWindowsEmbeddedControl::LoadParametersFromRegistry();
  }

  // Initialize with a narrow section name, as CIntelHaswellManage calls it.
  [[nodiscard]] bool Connect(const std::string& name) {
    return Initialize(reinterpret_cast<uintptr_t>(name.c_str()), 0, 0);
  }

  [[nodiscard]] const void* Section() const { return m_pOrvasonicParams; }

  int seedings = 0;
};

// An engine state of the test's own, laid out as in the section.
struct EngineBlocks {
  orvasonic::ParamsBlock params;
  orvasonic::CoefsBlock coefs;
  orvasonic::StatesBlock states;
};
static_assert(offsetof(EngineBlocks, coefs) == orvasonic::kCoefsOffset);
static_assert(offsetof(EngineBlocks, states) == orvasonic::kStatesOffset);
static_assert(sizeof(EngineBlocks) == orvasonic::kEngineStateBytes);

// Zero blocks initialised as the creating client does it (its seeding not included).
inline EngineBlocks InitialisedEngine() {
  EngineBlocks blocks;
  std::memset(&blocks, 0, sizeof blocks);
  Orvasonic3Control_Initialize(&blocks.params, &blocks.coefs, &blocks.states,
                               CWindowsEmbeddedControl::kSampleRate);
  return blocks;
}

inline void Apply(EngineBlocks& blocks, uint32_t id, double value) {
  ASSERT_EQ(Orvasonic3Control_SetParameter(&blocks.params, &blocks.coefs, id, value), 0) << id;
}

// Where the bytes of a section and an expected engine state first differ, or -1.
inline ptrdiff_t FirstDifference(const void* section, const EngineBlocks& expected) {
  const auto* a = static_cast<const unsigned char*>(section);
  const auto* b = reinterpret_cast<const unsigned char*>(&expected);
  for (size_t i = 0; i < sizeof expected; ++i) {
    if (a[i] != b[i]) {
      return static_cast<ptrdiff_t>(i);
    }
  }
  return -1;
}

// The double whose little-endian bytes are given; missing high-order bytes are zero.
inline double DoubleOfBytes(std::initializer_list<uint8_t> bytes) {
  uint64_t bits = 0;
  int shift = 0;
  for (uint8_t byte : bytes) {
    bits |= static_cast<uint64_t>(byte) << shift;
    shift += 8;
  }
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A section name that no other test program running on this machine uses.
inline std::string UniqueSectionName(const std::string& tag) {
  static const uint64_t run =
      std::random_device{}() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  static std::atomic<int> counter{0};
  return "HalvoTest." + tag + "." + std::to_string(run % 1000000007u) + "." +
         std::to_string(++counter);
}

// The UTF-16 form of an ASCII text.
inline std::u16string Utf16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Captures the trace lines written while it lives (support/debug_capture.h), at the trace level
// given.
class TraceCapture {
 public:
  explicit TraceCapture(int32_t level) { halvo::trace::SetLevel(level); }
  ~TraceCapture() { halvo::trace::SetLevel(-1); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // The lines so far, and forgets them.
  std::vector<TraceLine> Take() {
    std::vector<TraceLine> parsed = ParseTraceLines(m_Capture.Lines());
    m_Capture.Clear();
    return parsed;
  }

 private:
  ScopedDebugCapture m_Capture;
};

// Trace lines as (level, message) pairs in UTF-16, as the units write them, for comparisons.
inline std::vector<std::pair<int, std::u16string>> LevelsAndMessages(
    const std::vector<TraceLine>& lines) {
  std::vector<std::pair<int, std::u16string>> result;
  for (const TraceLine& line : lines) {
    result.emplace_back(line.level, Utf16(line.message));
  }
  return result;
}

}  // namespace halvo::testing
