// Binary coefficient blocks: the Coefs words that one parameter change affects, packed for the
// DSP module.
//
// Block (little-endian): word 0 block identifier, word 1 payload length P in bytes, then P / 4
// signed 32-bit words copied unchanged from the Coefs block. Total length P + 8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"

namespace orvasonic {

inline constexpr int32_t kBlockHeadBytes = 8;  // block identifier and payload length
// The longest payload: the widener enable and the 21 widener words (88 bytes).
inline constexpr int kMaxPayloadWords = 22;

enum class BlockResult : int32_t {
  kBuilt = ORVASONIC3CONTROL_OK,
  kSizeQuery = 1,     // null buffer: *size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES
  kNullArgument = 2,  // null coefs, size, or (with a buffer) blockId: nothing written
  kTooSmall = 3,      // capacity below ORVASONIC3CONTROL_MAX_BLOCK_BYTES: nothing written
  kNoBlock = ORVASONIC3CONTROL_NOT_HANDLED,  // identifier without a block: 8 bytes with P = 0
};

// Which Coefs words (indices into the whole block, 0 ... 660) a block carries, in payload order.
struct BlockLayout {
  uint32_t blockId;
  int wordCount;
  std::array<uint16_t, kMaxPayloadWords> words;
};

// The block that parameter id selects, or nothing for an identifier without a block.
[[nodiscard]] std::optional<BlockLayout> FindBlockLayout(uint32_t id);

// The typed form of Orvasonic3Control_CreateBinaryCoefficientsArray; same arguments and results.
[[nodiscard]] BlockResult CreateBlock(const CoefsBlock* coefs, uint32_t id, uint32_t* blockId,
                                      void* buffer, int32_t* size);

}  // namespace orvasonic
