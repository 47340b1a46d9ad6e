#include "engine/binary_blocks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "engine/Orvasonic3Control.h"
#include "engine/dense_index.h"
#include "engine/equaliser.h"
#include "engine/parameter_ids.h"
#include "engine/parameter_metadata.h"

namespace orvasonic {
namespace {

constexpr BlockLayout Layout(uint32_t blockId, int base, std::initializer_list<int> words) {
  BlockLayout layout{blockId, 0, {}};
  for (int w : words) layout.words[layout.wordCount++] = static_cast<uint16_t>(base + w);
  return layout;
}

// The 21 widener words of blocks 10 ... 13: the two shelving sections without their shift words
// (always 0), effect, h, -h0, delay o, -r, the low-corner triple, the high-corner words.
constexpr int kWidenerList[] = {7,  8,  9,  10, 11, 13, 14, 15, 16, 17, 19,
                                24, 25, 22, 23, 1,  2,  3,  4,  5,  6};

// Block 13 leads with the widener enable (word 0); blocks 10, 11 and 12 carry the list alone.
constexpr BlockLayout WidenerLayout(uint32_t blockId, bool withEnable) {
  BlockLayout layout{blockId, 0, {}};
  if (withEnable) layout.words[layout.wordCount++] = static_cast<uint16_t>(coefs_base::kWidener);
  for (int w : kWidenerList)
    layout.words[layout.wordCount++] = static_cast<uint16_t>(coefs_base::kWidener + w);
  return layout;
}

// Volume enable, gate, G1 ... G4, B1, B2, halving count, V1, V2, leveller enable.
constexpr BlockLayout kLevelLayout =
    Layout(param::kVolumeGain, coefs_base::kLevel, {0, 2, 6, 7, 8, 9, 10, 11, 14, 15, 16, 1});

struct Row {
  uint32_t paramId;
  BlockLayout layout;
};

// Sorted by parameter identifier (checked below).
constexpr Row kRows[] = {
    {param::kBypassAll, Layout(1, coefs_base::kEngine, {0})},
    {param::kMute, Layout(2, coefs_base::kEngine, {1})},
    {param::kBalance, Layout(3, coefs_base::kLevel, {48, 50})},
    {param::kBassEffect, Layout(4, coefs_base::kBass, {12, 7, 8})},
    {param::kBassFrequency, Layout(5, coefs_base::kBass, {1, 2, 3, 4, 5, 6})},
    {param::kBassActive, Layout(6, coefs_base::kBass, {0})},
    {param::kTrebleEffect, Layout(7, coefs_base::kTreble, {5})},
    {param::kTrebleFrequency, Layout(8, coefs_base::kTreble, {9})},
    {param::kTrebleActive, Layout(9, coefs_base::kTreble, {0})},
    {param::kWidenerEffect, WidenerLayout(10, false)},
    {param::kWidenerSpan, WidenerLayout(11, false)},
    {param::kWidenerLowFrequency, WidenerLayout(12, false)},
    {param::kWidenerActive, WidenerLayout(13, true)},
    {param::kVolumeGain, kLevelLayout},
    {param::kVolumeDynamic, kLevelLayout},
    {param::kVolumeLowLevelGain, kLevelLayout},
    {param::kVolumeGate, kLevelLayout},
    {param::kVolumeHardKnee, kLevelLayout},
    {param::kVolumeActive, kLevelLayout},
    {param::kEq1Active, Layout(21, coefs_base::kEq[0], {0})},
    {param::kOutputTrim, Layout(27, coefs_base::kLevel, {52})},
    {param::kHighPassActive, Layout(28, coefs_base::kCrossover, {0})},
    {param::kHighPassFrequency, Layout(29, coefs_base::kCrossover, {1, 2, 3})},
    {param::kInputTrim, Layout(32, coefs_base::kEngine, {2})},
    {param::kOriginalBass, Layout(37, coefs_base::kBass, {13})},
    {param::kEq2Active, Layout(39, coefs_base::kEq[1], {0})},
    {param::kEq3Active, Layout(141, coefs_base::kEq[2], {0})},
    {param::kCentreActive, Layout(150, coefs_base::kCentre, {0})},
    {param::kCentreGain, Layout(151, coefs_base::kCentre, {1})},
    {param::kSideGain, Layout(152, coefs_base::kCentre, {2})},
    {param::kLevellerActive, kLevelLayout},
    {param::kLevellerTarget, kLevelLayout},
    {param::kLevellerRange, kLevelLayout},
    {param::kLevellerCurve,
     Layout(156, coefs_base::kLevel, {22, 23, 24, 25, 26, 28, 29, 30, 31, 32})},
};

static_assert(WidenerLayout(13, true).wordCount == kMaxPayloadWords);
// Every single identifier with a block in the metadata has its row here, with that block.
constexpr bool RowsMatchMetadata() {
  std::size_t row = 0;
  for (const ParameterInfo& info : parameter_metadata_detail::kSingleParameters) {
    if (info.blockId == kNoBlockId) continue;
    if (row == std::size(kRows) || kRows[row].paramId != info.id ||
        kRows[row].layout.blockId != info.blockId) {
      return false;
    }
    ++row;
  }
  return row == std::size(kRows);
}
static_assert(RowsMatchMetadata());

// A band's block: both channels' B0 ... A2 interleaved, the band's shift word, then the two shift
// sums, so any field change in either channel set sends the whole band.
BlockLayout BandLayout(const BandParameter& band) {
  const int base = coefs_base::kEq[band.equaliser];
  BlockLayout layout{band.blockId, 0, {}};
  for (int w = EqInterleavedWord(band.band); w <= EqBandShiftWord(band.band); ++w) {
    layout.words[layout.wordCount++] = static_cast<uint16_t>(base + w);
  }
  layout.words[layout.wordCount++] = static_cast<uint16_t>(base + kEqLeftShiftSumWord);
  layout.words[layout.wordCount++] = static_cast<uint16_t>(base + kEqRightShiftSumWord);
  return layout;
}

// A dense index finds a row with one load, so that packing a block costs little next to the design
// that made its words.
const BlockLayout* FindRowLayout(uint32_t id) {
  const Row* row = DenseIndex<kRows, &Row::paramId>::Find(id);
  return row != nullptr ? &row->layout : nullptr;
}

void StoreWord(unsigned char* to, uint32_t word) {
  std::memcpy(to, &word, sizeof word);
}

}  // namespace

std::optional<BlockLayout> FindBlockLayout(uint32_t id) {
  if (const BlockLayout* layout = FindRowLayout(id)) return *layout;
  if (const std::optional<BandParameter> band = DecodeBandParameter(id)) return BandLayout(*band);
  return std::nullopt;
}

BlockResult CreateBlock(const CoefsBlock* coefs, uint32_t id, uint32_t* blockId, void* buffer,
                        int32_t* size) {
  if (coefs == nullptr || size == nullptr) return BlockResult::kNullArgument;
  if (buffer == nullptr) {
    *size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
    return BlockResult::kSizeQuery;
  }
  if (blockId == nullptr) return BlockResult::kNullArgument;
  if (*size < ORVASONIC3CONTROL_MAX_BLOCK_BYTES) return BlockResult::kTooSmall;

  // Single identifiers use their row in place; only a band's layout is built for the call.
  std::optional<BlockLayout> bandLayout;
  const BlockLayout* layout = FindRowLayout(id);
  if (layout == nullptr) {
    if (const std::optional<BandParameter> band = DecodeBandParameter(id)) {
      bandLayout = BandLayout(*band);
      layout = &*bandLayout;
    }
  }
  const uint32_t block = layout ? layout->blockId : id;
  const int wordCount = layout ? layout->wordCount : 0;
  // Words are copied byte-wise: the caller's buffer need not be aligned.
  const auto* from = reinterpret_cast<const unsigned char*>(coefs);
  auto* to = static_cast<unsigned char*>(buffer);
  for (int i = 0; i < wordCount; ++i) {
    std::memcpy(to + kBlockHeadBytes + 4 * i, from + 4 * layout->words[i], 4);
  }
  const int32_t payloadBytes = 4 * wordCount;
  StoreWord(to, block);
  StoreWord(to + 4, static_cast<uint32_t>(payloadBytes));
  *blockId = block;
  *size = payloadBytes + kBlockHeadBytes;
  return layout ? BlockResult::kBuilt : BlockResult::kNoBlock;
}

}  // namespace orvasonic

extern "C" int32_t Orvasonic3Control_CreateBinaryCoefficientsArray(const void* coefs, uint32_t id,
                                                                   uint32_t* blockId, void* buffer,
                                                                   int32_t* size) {
  return static_cast<int32_t>(orvasonic::CreateBlock(
      static_cast<const orvasonic::CoefsBlock*>(coefs), id, blockId, buffer, size));
}
