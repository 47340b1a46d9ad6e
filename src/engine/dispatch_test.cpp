/*
 * Checks the parameter dispatch through its C entry point: which identifiers are handled, how a
 * value is converted and stored, and which Coefs words may change as a result. GuardedEngine holds
 * an initialised engine between guard bytes. The usual pattern is to copy the section, make one or
 * more Set calls, and compare bytes or single words with the copy. Expected identifiers and word
 * ranges are written out here rather than taken from the handler table, so an error there is not
 * repeated in the expectation. Tests that loop over cases call SetUp again where a case must start
 * from fresh blocks.
 */
#include "engine/dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "engine/Orvasonic3Control.h"
#include "engine/bass_treble_crossover.h"
#include "engine/engine_init.h"
#include "engine/equaliser.h"
#include "engine/parameter_ids.h"
#include "engine/widener_centre.h"

namespace orvasonic {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The blocks with guard bytes on both sides, so a write past any block shows up.
struct GuardedEngine {
  // Guards are compared with this byte, so a stray write of the very same value would go
  // unnoticed.
  static constexpr unsigned char kGuard = 0xa5;
  // The 64 bytes directly precede the section, so a write just below the first block lands in them
  // and not in unrelated memory.
  alignas(8) unsigned char before[64];
  EngineSection section;
  unsigned char after[64];

  GuardedEngine() {
    // The guards are filled before the engine is initialised, so a stray write by the
    // initialisation itself also shows.
    std::memset(before, kGuard, sizeof before);
    std::memset(after, kGuard, sizeof after);
    InitializeEngine(section.params, section.coefs, section.states, 48000.0);
  }
  ParamsBlock& p() { return section.params; }
  CoefsBlock& c() { return section.coefs; }
  // Reads a word by its number in the whole Coefs block, whichever section it lies in. With memcpy
  // no pointer of another type is dereferenced.
  int32_t Word(int n) const {
    int32_t w;
    std::memcpy(&w, reinterpret_cast<const unsigned char*>(&section.coefs) + 4 * n, 4);
    return w;
  }
  int32_t Set(uint32_t id, double value) {
    return Orvasonic3Control_SetParameter(&section.params, &section.coefs, id, value);
  }
  bool GuardsIntact() const {
    for (unsigned char b : before)
      if (b != kGuard) return false;
    for (unsigned char b : after)
      if (b != kGuard) return false;
    return true;
  }
};

// The engine lives on the heap and SetUp replaces it, so a test may call SetUp itself to return to
// the initial state. References obtained from p() or c() before that call are then dangling.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { e_ = std::make_unique<GuardedEngine>(); }
  // Compares Params, Coefs and States byte by byte. A NaN equals itself here, and 0.0 differs from
  // -0.0, which a comparison of doubles would treat the other way round.
  bool Unchanged(const EngineSection& before) const {
    return std::memcmp(&before, &e_->section, sizeof before) == 0;
  }
  std::unique_ptr<GuardedEngine> e_;
};

// Every identifier the engine handles, built from the identifier table rather than the dispatch.
std::set<uint32_t> ExpectedHandledIds() {
  // The 35 single identifiers. Changing the set of handled parameters means changing this list
  // too.
  std::set<uint32_t> ids = {1,  2,  3,   4,   5,   6,   7,   8,   9,   10,  11, 12,
                            13, 14, 15,  16,  17,  19,  20,  21,  27,  28,  29, 32,
                            37, 39, 141, 150, 151, 152, 153, 154, 155, 156, 174};
  for (uint32_t base : {40u, 340u, 45u, 345u})
    for (uint32_t k = 0; k < 10; ++k)
      for (uint32_t f = 0; f < 5; ++f) ids.insert(base + 10 * k + f);
  return ids;
}

TEST_F(DispatchTest, NullBlocksGiveTwoAndTouchNothing) {
  const EngineSection before = e_->section;
  // 999 is not handled, yet it also gives 2 and not 4: the null check comes before the identifier
  // is looked at.
  for (uint32_t id : {1u, 44u, 999u}) {
    EXPECT_EQ(Orvasonic3Control_SetParameter(nullptr, &e_->c(), id, 1.0), 2);
    EXPECT_EQ(Orvasonic3Control_SetParameter(&e_->p(), nullptr, id, 1.0), 2);
    EXPECT_EQ(Orvasonic3Control_SetParameter(nullptr, nullptr, id, 1.0), 2);
  }
  EXPECT_TRUE(Unchanged(before));
}

TEST_F(DispatchTest, ExactlyTheDocumentedIdentifiersAreHandled) {
  const std::set<uint32_t> expected = ExpectedHandledIds();
  // Checks both directions: a missing identifier fails, and so does an extra one below 5000.
  for (uint32_t id = 0; id < 5000; ++id) {
    EXPECT_EQ(IsHandledParameter(id), expected.count(id) == 1) << id;
  }
}

TEST_F(DispatchTest, UnhandledIdentifiersGiveFourAndChangeNothing) {
  std::vector<uint32_t> ids = {
      0,   18,  22,  23,   24,   25,   26,         30,         31,         33,        34,
      35,  36,  38,  140,  142,  143,  144,        145,        146,        147,       148,
      149, 339, 440, 1000, 2001, 2150, 0x7fffffff, 0x80000000, 0xfffffff6, 0xffffffff};
  // The three loops leave out 174 and 340 to 439, which are handled.
  for (uint32_t id = 157; id <= 173; ++id) ids.push_back(id);
  for (uint32_t id = 175; id <= 339; ++id) ids.push_back(id);
  for (uint32_t id = 440; id <= 2026; ++id) ids.push_back(id);
  const EngineSection before = e_->section;
  for (uint32_t id : ids) EXPECT_EQ(e_->Set(id, 1.0), 4) << id;
  EXPECT_TRUE(Unchanged(before));
}

struct FlagCase {
  uint32_t id;
  double value;
  int word;
  int32_t expected;
};

// The engine is not reset between rows, so the order counts: bypass goes on, off and on again, and
// each row shows that the word really follows the new value.
TEST_F(DispatchTest, OnOffAndTruncatedConversions) {
  constexpr int kBypass = 0, kMute = 1, kChainGain = 659;
  // A byte offset divided by 4 gives the whole-block word number that Word expects.
  const int kLevel = offsetof(CoefsBlock, level) / 4;
  const int kBass = offsetof(CoefsBlock, bass) / 4;
  const int kCentre = offsetof(CoefsBlock, centre) / 4;
  // Three conversions meet here. Bypass and mute give 1 for whatever does not equal zero, NaN
  // included. Identifier 150 is the reverse, so 0 gives 1 and NaN gives 0. The others drop the
  // fraction towards zero, so -1.5 becomes -1, and NaN becomes 0. Values beyond the 32-bit range
  // end at 2147483647 or -2147483647.
  const FlagCase kCases[] = {
      {1, 0.5, kBypass, 1},
      {1, 0.5, kChainGain, 0},
      {1, 0.0, kBypass, 0},
      {1, 0.0, kChainGain, 2147483647},
      {1, -0.0, kBypass, 0},
      {1, -0.0, kChainGain, 2147483647},
      {1, kNaN, kBypass, 1},
      {1, kNaN, kChainGain, 0},
      {2, -3, kMute, 1},
      {2, 0, kMute, 0},
      {2, kNaN, kMute, 1},
      {150, 0, kCentre + 0, 1},
      {150, -0.0, kCentre + 0, 1},
      {150, 1, kCentre + 0, 0},
      {150, kNaN, kCentre + 0, 0},
      {6, 0.9, kBass + 0, 0},
      {6, -1.5, kBass + 0, -1},
      {6, kNaN, kBass + 0, 0},
      {6, 1e300, kBass + 0, 2147483647},
      {6, -1e300, kBass + 0, -2147483647},
      // The whole signed 32-bit range is stored as it is, its lowest value included.
      {6, -2147483648.0, kBass + 0, -2147483647 - 1},
      {6, 2147483647.0, kBass + 0, 2147483647},
      {20, 3.9, kLevel + 0, 3},
      {153, -0.5, kLevel + 1, 0},
  };
  for (const FlagCase& c : kCases) {
    ASSERT_EQ(e_->Set(c.id, c.value), 0);
    EXPECT_EQ(e_->Word(c.word), c.expected) << "id " << c.id << " value " << c.value;
  }
}

TEST_F(DispatchTest, StoredForms) {
  // The stored flag is the inverse of the parameter: hard knee 1 is kept as soft knee 0.
  ASSERT_EQ(e_->Set(19, 1), 0);
  EXPECT_EQ(e_->p().level.softKnee, 0);
  ASSERT_EQ(e_->Set(19, 0), 0);
  EXPECT_EQ(e_->p().level.softKnee, 1);
  // The sign of the input does not matter: 20 and -20 are both kept as -20.
  ASSERT_EQ(e_->Set(15, 20), 0);
  EXPECT_EQ(e_->p().level.dynamic, -20.0);
  ASSERT_EQ(e_->Set(15, -20), 0);
  EXPECT_EQ(e_->p().level.dynamic, -20.0);
  // 0 lies above what the target accepts and is limited to -6.
  ASSERT_EQ(e_->Set(154, 0), 0);
  EXPECT_EQ(e_->p().level.target, -6.0);
  ASSERT_EQ(e_->Set(10, 67), 0);
  EXPECT_EQ(e_->p().widener.effect, 0.67);
  ASSERT_EQ(e_->Set(174, 2.5), 0);
  EXPECT_EQ(e_->p().eq[0].discrete, 2);
  // A gain of 6 would exceed full scale, so the word stops at 2147483647. For -0.2 the word is
  // 2^31 * 10^(-0.2 / 20) = 2098600952.
  ASSERT_EQ(e_->Set(32, 6), 0);
  EXPECT_EQ(e_->c().inputTrim, 2147483647);
  ASSERT_EQ(e_->Set(32, -0.2), 0);
  EXPECT_EQ(e_->c().inputTrim, 2098600952);
  ASSERT_EQ(e_->Set(156, 2.9), 0);
  EXPECT_EQ(e_->p().level.curve, 2);
}

TEST_F(DispatchTest, WidenerEffectOfSixtySevenKeepsTheInitialWords) {
  const EngineSection before = e_->section;
  // 67 is stored as 67 / 100, which must equal the initial setting to the last bit, because the
  // Params block is compared as well.
  ASSERT_EQ(e_->Set(10, 67), 0);
  EXPECT_TRUE(Unchanged(before));
}

// Each widener change redesigns only the words its input reaches: after every change of a run
// that moves every input (and the bass split the merge reads) through its special values, the
// blocks are exactly those of a full redesign and merge from the stored settings.
TEST(WidenerDispatch, EveryChangeGivesTheWordsOfAFullRedesign) {
  struct Change {
    uint32_t id;
    double value;
  };
  // The order is part of the test: extreme values are followed by ordinary ones, so a word that a
  // partial redesign failed to restore shows up later. Each bass frequency change is followed by a
  // widener change, which has to pick up the new split.
  const Change changes[] = {
      {param::kWidenerEffect, 40},        {param::kWidenerEffect, 0},
      {param::kWidenerSpan, 2},           {param::kWidenerEffect, 100},
      {param::kWidenerLowFrequency, 20},  {param::kWidenerEffect, 55},
      {param::kWidenerSpan, 0},           {param::kWidenerEffect, 67},
      {param::kWidenerLowFrequency, -20}, {param::kBassFrequency, 900},
      {param::kWidenerEffect, 30},        {param::kWidenerActive, 1},
      {param::kWidenerSpan, 1},           {param::kWidenerLowFrequency, 5.5},
      {param::kWidenerEffect, 150},       {param::kBassFrequency, 80},
      {param::kWidenerActive, 0},         {param::kWidenerSpan, 0.5},
      {param::kWidenerEffect, -10},       {param::kWidenerLowFrequency, kNaN},
      {param::kWidenerEffect, kNaN},      {param::kWidenerEffect, 2},
      {param::kWidenerSpan, 3},           {param::kWidenerEffect, 66.7},
  };
  for (const double fs : {48000.0, 44100.0}) {
    SCOPED_TRACE(fs);
    auto engine = std::make_unique<EngineSection>();
    InitializeEngine(engine->params, engine->coefs, engine->states, fs);
    for (const Change& change : changes) {
      SCOPED_TRACE(testing::Message() << change.id << " = " << change.value);
      ASSERT_EQ(
          Orvasonic3Control_SetParameter(&engine->params, &engine->coefs, change.id, change.value),
          0);
      // The copy is taken after the change, so both sides start from the same stored settings and
      // differ only if the partial redesign missed a word.
      auto redesigned = std::make_unique<EngineSection>(*engine);
      DesignWidener(redesigned->params.widener, redesigned->coefs.widener);
      // The bass split alone waits for the next widener change to be merged.
      if (change.id != param::kBassFrequency)
        MergeWidenerSplits(redesigned->coefs.crossover, redesigned->coefs.widener);
      EXPECT_EQ(std::memcmp(&redesigned->params, &engine->params, sizeof engine->params), 0);
      // Going word by word first names the word that differs; the memcmp below then covers the
      // rest of the Coefs block, the crossover included.
      for (int i = 0; i < kWidenerWordCount; ++i)
        ASSERT_EQ(engine->coefs.widener.w[i], redesigned->coefs.widener.w[i]) << "word " << i;
      EXPECT_EQ(std::memcmp(&redesigned->coefs, &engine->coefs, sizeof engine->coefs), 0);
    }
  }
}

// The place an identifier must decode to, with equaliser, band and field counted from zero.
struct BandCase {
  uint32_t id;
  int equaliser;
  int band;
  int field;
  bool right;
};

TEST_F(DispatchTest, BandIdentifiersReachTheirBandAndField) {
  // For example, 139 is 45 + 10 * 9 + 4: second equaliser, last band, field 4. 349 is 345 + 4 and
  // reaches the third equaliser, not a right channel.
  const BandCase kCases[] = {
      {44, 0, 0, 4, false}, {45, 1, 0, 0, false},  {139, 1, 9, 4, false},
      {344, 0, 0, 4, true}, {349, 2, 0, 4, false}, {439, 2, 9, 4, false},
      {40, 0, 0, 0, false}, {133, 0, 9, 3, false}, {362, 0, 2, 2, true},
  };
  for (const BandCase& c : kCases) {
    SCOPED_TRACE(c.id);
    // Without a fresh engine, a value left by an earlier case could make the check of the other
    // channel pass or fail wrongly.
    SetUp();
    e_->p().eq[0].discrete = 1;  // so that right-channel identifiers store their value
    // Values that no field holds yet and that no limit changes.
    const double value = c.field == 1 ? 777.0 : 5.5;
    ASSERT_EQ(e_->Set(c.id, value), 0);
    const EqBand& band = e_->p().eq[c.equaliser].bands[c.band];
    const EqBandSettings& s = c.right ? band.right : band.left;
    const EqBandSettings& other = c.right ? band.left : band.right;
    // In discrete mode EQ1's other channel keeps its value; EQ2 and EQ3 always set both.
    const bool otherSet = c.equaliser != 0;
    switch (c.field) {
      case 0:
        EXPECT_EQ(s.type, 5);
        EXPECT_EQ(other.type == 5, otherSet);
        break;
      case 1:
        EXPECT_EQ(s.freq, 777.0);
        EXPECT_EQ(other.freq == 777.0, otherSet);
        break;
      case 2:
        EXPECT_EQ(s.gain, 5.5);
        EXPECT_EQ(other.gain == 5.5, otherSet);
        break;
      case 3:
        EXPECT_EQ(s.q, 5.5);
        EXPECT_EQ(other.q == 5.5, otherSet);
        break;
      case 4:
        EXPECT_EQ(s.active, 5);
        EXPECT_EQ(other.active == 5, otherSet);
        break;
    }
  }
}

TEST_F(DispatchTest, RightBandOutsideDiscreteModeAnswersZeroAndChangesNothing) {
  const EngineSection before = e_->section;
  // The answer is 0 and not 4: the identifier belongs to the engine even though its value is
  // dropped, Params included.
  EXPECT_EQ(e_->Set(362, 9), 0);
  EXPECT_TRUE(Unchanged(before));
}

TEST_F(DispatchTest, RightBandInDiscreteModeRedesignsOnlyTheRightChannel) {
  ASSERT_EQ(e_->Set(42, 6), 0);  // left band 1 gain (inactive band, identity)
  const CoefsBlock beforeMode = e_->c();
  ASSERT_EQ(e_->Set(174, 1), 0);
  // The mode change itself redesigns nothing.
  EXPECT_EQ(std::memcmp(&beforeMode, &e_->c(), sizeof beforeMode), 0);
  // Taken after the mode change, so the differences that follow come from the four right-band
  // calls alone.
  const EngineSection before = e_->section;
  // The band is switched on first, so each later call works on an active band; the words checked
  // are those after the last call.
  ASSERT_EQ(e_->Set(364, 1), 0);  // band 3 right ACTIVE
  ASSERT_EQ(e_->Set(361, 1000), 0);
  ASSERT_EQ(e_->Set(363, 1), 0);
  ASSERT_EQ(e_->Set(362, 6), 0);
  const EqCoefs& eq = e_->c().eq[0];
  const int k = 2;
  const int32_t kPeaking[] = {1120936092, -2035085131, 931709709, 2035085131, -978903977};
  // The two channels alternate: for i = 0 to 4 the right channel has the odd offsets 1, 3, 5, 7, 9
  // and the left the even ones 0, 2, 4, 6, 8.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(eq.w[EqInterleavedWord(k) + 2 * i + 1], kPeaking[i]) << i;
    EXPECT_EQ(eq.w[EqInterleavedWord(k) + 2 * i],
              before.coefs.eq[0].w[EqInterleavedWord(k) + 2 * i]);
  }
  EXPECT_EQ(std::memcmp(&e_->p().eq[0].bands[k].left, &before.params.eq[0].bands[k].left,
                        sizeof(EqBandSettings)),
            0);
  // Word 1 is the sum of the left channel's shifts, so a design of the right channel must not move
  // it.
  EXPECT_EQ(eq.w[1], before.coefs.eq[0].w[1]);
}

TEST_F(DispatchTest, VolumeGainWithLevellerRecomputesOffsetsFirst) {
  // Volume has to be on before the gain is set, since the expected words are those of the active
  // state.
  ASSERT_EQ(e_->Set(20, 1), 0);
  ASSERT_EQ(e_->Set(14, 6), 0);
  const LevelCoefs& l = e_->c().level;
  EXPECT_EQ(l.w[6], 2147484);
  EXPECT_EQ(l.w[7], 135497058);
  EXPECT_EQ(l.w[8], 0);
  EXPECT_EQ(l.w[9], 716960126);
  EXPECT_EQ(l.w[14], 0);
  EXPECT_EQ(l.w[15], 135497058);
  EXPECT_EQ(l.w[16], 34035322);
}

TEST_F(DispatchTest, BassFrequencyDoesNotMergeSplits) {
  ASSERT_EQ(e_->Set(5, 600), 0);
  const CrossoverCoefs& x = e_->c().crossover;
  // Right after the bass change the merged split in words 5 to 7 still equals the widener's
  // corner, although words 8 to 10 already hold the 600 Hz split.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(x.w[5 + i], e_->c().widener.w[1 + i]);
  ASSERT_EQ(e_->Set(11, 1), 0);  // a widener change merges: 600 Hz lies above the low corner
  for (int i = 0; i < 3; ++i) EXPECT_EQ(x.w[5 + i], x.w[8 + i]);
}

// The Coefs words (whole-block numbers) each single identifier may change.
struct WordRange {
  int first;
  int last;
};
// The ranges are an upper bound: a change outside them fails, but a listed word that stays the
// same does not.
struct ChangeCase {
  uint32_t id;
  std::vector<WordRange> words;
};

TEST_F(DispatchTest, EachIdentifierChangesOnlyItsWords) {
  const int X = 7, B = 21, T = 37, L = 47, E1 = 101, E2 = 274, E3 = 447, W = 620, C = 651;
  // A widener change also reaches the crossover: X + 5 to X + 7 and X + 11 to X + 13 are rewritten
  // by the merge that follows it.
  const std::vector<WordRange> kWidenerChange = {
      {W + 1, W + 19}, {W + 22, W + 25}, {X + 5, X + 7}, {X + 11, X + 13}};
  const std::vector<WordRange> kLevelAll = {{L + 0, L + 2}, {L + 6, L + 11}, {L + 14, L + 16}};
  // Identifier 5 lists X + 8 to X + 10 but not X + 5 to X + 7, in keeping with a merge that waits
  // for the next widener change. The empty list of 174 means that no word may change.
  const ChangeCase kCases[] = {
      {1, {{0, 0}, {659, 659}}},
      {2, {{1, 1}}},
      {3, {{L + 48, L + 48}, {L + 50, L + 50}}},
      {4, {{B + 7, B + 8}, {B + 12, B + 12}}},
      {5, {{B + 1, B + 6}, {X + 8, X + 10}}},
      {6, {{B + 0, B + 0}}},
      {7, {{T + 5, T + 5}}},
      {8, {{T + 9, T + 9}}},
      {9, {{T + 0, T + 0}}},
      {10, kWidenerChange},
      {11, kWidenerChange},
      {12, kWidenerChange},
      {13, {{W + 0, W + 19}, {W + 22, W + 25}, {X + 5, X + 7}, {X + 11, X + 13}}},
      {14, {{L + 6, L + 9}, {L + 14, L + 16}}},
      {15, {{L + 10, L + 11}}},
      {16, {{L + 6, L + 11}}},
      {17, {{L + 2, L + 2}}},
      {19, {{L + 6, L + 9}}},
      {20, kLevelAll},
      {21, {{E1, E1}}},
      {27, {{L + 52, L + 52}}},
      {28, {{X + 0, X + 0}}},
      {29, {{X + 1, X + 3}}},
      {32, {{2, 2}}},
      {37, {{B + 13, B + 13}}},
      {39, {{E2, E2}}},
      {141, {{E3, E3}}},
      {150, {{C + 0, C + 0}}},
      {151, {{C + 1, C + 1}}},
      {152, {{C + 2, C + 2}}},
      {153, kLevelAll},
      {154, {{L + 6, L + 9}, {L + 14, L + 16}}},
      {155, {{L + 6, L + 9}, {L + 14, L + 16}}},
      {156, {{L + 22, L + 26}, {L + 28, L + 32}}},
      {174, {}},
  };
  const double kValues[] = {1, -7.5, 250, 2, 0.3, kNaN};
  for (const ChangeCase& c : kCases) {
    for (double v : kValues) {
      SetUp();
      ASSERT_EQ(e_->Set(20, 1), 0);  // volume on, so the level words all take part
      // Copied after the volume is switched on; otherwise the words changed by that call would be
      // charged to the identifier under test.
      GuardedEngine before = *e_;
      ASSERT_EQ(e_->Set(c.id, v), 0);
      for (int n = 0; n < static_cast<int>(kCoefsWordCount); ++n) {
        if (e_->Word(n) == before.Word(n)) continue;
        bool allowed = false;
        for (const WordRange& r : c.words) allowed = allowed || (n >= r.first && n <= r.last);
        EXPECT_TRUE(allowed) << "id " << c.id << " value " << v << " changed word " << n;
      }
    }
  }
}

TEST_F(DispatchTest, BandParametersChangeOnlyTheirBandsWords) {
  const int kEqFirst[kEqualiserCount] = {101, 274, 447};
  for (int discrete = 0; discrete < 2; ++discrete) {
    for (uint32_t id : ExpectedHandledIds()) {
      const std::optional<BandParameter> band = DecodeBandParameter(id);
      if (!band) continue;
      SetUp();
      ASSERT_EQ(e_->Set(174, discrete), 0);
      // Replaces the field part of the identifier by 4, the active field of the same band and
      // channel: 362 - 2 + 4 = 364.
      ASSERT_EQ(e_->Set(id - static_cast<uint32_t>(band->field) + 4, 1), 0);  // band active
      GuardedEngine before = *e_;
      // Field 0 is the band type, so it gets the small number 2; 12000 goes to the remaining
      // fields.
      ASSERT_EQ(e_->Set(id, band->field == 0 ? 2 : 12000), 0);
      const int eq = kEqFirst[band->equaliser];
      const int k = band->band;
      for (int n = 0; n < static_cast<int>(kCoefsWordCount); ++n) {
        if (e_->Word(n) == before.Word(n)) continue;
        const int w = n - eq;
        // A band may touch the two shift sums in words 1 and 2, its own six last-design words, and
        // its interleaved words up to and including its shift word. A change in a neighbouring
        // band's words fails.
        const bool allowed = (w >= 1 && w <= 2) ||
                             (w >= EqLastDesignWord(k) && w < EqLastDesignWord(k) + 6) ||
                             (w >= EqInterleavedWord(k) && w <= EqBandShiftWord(k));
        EXPECT_TRUE(allowed) << "id " << id << " changed word " << n;
      }
    }
  }
}

TEST_F(DispatchTest, IdentifiersAcrossTheWholeRangeAreNotHandled) {
  const EngineSection before = e_->section;
  // The counter is 64 bits wide because a 32-bit one would wrap round and never end the loop. The
  // step samples 4296 identifiers up to the top of the range.
  for (uint64_t id = 2027; id <= 0xffffffffu; id += 999983) {
    ASSERT_EQ(e_->Set(static_cast<uint32_t>(id), 1.0), 4) << id;
  }
  EXPECT_TRUE(Unchanged(before));
}

// Guards against designs that build on their own previous output: the second call must find the
// same settings and produce the same bytes in all three blocks.
TEST_F(DispatchTest, SameValueTwiceLeavesTheSameWords) {
  for (uint32_t id : ExpectedHandledIds()) {
    SetUp();
    // Set directly in Params so that right-channel identifiers store their value; otherwise they
    // would be compared without having done anything.
    e_->p().eq[0].discrete = 1;
    ASSERT_EQ(e_->Set(id, 3), 0);
    const EngineSection once = e_->section;
    ASSERT_EQ(e_->Set(id, 3), 0);
    EXPECT_TRUE(Unchanged(once)) << id;
  }
}

// Every handled identifier with every kind of double: defined results, no word -2^31, no write
// outside the blocks, States untouched and the equaliser shift sums still equal to the shifts.
TEST_F(DispatchTest, HostileValuesKeepTheBlocksWellFormed) {
  // 2147483648.0 and -2147483649.0 lie just outside the 32-bit range. Exactly -2147483648.0 is
  // left out, because a truncated parameter stores it as it is and the word check below would
  // fail.
  const double kHostile[] = {kNaN,
                             kInf,
                             -kInf,
                             -0.0,
                             0.0,
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(),
                             1e308,
                             -1e308,
                             1.0,
                             -1.0,
                             0.5,
                             2147483648.0,
                             -2147483649.0,
                             1e-300};
  const std::set<uint32_t> ids = ExpectedHandledIds();
  for (int discrete = 0; discrete < 2; ++discrete) {
    // One engine serves all values of a mode, so each value also meets the settings that the
    // earlier ones left behind.
    SetUp();
    ASSERT_EQ(e_->Set(174, discrete), 0);
    const StatesBlock states = e_->section.states;
    for (double v : kHostile) {
      for (uint32_t id : ids) {
        // Skipped because a hostile value would change the mode that the outer loop has chosen.
        if (id == 174) continue;
        ASSERT_EQ(e_->Set(id, v), 0) << id;
        // Activate the band so designs run with the hostile values.
        if (const auto band = DecodeBandParameter(id)) {
          ASSERT_EQ(e_->Set(id - static_cast<uint32_t>(band->field) + 4, 1), 0);
          // Sent again so that the value takes effect with the band active. If the identifier is
          // the active field itself, this puts the hostile value back in place of the 1.
          ASSERT_EQ(e_->Set(id, v), 0);
        }
      }
      for (int n = 0; n < static_cast<int>(kCoefsContentBytes / 4); ++n) {
        ASSERT_NE(e_->Word(n), std::numeric_limits<int32_t>::min()) << "word " << n << " " << v;
      }
      for (int i = 0; i < kEqualiserCount; ++i) {
        // The sums are rebuilt from the stored band shifts and compared with words 1 and 2, so a
        // band changed without updating its channel's total shows here.
        int32_t left = 0, right = 0;
        for (const EqBand& b : e_->p().eq[i].bands) {
          ASSERT_GE(b.left.shift, 0);
          ASSERT_LE(b.left.shift, 1100);
          left += b.left.shift;
          right += b.right.shift;
        }
        EXPECT_EQ(e_->c().eq[i].w[1], left);
        EXPECT_EQ(e_->c().eq[i].w[2], right);
      }
    }
    // States are compared once per mode, after all values, as no parameter change may write to
    // them.
    EXPECT_EQ(std::memcmp(&states, &e_->section.states, sizeof states), 0);
    EXPECT_TRUE(e_->GuardsIntact());
  }
}

}  // namespace
}  // namespace orvasonic
