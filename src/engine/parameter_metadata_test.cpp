#include "engine/parameter_metadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Orvasonic3Control.h"
#include "engine/binary_blocks.h"
#include "engine/dispatch.h"
#include "engine/engine_init.h"
#include "engine/metadata_engine_test.h"
#include "engine/widener_centre.h"

namespace orvasonic {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kFs = 48000.0;

using testing::ChangedWords;
using testing::Copy;
using testing::IsBandField;
using testing::LivelyEngine;
using Engine = testing::MetadataEngine;

std::string Describe(const ParameterInfo& info, double value) {
  return "id " + std::to_string(info.id) + " = " + std::to_string(value);
}

std::vector<int> BlockWords(uint32_t id) {
  std::vector<int> words;
  if (const std::optional<BlockLayout> layout = FindBlockLayout(id)) {
    for (int i = 0; i < layout->wordCount; ++i) words.push_back(layout->words[i]);
  }
  return words;
}

TEST(ParameterMetadata, ListsExactlyTheIdentifiersTheEngineHandles) {
  Engine reference(kFs);
  auto scratch = Copy(reference);
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; id < 5000; ++id) ids.push_back(id);
  for (uint32_t id : {65535u, 65536u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) ids.push_back(id);
  for (uint32_t id : ids) {
    const bool listed = FindParameterInfo(id) != nullptr;
    EXPECT_EQ(listed, IsHandledParameter(id)) << "id " << id;
    const SetParameterResult result =
        SetParameter(scratch->section.params, scratch->section.coefs, id, 0.0);
    EXPECT_EQ(listed, result == SetParameterResult::kHandled) << "id " << id;
  }
  EXPECT_EQ(kParameterTable.size(), 235u);
}

TEST(ParameterMetadata, BlockIdentifiersAreThoseThePackerBuilds) {
  Engine e(kFs);
  for (const ParameterInfo& info : kParameterTable) {
    const std::optional<BlockLayout> layout = FindBlockLayout(info.id);
    if (info.blockId == kNoBlockId) {
      EXPECT_FALSE(layout.has_value()) << "id " << info.id;
      continue;
    }
    ASSERT_TRUE(layout.has_value()) << "id " << info.id;
    EXPECT_EQ(layout->blockId, info.blockId) << "id " << info.id;
    alignas(4) unsigned char buffer[ORVASONIC3CONTROL_MAX_BLOCK_BYTES];
    uint32_t blockId = 0;
    int32_t size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
    ASSERT_EQ(CreateBlock(&e.section.coefs, info.id, &blockId, buffer, &size), BlockResult::kBuilt);
    EXPECT_EQ(blockId, info.blockId) << "id " << info.id;
  }
}

// Setting the initial value of a parameter on a freshly initialised engine changes nothing it
// keeps: the value describes the initial state. In discrete mode too, where EQ1's right-channel
// band parameters act.
TEST(ParameterMetadata, InitialValuesDescribeTheInitialisedEngine) {
  for (const bool discrete : {false, true}) {
    Engine reference(kFs);
    reference.Set(param::kDiscreteEqMode, discrete ? 1.0 : 0.0);
    for (const ParameterInfo& info : kParameterTable) {
      if (discrete && info.id == param::kDiscreteEqMode) continue;  // its initial value is off
      auto e = Copy(reference);
      e->Set(info.id, info.initial);
      EXPECT_EQ(ChangedWords(reference, *e, info.unlimited), std::vector<int>{})
          << Describe(info, info.initial) << (discrete ? " in discrete mode" : "");
      // The words that follow the value unlimited also keep a Params field of their own.
      if (info.unlimited.spanCount == 0) {
        EXPECT_EQ(std::memcmp(&reference.section.params, &e->section.params, sizeof(ParamsBlock)),
                  0)
            << Describe(info, info.initial) << (discrete ? " in discrete mode" : "");
      }
    }
  }
}

// The values past a bound that must give the bound's words.
std::vector<double> PastBound(double bound, double outward) {
  return {std::nextafter(bound, outward * kInf), bound + outward, bound + outward * 1000.0,
          bound * 2.0 + outward * 1e6, outward * kInf};
}

// A value just inside the range, whose words must differ from the bound's: a limit that the
// words ignore would make the test above vacuous.
double InsideBound(const ParameterInfo& info, double bound, double inward, double fs) {
  const ValueLimits& l = info.limits;
  double step = 1.0;
  if (l.lower.present && l.upper.present) {
    step = std::fmin(step, (l.upper.Resolve(fs) - l.lower.Resolve(fs)) / 10.0);
  }
  return bound + inward * step;
}

struct BoundCase {
  double bound;
  double outward;  // -1 below the lower bound, +1 above the upper one
};

std::vector<BoundCase> BoundsOf(const ParameterInfo& info, double fs) {
  std::vector<BoundCase> cases;
  if (info.limits.lower.present) cases.push_back({info.limits.lower.Resolve(fs), -1.0});
  if (info.limits.upper.present) cases.push_back({info.limits.upper.Resolve(fs), +1.0});
  return cases;
}

TEST(ParameterMetadata, AValuePastALimitGivesTheWordsOfTheLimit) {
  int checked = 0;
  for (const double fs : {kFs, 44100.0}) {
    for (const bool discrete : {false, true}) {
      const std::unique_ptr<Engine> base = LivelyEngine(fs, discrete);
      for (const ParameterInfo& info : kParameterTable) {
        for (const BoundCase& c : BoundsOf(info, fs)) {
          auto atBound = Copy(*base);
          atBound->Set(info.id, c.bound);
          for (double past : PastBound(c.bound, c.outward)) {
            auto e = Copy(*base);
            e->Set(info.id, past);
            EXPECT_EQ(ChangedWords(*atBound, *e, info.unlimited), std::vector<int>{})
                << Describe(info, past) << " against " << c.bound << " at " << fs;
            ++checked;
          }
          if (!discrete) continue;  // outside it the right-channel band parameters do nothing
          const double inside = InsideBound(info, c.bound, -c.outward, fs);
          auto e = Copy(*base);
          e->Set(info.id, inside);
          bool blockDiffers = false;
          for (int n : BlockWords(info.id)) blockDiffers |= e->Word(n) != atBound->Word(n);
          EXPECT_TRUE(blockDiffers)
              << Describe(info, inside) << " sends the words of " << c.bound << " at " << fs;
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
}

// Values that reach every branch of the conversions and designs.
std::vector<double> TrialValues(const ParameterInfo& info) {
  std::vector<double> values = {info.initial, 0.0,    -0.0,    1.0,  -1.0,  0.5,    2.0,
                                3.0,          4.0,    5.0,     6.0,  10.0,  50.0,   100.0,
                                120.0,        1000.0, -1000.0, 1e9,  -1e9,  kInf,   -kInf,
                                kNaN,         0.4,    16.0,    20.0, 650.0, 20000.0};
  for (const BoundCase& c : BoundsOf(info, kFs)) {
    values.push_back(c.bound);
    values.push_back(c.bound + c.outward);
    values.push_back(c.bound - c.outward);
  }
  return values;
}

// The engine with every Coefs word overwritten by a pattern that no design produces, so that a word
// a change writes shows even where the change leaves its value as it was.
std::unique_ptr<Engine> Poisoned(std::unique_ptr<Engine> e, uint32_t pattern) {
  auto* words = reinterpret_cast<unsigned char*>(&e->section.coefs);
  for (uint32_t n = 0; n < kCoefsContentBytes / 4; ++n) std::memcpy(words + 4 * n, &pattern, 4);
  return e;
}

TEST(ParameterMetadata, ListedWordsAreTheWordsAChangeWrites) {
  std::vector<std::unique_ptr<Engine>> bases;
  bases.push_back(std::make_unique<Engine>(kFs));
  bases.push_back(LivelyEngine(kFs, false));
  bases.push_back(LivelyEngine(kFs, true));
  for (uint32_t pattern : {0x5A5A5A5Au, 0xA5A5A5A5u, 0x80000001u}) {
    bases.push_back(Poisoned(std::make_unique<Engine>(kFs), pattern));
    bases.push_back(Poisoned(LivelyEngine(kFs, true), pattern));
  }
  // The widener's words designed and the crossover's merged words not yet following them: every
  // widener change merges, also one that leaves the corners as they are. The pattern puts the
  // poisoned bass split below the widener's low corner, so the merge takes the corner.
  auto mergePending = Poisoned(std::make_unique<Engine>(kFs), 0x80000001u);
  DesignWidener(mergePending->section.params.widener, mergePending->section.coefs.widener);
  bases.push_back(std::move(mergePending));
  for (const ParameterInfo& info : kParameterTable) {
    std::set<int> written;
    for (const auto& base : bases) {
      for (double value : TrialValues(info)) {
        auto e = Copy(*base);
        e->Set(info.id, value);
        for (int n : ChangedWords(*base, *e)) {
          EXPECT_TRUE(info.writes.Contains(n)) << Describe(info, value) << " writes word " << n;
          written.insert(n);
        }
      }
    }
    // No listed run is dead: each holds a word that some change writes.
    for (int i = 0; i < info.writes.spanCount; ++i) {
      const WordSpan& span = info.writes.spans[i];
      bool used = false;
      for (int n = span.first; n < span.first + span.count; ++n) used |= written.count(n) > 0;
      EXPECT_TRUE(used) << "id " << info.id << " never writes words " << span.first << " ... "
                        << span.first + span.count - 1;
    }
    for (int i = 0; i < info.unlimited.spanCount; ++i) {
      const WordSpan& span = info.unlimited.spans[i];
      EXPECT_TRUE(info.writes.Contains(span.first) &&
                  info.writes.Contains(span.first + span.count - 1))
          << "id " << info.id;
    }
  }
}

TEST(ParameterMetadata, KindsCarryWhatTheyNeed) {
  for (const ParameterInfo& info : kParameterTable) {
    SCOPED_TRACE("id " + std::to_string(info.id));
    EXPECT_EQ(info.kind == ParameterKind::kSelector, !info.choices.empty());
    if (info.kind == ParameterKind::kFlag) {
      EXPECT_NE(info.conversion, ValueConversion::kAsGiven);
      EXPECT_FALSE(info.limits.Any());
    }
    if (info.limits.lower.present && info.limits.upper.present) {
      EXPECT_LT(info.limits.lower.Resolve(kFs), info.limits.upper.Resolve(kFs));
    }
    if (info.limits.Any()) {
      EXPECT_EQ(info.limits.Apply(info.initial, kFs), info.initial);
    }
    ASSERT_NE(info.note, nullptr);
  }
  EXPECT_STREQ(UnitOf(FindParameterInfo(92)->kind), "dB");  // RNDR_BAND6_GAIN
  EXPECT_STREQ(UnitOf(FindParameterInfo(41)->kind), "Hz");  // RNDR_BAND1_FREQ
  EXPECT_STREQ(UnitOf(FindParameterInfo(151)->kind), "%");  // RNDR_CENTER_GAIN_CENTER
  EXPECT_STREQ(UnitOf(FindParameterInfo(1)->kind), "");     // RNDR_BYPASS_ALL
  EXPECT_EQ(FindParameterInfo(41)->limits.upper.Resolve(kFs), 0.49 * kFs);
}

TEST(ParameterMetadata, ApplyLimitsLikeTheDesigns) {
  const ValueLimits gain = BandFieldLimits(static_cast<int>(BandField::kGain));
  EXPECT_EQ(gain.Apply(1000.0, kFs), 18.0);
  EXPECT_EQ(gain.Apply(-1000.0, kFs), -18.0);
  EXPECT_EQ(gain.Apply(kNaN, kFs), -18.0);
  EXPECT_EQ(gain.Apply(3.5, kFs), 3.5);
  EXPECT_EQ(LimitsOf(param::kOutputTrim).Apply(5.0, kFs), -0.2);
  EXPECT_EQ(LimitsOf(param::kOutputTrim).Apply(-30.0, kFs), -30.0);
  EXPECT_EQ(LimitsOf(param::kVolumeGain).Any(), false);
  EXPECT_EQ(LimitsOf(9999).Any(), false);
}

}  // namespace
}  // namespace orvasonic
