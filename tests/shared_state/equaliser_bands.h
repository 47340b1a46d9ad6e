// The equaliser bands of the shared engine state as the multi-client tests change and check them
// (test code only).
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/equaliser.h"
#include "engine/state_blocks.h"
#include "support/embedded_control.h"

namespace halvo::testing {

inline constexpr int kBands = orvasonic::kEqualiserCount * orvasonic::kEqBandCount;

// Identifier of field f (TYPE, FREQ, GAIN, Q, ACTIVE) of band k: EQ1 left and right, EQ2, EQ3.
inline constexpr uint32_t kEq1Left = 40;
inline constexpr uint32_t kEq1Right = 340;
inline constexpr uint32_t kEq2 = 45;
inline constexpr uint32_t kEq3 = 345;
inline constexpr int kFields = 5;

struct Band {
  int equaliser;
  int k;
};

inline Band BandOf(int index) {
  return {index / orvasonic::kEqBandCount, index % orvasonic::kEqBandCount};
}

// The identifier families of a band's equaliser (EQ1 has a right-channel family too).
inline std::vector<uint32_t> FamiliesOf(const Band& band) {
  switch (band.equaliser) {
    case 0:
      return {kEq1Left, kEq1Right};
    case 1:
      return {kEq2};
    default:
      return {kEq3};
  }
}

inline uint32_t FieldId(uint32_t family, int k, int field) {
  return family + 10 * static_cast<uint32_t>(k) + static_cast<uint32_t>(field);
}

inline double RandomFieldValue(int field, std::mt19937& random) {
  switch (field) {
    case 0:
      return static_cast<double>(random() % 5);  // peaking, shelves, low- and high-pass
    case 1:
      return std::uniform_real_distribution<double>(20.0, 20000.0)(random);
    case 2:
      return std::uniform_real_distribution<double>(-18.0, 18.0)(random);
    case 3:
      return std::uniform_real_distribution<double>(0.4, 6.0)(random);
    default:
      return static_cast<double>(random() % 2);
  }
}

// The shift-sum invariant of every equaliser: each sum word equals the sum of its band shifts.
// Holds whenever no change is half made, that is whenever the session lock is held.
inline int ShiftSumMismatches(const orvasonic::ParamsBlock& params,
                              const orvasonic::CoefsBlock& coefs) {
  int mismatches = 0;
  for (int e = 0; e < orvasonic::kEqualiserCount; ++e) {
    uint32_t left = 0;  // the engine's sums wrap like the DSP's 32-bit additions
    uint32_t right = 0;
    for (const orvasonic::EqBand& band : params.eq[e].bands) {
      left += static_cast<uint32_t>(band.left.shift);
      right += static_cast<uint32_t>(band.right.shift);
    }
    mismatches += coefs.eq[e].w[orvasonic::kEqLeftShiftSumWord] != static_cast<int32_t>(left);
    mismatches += coefs.eq[e].w[orvasonic::kEqRightShiftSumWord] != static_cast<int32_t>(right);
  }
  return mismatches;
}

// The engine state of `section` with every band designed afresh from the settings it keeps in
// Params: equal to the section exactly when no band's words disagree with its settings.
inline EngineBlocks RedesignedFromSettings(const void* section) {
  EngineBlocks blocks;
  std::memcpy(&blocks, section, sizeof blocks);
  for (int index = 0; index < kBands; ++index) {
    const Band band = BandOf(index);
    for (uint32_t family : FamiliesOf(band)) {
      const orvasonic::EqBand& stored = blocks.params.eq[band.equaliser].bands[band.k];
      const orvasonic::EqBandSettings settings =
          family == kEq1Right ? stored.right : stored.left;  // copied: the changes rewrite it
      const double values[kFields] = {static_cast<double>(settings.type), settings.freq,
                                      settings.gain, settings.q,
                                      static_cast<double>(settings.active)};
      for (int field = 0; field < kFields; ++field) {
        Apply(blocks, FieldId(family, band.k, field), values[field]);
      }
    }
  }
  return blocks;
}

}  // namespace halvo::testing
