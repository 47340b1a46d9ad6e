/*
 * Builds a parameter request around one block, which holds the id and the payload size followed by
 * the words themselves.
 */
#include "support/device_records.h"

#include <cstring>

namespace halvo::testing {
namespace {

// The block id and the payload size that open the block.
constexpr uint32_t kBlockHeaderBytes = 8;

}  // namespace

std::unique_ptr<AdspParameterRequest> ParameterRecord(uint32_t blockId,
                                                      const std::vector<int32_t>& words) {
  auto record = std::make_unique<AdspParameterRequest>();
  std::memset(record.get(), 0, sizeof *record);
  const auto payloadBytes = static_cast<uint32_t>(sizeof(int32_t) * words.size());
  record->BlockId = blockId;
  record->One = 1;
  // Three words give a payload of 12 bytes and a BlockSize of 20; the size written inside the
  // block leaves the header out.
  record->BlockSize = payloadBytes + kBlockHeaderBytes;
  std::memcpy(&record->Block[0], &blockId, 4);
  std::memcpy(&record->Block[4], &payloadBytes, 4);
  std::memcpy(&record->Block[kBlockHeaderBytes], words.data(), payloadBytes);
  return record;
}

}  // namespace halvo::testing
