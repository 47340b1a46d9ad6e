// The engine's three blocks and a block buffer, each fenced by guard bands, at 8-byte-aligned
// offsets as in the shared section, for the engine's fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"

namespace halvo::fuzz {

inline constexpr size_t kGuardBytes = 64;
inline constexpr uint8_t kGuardByte = 0xCD;

struct alignas(8) EngineArena {
  uint8_t guard0[kGuardBytes];
  uint8_t params[orvasonic::kParamsBlockBytes];
  uint8_t guard1[kGuardBytes];
  uint8_t coefs[orvasonic::kCoefsBlockBytes];
  uint8_t guard2[kGuardBytes];
  uint8_t states[orvasonic::kStatesBlockBytes];
  uint8_t guard3[kGuardBytes];
  uint8_t buffer[ORVASONIC3CONTROL_MAX_BLOCK_BYTES];
  uint8_t guard4[kGuardBytes];

  void Initialise(double fs) {
    std::memset(this, kGuardByte, sizeof *this);
    Orvasonic3Control_Initialize(params, coefs, states, fs);
  }

  // Any write outside the blocks and the buffer ends the run.
  void CheckGuards() const {
    for (const uint8_t* guard : {guard0, guard1, guard2, guard3, guard4}) {
      for (size_t i = 0; i < kGuardBytes; ++i) {
        if (guard[i] != kGuardByte) std::abort();
      }
    }
  }

  // One change as the library makes it: the value stored, then the block of the identifier. The
  // results are the documented ones, and a built block fits the buffer with its own length.
  void Change(uint32_t id, double value) {
    const int32_t set = Orvasonic3Control_SetParameter(params, coefs, id, value);
    if (set != ORVASONIC3CONTROL_OK && set != ORVASONIC3CONTROL_NOT_HANDLED) std::abort();
    uint32_t blockId = 0;
    int32_t bytes = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
    const int32_t built =
        Orvasonic3Control_CreateBinaryCoefficientsArray(coefs, id, &blockId, buffer, &bytes);
    if (built != ORVASONIC3CONTROL_OK && built != ORVASONIC3CONTROL_NOT_HANDLED) std::abort();
    if (bytes < 8 || bytes > ORVASONIC3CONTROL_MAX_BLOCK_BYTES) std::abort();
    uint32_t payload = 0;
    std::memcpy(&payload, buffer + 4, sizeof payload);
    if (payload + 8 != static_cast<uint32_t>(bytes)) std::abort();
    CheckGuards();
  }
};
static_assert(offsetof(EngineArena, params) % 8 == 0 && offsetof(EngineArena, coefs) % 8 == 0 &&
              offsetof(EngineArena, states) % 8 == 0 && offsetof(EngineArena, buffer) % 8 == 0);

}  // namespace halvo::fuzz
