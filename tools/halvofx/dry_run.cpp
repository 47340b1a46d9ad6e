/*
 * Replays parameter changes on a private engine copy and records, for each, the block and request
 * that would go out. Every change passes through SetParameter and then CreateBlock on the same
 * copy, so a later step works from the coefficients the earlier ones left. When a block is built,
 * its words, the request's fields and the record's leading bytes all come from that one buffer.
 */
#include "dry_run.h"

#include <cstring>

#include "device/AdspDevice.h"
#include "engine/Orvasonic3Control.h"
#include "engine/binary_blocks.h"
#include "engine/dispatch.h"
#include "value_text.h"

namespace halvo::halvofx {
namespace {

constexpr uint32_t kInstance = 1;  // the session addresses the module's first instance

RequestFields Fields(const DryRunTarget& target, uint32_t blockId, uint32_t blockSize) {
  RequestFields f;
  f.moduleId = target.moduleId;
  f.instance = kInstance;
  f.command = kAdspSetParameter;
  // The total does not depend on blockSize: the record is sent at its full fixed size, with zeros
  // after a short block.
  f.totalSize = kAdspParameterRequestBytes + kAdspHeaderBytes;
  f.blockId = blockId;
  f.blockSize = blockSize;
  return f;
}

// The record as the session fills it, up to the end of the block.
std::vector<uint8_t> RecordBytes(uint32_t blockId, const uint8_t* block, uint32_t blockSize) {
  AdspParameterRequest head{};
  head.BlockId = blockId;
  head.One = 1;
  head.BlockSize = blockSize;
  std::vector<uint8_t> bytes(offsetof(AdspParameterRequest, Block) + blockSize);
  // Copies only the fields in front of Block; the vector ends with the block's last byte and can
  // be shorter than the whole struct.
  std::memcpy(bytes.data(), &head, offsetof(AdspParameterRequest, Block));
  std::memcpy(bytes.data() + offsetof(AdspParameterRequest, Block), block, blockSize);
  return bytes;
}

DryRunStep Step(orvasonic::EngineSection& engine, const DryRunChange& change,
                const DryRunTarget& target) {
  const orvasonic::ParameterInfo& info = *change.entry->info;
  DryRunStep step;
  step.entry = change.entry;
  step.asked = change.value;
  step.limitedTo = LimitedValue(info, change.value, engine.params.fs);
  static_cast<void>(orvasonic::SetParameter(engine.params, engine.coefs, info.id, change.value));
  alignas(4) uint8_t block[ORVASONIC3CONTROL_MAX_BLOCK_BYTES];
  uint32_t blockId = 0;
  // Goes in as the buffer's capacity and comes back as the block's length, head included.
  int32_t size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
  if (orvasonic::CreateBlock(&engine.coefs, info.id, &blockId, block, &size) !=
      orvasonic::BlockResult::kBuilt) {
    // The entry, the asked value and its limit are already set, so a change without a block can
    // still be reported.
    return step;
  }
  step.sendsBlock = true;
  step.blockId = blockId;
  const auto blockSize = static_cast<uint32_t>(size);
  // A 16-byte block with its 8-byte head gives (16 - 8) / 4 = 2 words.
  step.payload.resize((blockSize - orvasonic::kBlockHeadBytes) / 4);
  std::memcpy(step.payload.data(), block + orvasonic::kBlockHeadBytes, step.payload.size() * 4);
  if (const std::optional<orvasonic::BlockLayout> layout = orvasonic::FindBlockLayout(info.id)) {
    step.payloadWords.assign(layout->words.begin(), layout->words.begin() + layout->wordCount);
  }
  step.request = Fields(target, blockId, blockSize);
  step.record = RecordBytes(blockId, block, blockSize);
  return step;
}

}  // namespace

std::vector<DryRunStep> DryRun(const orvasonic::EngineSection& start,
                               const std::vector<DryRunChange>& changes,
                               const DryRunTarget& target) {
  const auto engine = std::make_unique<orvasonic::EngineSection>(start);
  std::vector<DryRunStep> steps;
  for (const DryRunChange& change : changes) steps.push_back(Step(*engine, change, target));
  return steps;
}

}  // namespace halvo::halvofx
