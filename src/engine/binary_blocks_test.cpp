/*
 * Checks how Coefs words are packed into a caller's buffer, going through the C entry point rather
 * than the typed CreateBlock. The fixture initialises an engine, Set changes a parameter, and
 * Build packs one block and decodes it into a Block for comparison. The layout tests overwrite the
 * Coefs words with numbers that count upwards, so a payload shows by itself which words were taken
 * and in what order. Other tests cover refused calls, identifiers without a block, agreement with
 * the parameter dispatch, odd buffer addresses and an unaltered source.
 */
#include "engine/binary_blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/Orvasonic3Control.h"
#include "engine/dispatch.h"
#include "engine/engine_init.h"

namespace orvasonic {
namespace {

// Buffers are filled with this byte before a call, so a byte that still holds it afterwards counts
// as not written.
constexpr unsigned char kFill = 0xcc;
// Stands in blockId before a call. No test asks for this identifier, so finding it afterwards
// means the call left the output alone.
constexpr uint32_t kUntouchedId = 0xdeadbeef;

// A decoded block: head words and payload.
struct Block {
  // -1 is none of the BlockResult values, so a result that was never assigned cannot pass for a
  // real one.
  int32_t result = -1;
  uint32_t blockId = kUntouchedId;
  int32_t size = 0;
  uint32_t headId = 0;
  int32_t payloadBytes = 0;
  std::vector<int32_t> payload;
};

// GoogleTest makes a new fixture object for each test, so a parameter changed in one test does not
// reach the next.
class BlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<EngineSection>();
    // Must run before Set or Build. The literal words expected in the widener and mute tests are
    // those this initialisation leaves at 48000.0.
    Orvasonic3Control_Initialize(&engine_->params, &engine_->coefs, &engine_->states, 48000.0);
  }
  int32_t Set(uint32_t id, double value) {
    return Orvasonic3Control_SetParameter(&engine_->params, &engine_->coefs, id, value);
  }
  // Builds the block for id into a buffer at the given byte offset (to check unaligned buffers).
  Block Build(uint32_t id, size_t offset = 0) {
    // The buffer grows by offset, so the full 4096 bytes of capacity remain behind the shifted
    // start.
    std::vector<unsigned char> buffer(ORVASONIC3CONTROL_MAX_BLOCK_BYTES + offset, kFill);
    Block b;
    b.size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
    b.result = Orvasonic3Control_CreateBinaryCoefficientsArray(&engine_->coefs, id, &b.blockId,
                                                               buffer.data() + offset, &b.size);
    const unsigned char* data = buffer.data() + offset;
    // The fields are copied with memcpy because data may be unaligned, where reading through an
    // int32_t pointer would be undefined.
    std::memcpy(&b.headId, data, 4);
    std::memcpy(&b.payloadBytes, data + 4, 4);
    // The second bound stops a wrong payload length from running the loop past the longest payload
    // of 22 words.
    for (int32_t i = 0; i < b.payloadBytes / 4 && i < kMaxPayloadWords; ++i) {
      int32_t w;
      std::memcpy(&w, data + 8 + 4 * i, 4);
      b.payload.push_back(w);
    }
    // Nothing past the block is written.
    for (size_t i = 8 + static_cast<size_t>(b.payloadBytes); i < ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
         ++i) {
      EXPECT_EQ(data[i], kFill) << "byte " << i << " of block " << id;
    }
    return b;
  }
  const CoefsBlock& c() const { return engine_->coefs; }

  std::unique_ptr<EngineSection> engine_;
};

TEST_F(BlocksTest, SizeQuery) {
  // 999 and 0xffffffff have no block, yet the query answers the same 4096: the size does not
  // depend on the identifier.
  for (uint32_t id : {2u, 44u, 999u, 0xffffffffu}) {
    int32_t size = 17;
    uint32_t blockId = kUntouchedId;
    EXPECT_EQ(Orvasonic3Control_CreateBinaryCoefficientsArray(&c(), id, &blockId, nullptr, &size),
              1);
    EXPECT_EQ(size, 4096);
    EXPECT_EQ(blockId, kUntouchedId);
    // Resetting size to 17 shows that the second query, with a null blockId as well, writes the
    // value itself.
    size = 17;
    EXPECT_EQ(Orvasonic3Control_CreateBinaryCoefficientsArray(&c(), id, nullptr, nullptr, &size),
              1);
    EXPECT_EQ(size, 4096);
  }
}

TEST_F(BlocksTest, NullArgumentsWriteNothing) {
  std::array<unsigned char, ORVASONIC3CONTROL_MAX_BLOCK_BYTES> buffer;
  buffer.fill(kFill);
  uint32_t blockId = kUntouchedId;
  int32_t size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
  EXPECT_EQ(Orvasonic3Control_CreateBinaryCoefficientsArray(&c(), 2, &blockId, nullptr, nullptr),
            2);
  EXPECT_EQ(
      Orvasonic3Control_CreateBinaryCoefficientsArray(&c(), 2, &blockId, buffer.data(), nullptr),
      2);
  EXPECT_EQ(
      Orvasonic3Control_CreateBinaryCoefficientsArray(nullptr, 2, &blockId, buffer.data(), &size),
      2);
  // Null coefs are refused even when the null buffer would otherwise make this a size query, so
  // the argument check comes first.
  EXPECT_EQ(Orvasonic3Control_CreateBinaryCoefficientsArray(nullptr, 2, &blockId, nullptr, &size),
            2);
  EXPECT_EQ(Orvasonic3Control_CreateBinaryCoefficientsArray(&c(), 2, nullptr, buffer.data(), &size),
            2);
  EXPECT_EQ(blockId, kUntouchedId);
  EXPECT_EQ(size, ORVASONIC3CONTROL_MAX_BLOCK_BYTES);
  for (unsigned char b : buffer) ASSERT_EQ(b, kFill);
}

TEST_F(BlocksTest, CapacityBelowTheMaximumBlockIsRefused) {
  std::vector<unsigned char> buffer(8192, kFill);
  // The block for identifier 2 needs 12 bytes and the longest one 96, but a capacity of 96 is
  // still refused: the limit is the fixed maximum of 4096, not the size of the block asked for.
  for (int32_t capacity : {4095, -1, 0, 96, std::numeric_limits<int32_t>::min()}) {
    uint32_t blockId = kUntouchedId;
    int32_t size = capacity;
    EXPECT_EQ(
        Orvasonic3Control_CreateBinaryCoefficientsArray(&c(), 2, &blockId, buffer.data(), &size),
        3);
    EXPECT_EQ(size, capacity);
    EXPECT_EQ(blockId, kUntouchedId);
    for (unsigned char b : buffer) ASSERT_EQ(b, kFill);
  }
  for (int32_t capacity : {4096, 4097, 8192, std::numeric_limits<int32_t>::max()}) {
    uint32_t blockId = 0;
    int32_t size = capacity;
    EXPECT_EQ(
        Orvasonic3Control_CreateBinaryCoefficientsArray(&c(), 2, &blockId, buffer.data(), &size),
        0);
    // On success size changes its meaning from capacity to bytes used: 8 for the head and 4 for
    // the single payload word.
    EXPECT_EQ(size, 12);
  }
}

TEST_F(BlocksTest, MuteBlockBytes) {
  Block b = Build(2);
  EXPECT_EQ(b.result, 0);
  EXPECT_EQ(b.blockId, 2u);
  EXPECT_EQ(b.size, 12);
  EXPECT_EQ(b.headId, 2u);
  EXPECT_EQ(b.payloadBytes, 4);
  EXPECT_EQ(b.payload, std::vector<int32_t>{0});

  ASSERT_EQ(Set(2, 1), 0);
  std::array<unsigned char, ORVASONIC3CONTROL_MAX_BLOCK_BYTES> buffer{};
  uint32_t blockId = 0;
  int32_t size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
  ASSERT_EQ(
      Orvasonic3Control_CreateBinaryCoefficientsArray(&c(), 2, &blockId, buffer.data(), &size), 0);
  // Compares raw bytes, which fixes the little-endian order: identifier 2, payload length 4, mute
  // word 1. Build could not show this, as it decodes in the byte order of the host.
  const unsigned char kExpected[] = {2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(buffer.data(), kExpected, sizeof kExpected), 0);
}

TEST_F(BlocksTest, VolumeAndLevellerParametersShareBlock14) {
  const LevelCoefs& l = c().level;
  // Payload order is not index order: word 1 comes last. Twelve words make 48 bytes, and with the
  // head 56.
  const std::vector<int32_t> expected = {l.w[0],  l.w[2],  l.w[6],  l.w[7],  l.w[8],  l.w[9],
                                         l.w[10], l.w[11], l.w[14], l.w[15], l.w[16], l.w[1]};
  for (uint32_t id : {14u, 15u, 16u, 17u, 19u, 20u, 153u, 154u, 155u}) {
    Block b = Build(id);
    EXPECT_EQ(b.result, 0) << id;
    EXPECT_EQ(b.blockId, 14u) << id;
    EXPECT_EQ(b.headId, 14u) << id;
    EXPECT_EQ(b.payloadBytes, 48) << id;
    EXPECT_EQ(b.size, 56) << id;
    EXPECT_EQ(b.payload, expected) << id;
  }
}

struct SingleCase {
  uint32_t id;
  uint32_t blockId;
  std::vector<int> words;  // whole-block Coefs word numbers
};

TEST_F(BlocksTest, SingleIdentifierLayouts) {
  // First whole-block word of the sections. A case adds the word's index within its section, so B
  // + 12 is word 33.
  const int X = 7, B = 21, T = 37, L = 47, W = 620, C = 651;
  // The order within words matters. Identifier 4 lists B + 12, B + 7, B + 8, so its payload must
  // read 1000033, 1000028, 1000029.
  const SingleCase kCases[] = {
      {1, 1, {0}},
      {3, 3, {L + 48, L + 50}},
      {4, 4, {B + 12, B + 7, B + 8}},
      {5, 5, {B + 1, B + 2, B + 3, B + 4, B + 5, B + 6}},
      {6, 6, {B + 0}},
      {7, 7, {T + 5}},
      {8, 8, {T + 9}},
      {9, 9, {T + 0}},
      {21, 21, {101}},
      {27, 27, {L + 52}},
      {28, 28, {X + 0}},
      {29, 29, {X + 1, X + 2, X + 3}},
      {32, 32, {2}},
      {37, 37, {B + 13}},
      {39, 39, {274}},
      {141, 141, {447}},
      {150, 150, {C + 0}},
      {151, 151, {C + 1}},
      {152, 152, {C + 2}},
      {156, 156, {L + 22, L + 23, L + 24, L + 25, L + 26, L + 28, L + 29, L + 30, L + 31, L + 32}},
      {10, 10, {W + 7,  W + 8,  W + 9,  W + 10, W + 11, W + 13, W + 14,
                W + 15, W + 16, W + 17, W + 19, W + 24, W + 25, W + 22,
                W + 23, W + 1,  W + 2,  W + 3,  W + 4,  W + 5,  W + 6}},
  };
  // Distinct values in every word, so a wrong index cannot pass by accident.
  for (int n = 0; n < static_cast<int>(kCoefsWordCount); ++n) {
    const int32_t v = 1000000 + n;
    std::memcpy(reinterpret_cast<unsigned char*>(&engine_->coefs) + 4 * n, &v, 4);
  }
  for (const SingleCase& sc : kCases) {
    Block b = Build(sc.id);
    EXPECT_EQ(b.result, 0) << sc.id;
    EXPECT_EQ(b.blockId, sc.blockId) << sc.id;
    EXPECT_EQ(b.payloadBytes, static_cast<int32_t>(4 * sc.words.size())) << sc.id;
    std::vector<int32_t> expected;
    for (int n : sc.words) expected.push_back(1000000 + n);
    EXPECT_EQ(b.payload, expected) << sc.id;
  }
}

TEST_F(BlocksTest, BandBlocks) {
  struct BandBlockCase {
    uint32_t id;
    uint32_t blockId;
    int eqBase;  // first Coefs word of the equaliser
    int k;
  };
  // Right-channel identifiers of the first equaliser share the block of the left band: 362 is 340
  // + 10 * 2 + 2, so band 2, and its block is 40 + 10 * 2 = 60. The third equaliser has blocks of
  // its own, so 438 gives 345 + 90 = 435.
  const BandBlockCase kCases[] = {
      {362, 60, 101, 2},  {438, 435, 447, 9}, {40, 40, 101, 0}, {44, 40, 101, 0},
      {340, 40, 101, 0},  {139, 135, 274, 9}, {45, 45, 274, 0}, {349, 345, 447, 0},
      {133, 130, 101, 9}, {434, 130, 101, 9},
  };
  for (int n = 0; n < static_cast<int>(kCoefsWordCount); ++n) {
    const int32_t v = 2000000 + n;
    std::memcpy(reinterpret_cast<unsigned char*>(&engine_->coefs) + 4 * n, &v, 4);
  }
  for (const BandBlockCase& bc : kCases) {
    Block b = Build(bc.id);
    EXPECT_EQ(b.result, 0) << bc.id;
    EXPECT_EQ(b.blockId, bc.blockId) << bc.id;
    EXPECT_EQ(b.headId, bc.blockId) << bc.id;
    EXPECT_EQ(b.payloadBytes, 52) << bc.id;
    std::vector<int32_t> expected;
    // Eleven consecutive words belong to a band. For k = 2 they are 85 to 95 of the equaliser, and
    // for k = 9 they are 162 to 172. Words 1 and 2 of the equaliser follow, which makes 13 words
    // or 52 bytes.
    for (int w = 63 + 11 * bc.k; w <= 73 + 11 * bc.k; ++w)
      expected.push_back(2000000 + bc.eqBase + w);
    expected.push_back(2000000 + bc.eqBase + 1);
    expected.push_back(2000000 + bc.eqBase + 2);
    EXPECT_EQ(b.payload, expected) << bc.id;
  }
}

TEST_F(BlocksTest, RightBandBlockCarriesCurrentWordsOutsideDiscreteMode) {
  // The call still answers 0, although the value is not stored.
  ASSERT_EQ(Set(364, 1), 0);  // ignored: EQ1 is outside discrete mode
  Block b = Build(362);
  EXPECT_EQ(b.blockId, 60u);
  const EqCoefs& eq = c().eq[0];
  for (int i = 0; i < 11; ++i) EXPECT_EQ(b.payload[i], eq.w[85 + i]) << i;
  EXPECT_EQ(b.payload[11], eq.w[1]);
  EXPECT_EQ(b.payload[12], eq.w[2]);
  EXPECT_EQ(b.payload[0], 1073741824);
}

TEST_F(BlocksTest, WidenerBlocksAfterInitialisation) {
  const std::vector<int32_t> kInitialList = {
      954812594, -1872584537, 918620945,   1872584537, -799691714,  512571572,   502610811,
      492650050, -502610811,  68520202,    1438814044, 2097904470,  -2122549303, 6,
      -3,        -2011486823, -2075042939, 1005743412, -1040939177, -1407376394, 719079903};
  // These three share one payload but keep their own identifiers in the head, unlike the volume
  // group, which answers with 14 throughout.
  for (uint32_t id : {10u, 11u, 12u}) {
    Block b = Build(id);
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.blockId, id);
    EXPECT_EQ(b.size, 92);
    EXPECT_EQ(b.payloadBytes, 84);
    EXPECT_EQ(b.payload, kInitialList) << id;
  }
  ASSERT_EQ(Set(13, 1), 0);
  Block active = Build(13);
  EXPECT_EQ(active.blockId, 13u);
  EXPECT_EQ(active.payloadBytes, 88);
  EXPECT_EQ(active.size, 96);
  ASSERT_EQ(active.payload.size(), 22u);
  EXPECT_EQ(active.payload[0], 1);
  // Behind the enable word, block 13 repeats the same 21 words in the same order, hence 88 bytes
  // instead of 84.
  EXPECT_EQ(std::vector<int32_t>(active.payload.begin() + 1, active.payload.end()), kInitialList);
}

TEST_F(BlocksTest, WidenerBlocksAgreeAfterAChange) {
  // Moves the widener away from its initial words, so the agreement cannot come from a fixed list.
  ASSERT_EQ(Set(11, 2), 0);
  Block span = Build(11);
  Block active = Build(13);
  EXPECT_EQ(span.blockId, 11u);
  EXPECT_EQ(span.payloadBytes, 84);
  EXPECT_EQ(std::vector<int32_t>(active.payload.begin() + 1, active.payload.end()), span.payload);
  EXPECT_EQ(Build(10).payload, span.payload);
  EXPECT_EQ(Build(12).payload, span.payload);
}

TEST_F(BlocksTest, IdentifiersWithoutBlock) {
  // 174 is the special case here: SetParameter accepts it, but it changes no Coefs word, so there
  // is nothing to pack.
  for (uint32_t id : {174u, 0u, 999u, 1000u, 1160u, 2150u, 140u, 0xffffffffu}) {
    Block b = Build(id);
    EXPECT_EQ(b.result, 4) << id;
    EXPECT_EQ(b.blockId, id);
    EXPECT_EQ(b.headId, id);
    EXPECT_EQ(b.payloadBytes, 0);
    EXPECT_EQ(b.size, 8);
  }
}

TEST_F(BlocksTest, EveryHandledIdentifierButDiscreteModeHasABlock) {
  for (uint32_t id = 0; id < 3000; ++id) {
    // Ties the layouts to the dispatch: a parameter added to one side alone fails here, unless its
    // identifier is 3000 or above.
    const bool expectBlock = IsHandledParameter(id) && id != 174;
    EXPECT_EQ(FindBlockLayout(id).has_value(), expectBlock) << id;
  }
}

TEST_F(BlocksTest, SameCallTwiceGivesIdenticalBlocksAnyAlignment) {
  for (uint32_t id : {2u, 13u, 14u, 362u, 156u}) {
    Block first = Build(id);
    // Offsets 1 and 3 put the block at addresses that are not multiples of four.
    Block second = Build(id, 1);
    Block third = Build(id, 3);
    EXPECT_EQ(first.payload, second.payload);
    EXPECT_EQ(first.payload, third.payload);
    EXPECT_EQ(first.blockId, second.blockId);
    EXPECT_EQ(first.size, third.size);
  }
}

TEST_F(BlocksTest, PackingLeavesTheCoefsBlockAlone) {
  const CoefsBlock before = c();
  // The range takes in identifiers with and without a block; the highest one with a block is 439.
  for (uint32_t id = 0; id < 500; ++id) (void)Build(id);
  EXPECT_EQ(std::memcmp(&before, &c(), sizeof before), 0);
}

}  // namespace
}  // namespace orvasonic
