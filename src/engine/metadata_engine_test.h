// An engine on the heap for the tests that hold the parameter metadata against the engine: set
// values, compare words, and a state in which every band and limit shows in the words.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/dispatch.h"
#include "engine/engine_init.h"
#include "engine/parameter_metadata.h"

namespace orvasonic::testing {

struct MetadataEngine {
  EngineSection section;

  explicit MetadataEngine(double fs) {
    InitializeEngine(section.params, section.coefs, section.states, fs);
  }
  void Set(uint32_t id, double value) {
    ASSERT_EQ(SetParameter(section.params, section.coefs, id, value), SetParameterResult::kHandled)
        << "id " << id;
  }
  int32_t Word(int n) const {
    int32_t w;
    std::memcpy(&w, reinterpret_cast<const unsigned char*>(&section.coefs) + 4 * n, 4);
    return w;
  }
};

inline std::unique_ptr<MetadataEngine> Copy(const MetadataEngine& e) {
  return std::make_unique<MetadataEngine>(e);
}

// The Coefs words 0 ... 660 that differ between two engines, leaving out the words given.
inline std::vector<int> ChangedWords(const MetadataEngine& a, const MetadataEngine& b,
                                     const CoefsWords& ignored = {}) {
  std::vector<int> changed;
  for (int n = 0; n < static_cast<int>(kCoefsContentBytes / 4); ++n) {
    if (!ignored.Contains(n) && a.Word(n) != b.Word(n)) changed.push_back(n);
  }
  return changed;
}

inline bool IsBandField(uint32_t id, BandField field) {
  const std::optional<BandParameter> band = DecodeBandParameter(id);
  return band && band->field == static_cast<int>(field);
}

// The volume on (the gate word depends on it), every band of every equaliser active with a 6 dB
// peak (a flat band ignores its frequency and Q), and EQ1 in discrete mode if asked, where its
// right-channel band parameters act.
inline std::unique_ptr<MetadataEngine> LivelyEngine(double fs, bool discrete) {
  auto e = std::make_unique<MetadataEngine>(fs);
  e->Set(param::kVolumeActive, 1.0);
  e->Set(param::kDiscreteEqMode, discrete ? 1.0 : 0.0);
  for (const ParameterInfo& info : kParameterTable) {
    if (IsBandField(info.id, BandField::kActive)) e->Set(info.id, 1.0);
    if (IsBandField(info.id, BandField::kGain)) e->Set(info.id, 6.0);
  }
  return e;
}

}  // namespace orvasonic::testing
