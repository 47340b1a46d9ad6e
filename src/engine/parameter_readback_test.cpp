#include "engine/parameter_readback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Orvasonic3Control.h"
#include "engine/binary_blocks.h"
#include "engine/dispatch.h"
#include "engine/engine_init.h"
#include "engine/equaliser.h"
#include "engine/level.h"
#include "engine/metadata_engine_test.h"
#include "engine/parameter_metadata.h"

namespace orvasonic {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kFs = 48000.0;

using testing::ChangedWords;
using testing::LivelyEngine;

using Engine = testing::MetadataEngine;

ReadBackValue Read(const Engine& e, uint32_t id) {
  const std::optional<ReadBackValue> v = ReadParameter(e.section.params, e.section.coefs, id);
  EXPECT_TRUE(v.has_value()) << "id " << id;
  return v.value_or(ReadBackValue{});
}

std::string Describe(uint32_t id, double value) {
  return "id " + std::to_string(id) + " = " + std::to_string(value);
}

TEST(ParameterReadback, AnswersExactlyTheHandledIdentifiers) {
  const Engine e(kFs);
  for (uint32_t id = 0; id < 3000; ++id) {
    EXPECT_EQ(ReadParameter(e.section.params, e.section.coefs, id).has_value(),
              FindParameterInfo(id) != nullptr)
        << "id " << id;
  }
  EXPECT_FALSE(ReadParameter(e.section.params, e.section.coefs, 0xFFFFFFFFu).has_value());
}

TEST(ParameterReadback, ReadsTheInitialValuesOfTheMetadata) {
  const Engine e(kFs);
  for (const ParameterInfo& info : kParameterTable) {
    EXPECT_EQ(Read(e, info.id).value, info.initial) << "id " << info.id;
  }
}

TEST(ParameterReadback, OnlyValuesTheEngineDoesNotKeepAreDecoded) {
  const Engine e(kFs);
  for (const ParameterInfo& info : kParameterTable) {
    const bool decoded = info.id == param::kBalance || info.id == param::kTrebleFrequency ||
                         info.id == param::kOutputTrim || info.id == param::kInputTrim;
    EXPECT_EQ(Read(e, info.id).source, decoded ? ValueSource::kDecoded : ValueSource::kKept)
        << "id " << info.id;
    EXPECT_NE(std::string(Read(e, info.id).where), "") << "id " << info.id;
  }
}

std::vector<double> TrialValues(const ParameterInfo& info) {
  std::vector<double> values = {info.initial, 0.0,     -0.0,  1.0,  -1.0,  0.5,   -0.5,
                                2.0,          3.7,     4.0,   7.0,  12.34, 33.3,  67.0,
                                99.9,         100.0,   150.0, -7.5, -40.0, 440.0, 1234.5,
                                4500.0,       20000.0, 1e6,   -1e6, kInf,  -kInf, kNaN};
  if (info.limits.lower.present) values.push_back(info.limits.lower.Resolve(kFs) - 3.0);
  if (info.limits.upper.present) values.push_back(info.limits.upper.Resolve(kFs) + 3.0);
  return values;
}

// Setting the value read back gives the state that the original value gave: what the blocks keep
// is kept again, and a decoded value makes the words it was decoded from.
TEST(ParameterReadback, SettingTheValueReadBackGivesTheSameState) {
  std::vector<std::unique_ptr<Engine>> bases;
  bases.push_back(std::make_unique<Engine>(kFs));
  bases.push_back(LivelyEngine(kFs, false));
  bases.push_back(LivelyEngine(kFs, true));
  for (const auto& base : bases) {
    for (const ParameterInfo& info : kParameterTable) {
      for (double value : TrialValues(info)) {
        auto set = std::make_unique<Engine>(*base);
        set->Set(info.id, value);
        const ReadBackValue read = Read(*set, info.id);
        auto again = std::make_unique<Engine>(*base);
        again->Set(info.id, read.value);
        EXPECT_EQ(ChangedWords(*set, *again, info.unlimited), std::vector<int>{})
            << Describe(info.id, value) << " read back as " << read.value;
        // The crossover split keeps the unlimited value; the rest of Params must agree.
        if (info.unlimited.spanCount == 0) {
          EXPECT_EQ(std::memcmp(&set->section.params, &again->section.params, sizeof(ParamsBlock)),
                    0)
              << Describe(info.id, value) << " read back as " << read.value;
        }
      }
    }
  }
}

// A plausible value for a parameter of this kind, sometimes past its limits.
double RandomValue(const ParameterInfo& info, std::mt19937& rng) {
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  switch (info.kind) {
    case ParameterKind::kFlag:
      return std::uniform_int_distribution<int>(0, 1)(rng);
    case ParameterKind::kSelector:
      return info
          .choices[std::uniform_int_distribution<std::size_t>(0, info.choices.size() - 1)(rng)]
          .value;
    case ParameterKind::kFrequency:
      return uniform(10.0, 24000.0);
    case ParameterKind::kGain:
      return uniform(-30.0, 20.0);
    case ParameterKind::kQ:
      return uniform(0.2, 8.0);
    case ParameterKind::kPercent:
      return uniform(-10.0, 110.0);
    case ParameterKind::kNumber:
      return uniform(-120.0, 120.0);
  }
  return 0.0;
}

// Every block the engine sends, as the words it would carry.
std::vector<std::vector<int32_t>> AllBlocks(const Engine& e) {
  std::vector<std::vector<int32_t>> blocks;
  for (const ParameterInfo& info : kParameterTable) {
    if (info.blockId == kNoBlockId) continue;
    alignas(4) unsigned char buffer[ORVASONIC3CONTROL_MAX_BLOCK_BYTES];
    uint32_t blockId = 0;
    int32_t size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
    EXPECT_EQ(CreateBlock(&e.section.coefs, info.id, &blockId, buffer, &size), BlockResult::kBuilt);
    std::vector<int32_t> words(static_cast<std::size_t>(size) / 4);
    std::memcpy(words.data(), buffer, words.size() * 4);
    blocks.push_back(words);
  }
  return blocks;
}

Engine SeededFromReadBack(const Engine& e) {
  Engine seeded(kFs);
  for (const ParameterInfo& info : kParameterTable) seeded.Set(info.id, Read(e, info.id).value);
  return seeded;
}

// Reading every value back and seeding a fresh engine with them in ascending order of the
// identifier (as the first client seeds from stored values) gives the blocks of the original state.
// The random states avoid two things that cannot come back this way, because the blocks do not
// keep the order of the changes that made them:
// - the leveller's halving count (level word 14) while the volume and the leveller are both off
//   keeps the count of the last change made while either was on;
// - in discrete mode a band's shift word is that of the channel designed last;
// - a leveller curve outside 0 ... 2 is kept, but the words stay those of the curve before it.
TEST(ParameterReadback, SeedingAFreshEngineWithTheValuesReadBackGivesTheSameBlocks) {
  std::mt19937 rng(20261225);
  for (int trial = 0; trial < 200; ++trial) {
    Engine e(kFs);
    for (int change = 0; change < 40; ++change) {
      const ParameterInfo& info = kParameterTable[std::uniform_int_distribution<std::size_t>(
          0, kParameterTable.size() - 1)(rng)];
      if (info.id == param::kDiscreteEqMode || info.id == param::kLevellerActive) continue;
      e.Set(info.id, RandomValue(info, rng));
    }
    const Engine seeded = SeededFromReadBack(e);
    const std::vector<std::vector<int32_t>> expected = AllBlocks(e);
    const std::vector<std::vector<int32_t>> actual = AllBlocks(seeded);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t b = 0; b < expected.size(); ++b) {
      EXPECT_EQ(actual[b], expected[b]) << "trial " << trial << ", block " << expected[b][0];
    }
  }
}

// The three cases above, each shown in the words that differ.
TEST(ParameterReadback, WhatSeedingCannotBringBack) {
  // The crossover's bass split, which no block carries, starts apart from the bass frequency.
  const CoefsWords split = FindParameterInfo(param::kBassFrequency)->unlimited;
  {
    Engine e(kFs);
    e.Set(param::kLevellerRange, -100.0);  // a deep range: the gain needs halving
    e.Set(param::kLevellerActive, 0.0);
    e.Set(param::kVolumeGain, -40.0);  // both off: the count stays
    const int count = coefs_base::kLevel + kLevelHalvingCountWord;
    EXPECT_EQ(ChangedWords(e, SeededFromReadBack(e), split), std::vector<int>{count});
  }
  {
    Engine e(kFs);
    e.Set(param::kDiscreteEqMode, 1.0);
    for (uint32_t id : {340u + 4, 40u + 4}) e.Set(id, 1.0);  // band 1 active in both channels
    e.Set(40 + 1, 10000.0);                                  // a high, wide left band 1 ...
    e.Set(40 + 3, 0.4);
    e.Set(40 + 2, 18.0);  // ... with a peak whose words need a shift, designed last
    // Of the words the band's block carries, only the shift word differs (besides it, the
    // band's copy of its last design, which no block carries).
    const int shift = coefs_base::kEq[0] + EqBandShiftWord(0);
    const std::optional<BlockLayout> block = FindBlockLayout(40);
    std::vector<int> sent;
    for (int n : ChangedWords(e, SeededFromReadBack(e), split)) {
      if (std::find(block->words.begin(), block->words.begin() + block->wordCount, n) !=
          block->words.begin() + block->wordCount) {
        sent.push_back(n);
      }
    }
    EXPECT_EQ(sent, std::vector<int>{shift});
  }
  {
    Engine e(kFs);
    e.Set(param::kLevellerCurve, 2.0);
    e.Set(param::kLevellerCurve, 5.0);  // kept, words of curve 2 stay
    EXPECT_EQ(ChangedWords(e, SeededFromReadBack(e), split).size(), 10u);
  }
}

TEST(ParameterReadback, DecodedValuesAreShortWhereTheyCanBe) {
  Engine e(kFs);
  e.Set(param::kTrebleFrequency, 6000.0);
  e.Set(param::kBalance, -25.0);
  e.Set(param::kOutputTrim, -3.0);
  e.Set(param::kInputTrim, -1.5);
  EXPECT_EQ(Read(e, param::kTrebleFrequency).value, 6000.0);
  EXPECT_EQ(Read(e, param::kBalance).value, -25.0);
  EXPECT_EQ(Read(e, param::kOutputTrim).value, -3.0);
  EXPECT_EQ(Read(e, param::kInputTrim).value, -1.5);
  e.Set(param::kBalance, 60.0);
  EXPECT_EQ(Read(e, param::kBalance).value, 60.0);
  e.Set(param::kInputTrim, 6.0);  // saturates like 0 dB
  EXPECT_EQ(Read(e, param::kInputTrim).value, 0.0);
}

TEST(ParameterReadback, ReadsTheRightChannelOfEq1InDiscreteMode) {
  Engine e(kFs);
  e.Set(41, 1000.0);  // RNDR_BAND1_FREQ, both channels outside discrete mode
  EXPECT_EQ(Read(e, 341).value, 1000.0);
  e.Set(param::kDiscreteEqMode, 1.0);
  e.Set(341, 2000.0);  // RNDR_BAND1_R_FREQ
  EXPECT_EQ(Read(e, 41).value, 1000.0);
  EXPECT_EQ(Read(e, 341).value, 2000.0);
}

}  // namespace
}  // namespace orvasonic
