// Hostile values and identifiers through the C entry points, on blocks fenced by guard bytes.
//
// Whatever a host or a registry value hands the engine, it must answer with a defined result,
// write nothing outside the three blocks and the block buffer, never produce the word -2^31, and
// leave the blocks well formed: the equalisers' shift sums equal their bands' shift fields, and
// every binary block has the payload length of its layout. Run it under ASan/UBSan as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"

namespace orvasonic {
namespace {

constexpr int kGuardBytes = 64;
constexpr uint8_t kGuardByte = 0xCD;
constexpr uint8_t kBufferFill = 0x5A;
constexpr int32_t kBlockBufferBytes = 4096;
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int kCoefsContentWords = static_cast<int>(kCoefsContentBytes / 4);  // words 0 ... 660

// The three blocks and the block buffer, each fenced by guard bytes, at 8-byte-aligned offsets as
// in the shared section.
struct alignas(8) Arena {
  uint8_t guard0[kGuardBytes];
  uint8_t params[kParamsBlockBytes];
  uint8_t guard1[kGuardBytes];
  uint8_t coefs[kCoefsBlockBytes];
  uint8_t guard2[kGuardBytes];
  uint8_t states[kStatesBlockBytes];
  uint8_t guard3[kGuardBytes];
  uint8_t buffer[kBlockBufferBytes];
  uint8_t guard4[kGuardBytes];
};
static_assert(offsetof(Arena, params) % 8 == 0 && offsetof(Arena, coefs) % 8 == 0 &&
              offsetof(Arena, states) % 8 == 0 && offsetof(Arena, buffer) % 8 == 0);

// --- The identifiers the engine handles and the blocks they select, written out independently of
// the dispatch and the packer.

constexpr uint32_t kSingleIds[] = {1,  2,  3,   4,   5,   6,   7,   8,   9,   10,  11, 12,
                                   13, 14, 15,  16,  17,  19,  20,  21,  27,  28,  29, 32,
                                   37, 39, 141, 150, 151, 152, 153, 154, 155, 156, 174};

struct ExpectedBlock {
  uint32_t blockId;
  int32_t payloadBytes;
};

struct BandFamilyRow {
  uint32_t base;
  uint32_t blockBase;
};
constexpr BandFamilyRow kBandFamilyRows[] = {{40, 40}, {340, 40}, {45, 45}, {345, 345}};
constexpr int32_t kBandPayloadBytes = 52;

std::optional<uint32_t> BandBlockId(uint32_t id) {
  for (const BandFamilyRow& family : kBandFamilyRows) {
    if (id < family.base) continue;
    const uint32_t d = id - family.base;
    const uint32_t k = d / 10;
    const uint32_t f = d % 10;
    if (k <= 9 && f <= 4) return family.blockBase + 10 * k;
  }
  return std::nullopt;
}

bool IsSingleId(uint32_t id) {
  for (uint32_t single : kSingleIds) {
    if (single == id) return true;
  }
  return false;
}

bool IsHandled(uint32_t id) {
  return IsSingleId(id) || BandBlockId(id).has_value();
}

// The block of a handled identifier; nothing for RNDR_DISCRETE_EQ_MODE and unhandled ones.
std::optional<ExpectedBlock> ExpectedBlockOf(uint32_t id) {
  if (const std::optional<uint32_t> band = BandBlockId(id)) {
    return ExpectedBlock{*band, kBandPayloadBytes};
  }
  switch (id) {
    case 1:
    case 2:
    case 6:
    case 7:
    case 8:
    case 9:
    case 21:
    case 27:
    case 28:
    case 32:
    case 37:
    case 39:
    case 141:
    case 150:
    case 151:
    case 152:
      return ExpectedBlock{id, 4};
    case 3:
      return ExpectedBlock{3, 8};
    case 4:
      return ExpectedBlock{4, 12};
    case 5:
      return ExpectedBlock{5, 24};
    case 10:
    case 11:
    case 12:
      return ExpectedBlock{id, 84};
    case 13:
      return ExpectedBlock{13, 88};
    case 14:
    case 15:
    case 16:
    case 17:
    case 19:
    case 20:
    case 153:
    case 154:
    case 155:
      return ExpectedBlock{14, 48};
    case 29:
      return ExpectedBlock{29, 12};
    case 156:
      return ExpectedBlock{156, 40};
    default:
      return std::nullopt;
  }
}

std::vector<uint32_t> HandledIds() {
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; id < 1000; ++id) {
    if (IsHandled(id)) ids.push_back(id);
  }
  return ids;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kMinNormal = std::numeric_limits<double>::min();
constexpr double kSubnormal = std::numeric_limits<double>::denorm_min();

constexpr double kHostileValues[] = {
    kNaN,          -kNaN,         kInf,         -kInf,       0.0,          -0.0,
    kSubnormal,    -kSubnormal,   kMinNormal,   -kMinNormal, 1e-300,       -1e-300,
    1e308,         -1e308,        kMax,         -kMax,       2147483647.0, 2147483648.0,
    -2147483648.0, -2147483649.0, 4294967296.0, 9.3e18,      -9.3e18,      1.8446744073709552e19,
    0.5,           -0.5,          1.0,          -1.0,        3.0,          127.0};

// --- Fixture

class EngineRobustnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&arena_, kGuardByte, sizeof arena_);
    Orvasonic3Control_Initialize(arena_.params, arena_.coefs, arena_.states, 48000.0);
    std::memcpy(statesAtInit_, arena_.states, sizeof statesAtInit_);
  }

  const ParamsBlock& params() const { return *reinterpret_cast<const ParamsBlock*>(arena_.params); }
  const CoefsBlock& coefs() const { return *reinterpret_cast<const CoefsBlock*>(arena_.coefs); }
  const int32_t* coefWords() const { return reinterpret_cast<const int32_t*>(arena_.coefs); }

  static bool GuardIntact(const uint8_t* guard) {
    for (int i = 0; i < kGuardBytes; ++i) {
      if (guard[i] != kGuardByte) return false;
    }
    return true;
  }

  // Everything that must hold after any call: guards, the States block, the word range and the
  // equalisers' shift sums.
  void ExpectWellFormed(uint32_t id, double value) {
    SCOPED_TRACE(::testing::Message() << "id " << id << " value " << value);
    ASSERT_TRUE(GuardIntact(arena_.guard0) && GuardIntact(arena_.guard1) &&
                GuardIntact(arena_.guard2) && GuardIntact(arena_.guard3) &&
                GuardIntact(arena_.guard4))
        << "write outside the blocks";
    ASSERT_EQ(std::memcmp(arena_.states, statesAtInit_, sizeof statesAtInit_), 0)
        << "the States block changed after initialisation";
    // -2^31 is no Q31 word; only a switch word holds it, as the host's integer -2147483648.
    for (int i = 0; i < kCoefsContentWords; ++i) {
      if (IsSwitchWord(i)) continue;
      ASSERT_NE(coefWords()[i], kInt32Min) << "Coefs word " << i;
    }
    for (int e = 0; e < kEqualiserCount; ++e) {
      int64_t left = 0;
      int64_t right = 0;
      for (const EqBand& band : params().eq[e].bands) {
        ASSERT_GE(band.left.shift, 0) << "EQ" << e + 1;
        ASSERT_GE(band.right.shift, 0) << "EQ" << e + 1;
        left += band.left.shift;
        right += band.right.shift;
      }
      ASSERT_EQ(coefs().eq[e].w[1], left) << "EQ" << e + 1 << " left shift sum";
      ASSERT_EQ(coefs().eq[e].w[2], right) << "EQ" << e + 1 << " right shift sum";
    }
  }

  // Builds the block of id and checks its head, its length and that nothing past it was written.
  void ExpectBlock(uint32_t id) {
    SCOPED_TRACE(::testing::Message() << "block of id " << id);
    std::memset(arena_.buffer, kBufferFill, sizeof arena_.buffer);
    uint32_t blockId = 0;
    int32_t size = kBlockBufferBytes;
    const int32_t result = Orvasonic3Control_CreateBinaryCoefficientsArray(
        arena_.coefs, id, &blockId, arena_.buffer, &size);
    const std::optional<ExpectedBlock> expected = ExpectedBlockOf(id);
    int32_t head[2];
    std::memcpy(head, arena_.buffer, sizeof head);
    if (expected) {
      ASSERT_EQ(result, 0);
      ASSERT_EQ(blockId, expected->blockId);
      ASSERT_EQ(head[0], static_cast<int32_t>(expected->blockId));
      ASSERT_EQ(head[1], expected->payloadBytes);
      ASSERT_EQ(size, expected->payloadBytes + 8);
      for (int32_t offset = 8; offset < size; offset += 4) {
        int32_t word;
        std::memcpy(&word, arena_.buffer + offset, sizeof word);
        if (word == kInt32Min) {
          ASSERT_TRUE(HoldsSwitchWordMin()) << "payload byte " << offset;
        }
      }
    } else {
      ASSERT_EQ(result, 4);
      ASSERT_EQ(blockId, id);
      ASSERT_EQ(head[0], static_cast<int32_t>(id));
      ASSERT_EQ(head[1], 0);
      ASSERT_EQ(size, 8);
    }
    for (int32_t i = size; i < kBlockBufferBytes; ++i) {
      ASSERT_EQ(arena_.buffer[i], kBufferFill) << "written past the block at byte " << i;
    }
  }

  // The Coefs words that hold a parameter's value truncated to an integer (the switches): found
  // by setting each identifier to an integer no design makes.
  static bool IsSwitchWord(int index) {
    static const std::vector<bool> switches = [] {
      std::vector<bool> found(kCoefsContentWords, false);
      constexpr int32_t kMarker = 1234567;
      for (uint32_t id : HandledIds()) {
        Arena arena;
        Orvasonic3Control_Initialize(arena.params, arena.coefs, arena.states, 48000.0);
        Orvasonic3Control_SetParameter(arena.params, arena.coefs, id, kMarker);
        const auto* words = reinterpret_cast<const int32_t*>(arena.coefs);
        for (int i = 0; i < kCoefsContentWords; ++i) found[i] = found[i] || words[i] == kMarker;
      }
      return found;
    }();
    return switches[static_cast<std::size_t>(index)];
  }
  // A -2^31 in a block is allowed only while a switch word holds it.
  bool HoldsSwitchWordMin() const {
    for (int i = 0; i < kCoefsContentWords; ++i) {
      if (IsSwitchWord(i) && coefWords()[i] == kInt32Min) return true;
    }
    return false;
  }

  void SetAndCheck(uint32_t id, double value) {
    ASSERT_EQ(Orvasonic3Control_SetParameter(arena_.params, arena_.coefs, id, value), 0)
        << "id " << id << " value " << value;
    ExpectWellFormed(id, value);
    ExpectBlock(id);
  }

  Arena arena_;
  uint8_t statesAtInit_[kStatesBlockBytes];
};

TEST_F(EngineRobustnessTest, OracleAgreesOnTheDocumentedCases) {
  EXPECT_EQ(HandledIds().size(), 35u + 4u * 50u);
  for (uint32_t id : {44u, 45u, 139u, 344u, 349u, 439u}) EXPECT_TRUE(IsHandled(id)) << id;
  for (uint32_t id : {0u, 18u, 31u, 38u, 140u, 339u, 440u, 1000u})
    EXPECT_FALSE(IsHandled(id)) << id;
}

// Each identifier takes the whole table in turn, so every value meets the state the previous
// hostile values left.
TEST_F(EngineRobustnessTest, HostileValuesPerIdentifier) {
  for (uint32_t id : HandledIds()) {
    for (double value : kHostileValues) {
      SetAndCheck(id, value);
      if (HasFatalFailure()) return;
    }
  }
}

// Each value goes to every identifier before the next value, so every section meets hostile
// values in all of its other fields (a NaN frequency with an infinite gain and a huge type).
TEST_F(EngineRobustnessTest, HostileValuesAcrossSections) {
  for (double value : kHostileValues) {
    for (uint32_t id : HandledIds()) {
      SetAndCheck(id, value);
      if (HasFatalFailure()) return;
    }
  }
}

// After any mix of hostile values, a normal value of every parameter still gives a sound block.
TEST_F(EngineRobustnessTest, RecoversFromHostileValues) {
  for (uint32_t id : HandledIds()) {
    Orvasonic3Control_SetParameter(arena_.params, arena_.coefs, id, kNaN);
  }
  for (uint32_t id : HandledIds()) {
    SetAndCheck(id, 1.0);
    if (HasFatalFailure()) return;
  }
}

// Unhandled identifiers answer 4 and change nothing; the low range is walked completely, the rest
// of the 32-bit range in steps that hit every residue class of the band rule.
TEST_F(EngineRobustnessTest, WholeIdentifierRange) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; id < 4096; ++id) ids.push_back(id);
  for (uint64_t id = 4096; id <= 0xFFFFFFFFu; id += 65521) ids.push_back(static_cast<uint32_t>(id));
  for (uint32_t id :
       {0x7FFFFFFFu, 0x80000000u, 0x80000028u, 0xFFFFFFD8u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    ids.push_back(id);
  }

  for (uint32_t id : ids) {
    if (IsHandled(id)) continue;
    uint8_t params[kParamsBlockBytes];
    uint8_t coefs[kCoefsBlockBytes];
    std::memcpy(params, arena_.params, sizeof params);
    std::memcpy(coefs, arena_.coefs, sizeof coefs);
    for (double value : {kNaN, 1.0, -kInf}) {
      ASSERT_EQ(Orvasonic3Control_SetParameter(arena_.params, arena_.coefs, id, value), 4) << id;
    }
    ASSERT_EQ(std::memcmp(params, arena_.params, sizeof params), 0) << id;
    ASSERT_EQ(std::memcmp(coefs, arena_.coefs, sizeof coefs), 0) << id;
    ExpectBlock(id);
    if (HasFatalFailure()) return;
  }
  ExpectWellFormed(0, 0.0);
}

// The handled set is exactly the documented one, across the whole low range.
TEST_F(EngineRobustnessTest, HandledSetMatches) {
  for (uint32_t id = 0; id < 4096; ++id) {
    const int32_t result = Orvasonic3Control_SetParameter(arena_.params, arena_.coefs, id, 0.0);
    ASSERT_EQ(result, IsHandled(id) ? 0 : 4) << id;
  }
}

// Capacities and null pointers never lead to a write.
TEST_F(EngineRobustnessTest, BufferArgumentsNeverWriteOutside) {
  for (int32_t capacity : {kInt32Min, -1, 0, 8, 96, kBlockBufferBytes - 1}) {
    std::memset(arena_.buffer, kBufferFill, sizeof arena_.buffer);
    uint32_t blockId = 77;
    int32_t size = capacity;
    EXPECT_EQ(Orvasonic3Control_CreateBinaryCoefficientsArray(arena_.coefs, 13, &blockId,
                                                              arena_.buffer, &size),
              3)
        << capacity;
    EXPECT_EQ(size, capacity);
    EXPECT_EQ(blockId, 77u);
    for (uint8_t byte : arena_.buffer) ASSERT_EQ(byte, kBufferFill);
  }
  int32_t size = kBlockBufferBytes;
  uint32_t blockId = 0;
  EXPECT_EQ(
      Orvasonic3Control_CreateBinaryCoefficientsArray(nullptr, 13, &blockId, arena_.buffer, &size),
      2);
  EXPECT_EQ(Orvasonic3Control_CreateBinaryCoefficientsArray(arena_.coefs, 13, nullptr,
                                                            arena_.buffer, &size),
            2);
  EXPECT_EQ(Orvasonic3Control_CreateBinaryCoefficientsArray(arena_.coefs, 13, &blockId,
                                                            arena_.buffer, nullptr),
            2);
  EXPECT_EQ(Orvasonic3Control_SetParameter(nullptr, arena_.coefs, 13, kNaN), 2);
  EXPECT_EQ(Orvasonic3Control_SetParameter(arena_.params, nullptr, 0xFFFFFFFFu, kNaN), 2);
  ExpectWellFormed(0, 0.0);
}

// Initialising over hostile contents, or at a hostile sample rate, stays inside the blocks and
// never produces -2^31; the blocks can then be initialised normally again.
TEST_F(EngineRobustnessTest, InitialiseAtHostileRates) {
  for (double fs :
       {kNaN, kInf, -kInf, 0.0, -0.0, kSubnormal, -48000.0, 1e308, 1.0, 8000.0, 192000.0}) {
    std::memset(arena_.params, 0xFF, sizeof arena_.params);
    std::memset(arena_.coefs, 0x80, sizeof arena_.coefs);
    Orvasonic3Control_Initialize(arena_.params, arena_.coefs, arena_.states, fs);
    std::memcpy(statesAtInit_, arena_.states, sizeof statesAtInit_);
    ExpectWellFormed(0, fs);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace orvasonic
