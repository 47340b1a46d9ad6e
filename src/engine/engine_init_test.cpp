// Block sizes, layout and whole-engine initialisation.
#include "engine/engine_init.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "engine/Orvasonic3Control.h"
#include "engine/equaliser.h"
#include "engine/level.h"
#include "engine/state_blocks.h"

namespace orvasonic {
namespace {

// The whole shared section, so that tests see the blocks back to back as every client does.
struct Section {
  // The blocks contain doubles and 64-bit fields, and typed() reads them in place, so the raw byte
  // array has to carry their 8-byte alignment itself.
  alignas(8) unsigned char bytes[kEngineStateBytes];

  void* params() { return bytes + kParamsOffset; }
  void* coefs() { return bytes + kCoefsOffset; }
  void* states() { return bytes + kStatesOffset; }
  // A view onto the same bytes, not a copy: whatever the C entry points write through params(),
  // coefs() and states() shows up here at once.
  EngineSection& typed() { return *reinterpret_cast<EngineSection*>(bytes); }
  // n counts 32-bit words from the start of the Coefs block, so Word(660) reads bytes 2640 to
  // 2643. Going by raw offset instead of by field name makes a field that has moved in the layout
  // fail a test even when its value is right.
  int32_t Word(int n) const {
    int32_t w;
    std::memcpy(&w, bytes + kCoefsOffset + 4 * n, 4);
    return w;
  }
  int32_t StateWord(int n) const {
    int32_t w;
    std::memcpy(&w, bytes + kStatesOffset + 4 * n, 4);
    return w;
  }
  void Initialize(double fs) { Orvasonic3Control_Initialize(params(), coefs(), states(), fs); }
};

// The fill stands for whatever memory held before initialisation; a non-zero fill exposes bytes
// that Initialize fails to write.
std::unique_ptr<Section> MakeSection(unsigned char fill) {
  auto s = std::make_unique<Section>();
  std::memset(s->bytes, fill, sizeof s->bytes);
  return s;
}

TEST(MemorySize, ReportsTheThreeBlockSizes) {
  uint32_t p = 0, c = 0, s = 0;
  EXPECT_EQ(Orvasonic3Control_MemorySize(&p, &c, &s), 0);
  EXPECT_EQ(p, 3280u);
  EXPECT_EQ(c, 2648u);
  EXPECT_EQ(s, 5344u);
  EXPECT_EQ(p + c + s, 11272u);
}

TEST(MemorySize, AnyNullPointerFailsAndWritesNothing) {
  constexpr uint32_t kUntouched = 0xdeadbeef;
  // A set bit passes a real pointer. Mask 5, for example, makes only the Coefs pointer null, and p
  // and s must still keep their marker, which holds because all three pointers are tested before
  // the first store. Mask 7 has no null and is left out.
  for (int mask = 0; mask < 7; ++mask) {  // every combination with at least one null
    uint32_t p = kUntouched, c = kUntouched, s = kUntouched;
    const int32_t result = Orvasonic3Control_MemorySize(
        (mask & 1) ? &p : nullptr, (mask & 2) ? &c : nullptr, (mask & 4) ? &s : nullptr);
    EXPECT_NE(result, 0) << mask;
    EXPECT_EQ(p, kUntouched);
    EXPECT_EQ(c, kUntouched);
    EXPECT_EQ(s, kUntouched);
  }
}

struct EngineWordsCase {
  double fs;
  std::array<int32_t, 7> words0to6;
  int32_t word659;
  int32_t word660;
};

TEST(Initialize, EngineWideWords) {
  // Word 4 is equal in both rows because 10^-4.5 * 2^31, about 67909.4, does not depend on the
  // rate. Words 3, 5, 6 and 660 are time constants and do: word 5 at 48000 is exp(-1000 / 48000),
  // about 0.97938, times 2^31.
  const EngineWordsCase kCases[] = {
      {48000,
       {0, 0, 2147483647, 2147036302, 67909, 2103207220, 2143014381},
       2147483647,
       2141101829},
      {44100,
       {0, 0, 2147483647, 2146996745, 67909, 2099335830, 2142619587},
       2147483647,
       2140538364},
  };
  for (const EngineWordsCase& c : kCases) {
    SCOPED_TRACE(c.fs);
    auto s = MakeSection(0);
    s->Initialize(c.fs);
    EXPECT_EQ(s->typed().params.engineState, 2);
    EXPECT_EQ(s->typed().params.fs, c.fs);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(s->Word(i), c.words0to6[i]) << i;
    EXPECT_EQ(s->Word(659), c.word659);
    EXPECT_EQ(s->Word(660), c.word660);
    EXPECT_EQ(s->StateWord(0), 2147483647);
    EXPECT_EQ(s->StateWord(1), 2147483647);
    EXPECT_EQ(s->typed().states.field64[0], 0u);
    EXPECT_EQ(s->typed().states.field64[1], 0u);
  }
}

TEST(Initialize, EveryRecordWithAnFsFieldHoldsTheRate) {
  auto s = MakeSection(0);
  // A rate other than the 48000 used in most of these tests, so a section that ignored its fs
  // argument and assumed 48000 would fail.
  s->Initialize(44100);
  const ParamsBlock& p = s->typed().params;
  EXPECT_EQ(p.crossover.fs, 44100.0);
  EXPECT_EQ(p.bass.fs, 44100.0);
  EXPECT_EQ(p.treble.fs, 44100.0);
  EXPECT_EQ(p.level.fs, 44100.0);
  for (const EqParams& eq : p.eq) EXPECT_EQ(eq.fs, 44100.0);
  EXPECT_EQ(p.widener.fs, 44100.0);
  EXPECT_EQ(p.bass.state, 2);
  EXPECT_EQ(p.treble.state, 2);
  EXPECT_EQ(p.level.state, 2);
  for (const EqParams& eq : p.eq) EXPECT_EQ(eq.state, 2);
}

TEST(Initialize, SectionWordsThroughTheWholeEngine) {
  auto s = MakeSection(0);
  s->Initialize(48000);
  const CoefsBlock& c = s->typed().coefs;
  // Level: word 6 (G1) and the leveller words, a few of the 54 the level unit checks in full.
  EXPECT_EQ(c.level.w[6], 2147484);
  EXPECT_EQ(c.level.w[16], 17058069);
  EXPECT_EQ(c.level.w[53], 2147036302);
  // Bass at 350 Hz and 87.5 Hz, treble, crossover at 80 Hz.
  const std::array<int32_t, 6> kBass{-2051283780, -2097180792, 1025641890,
                                     -2123026759, -2135115145, 1061513379};
  // Each triple's third word is the first halved with its sign turned: -2051283780 gives
  // 1025641890. An edit to one expected value therefore usually means an edit to the other.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.bass.w[1 + i], kBass[i]) << i;
  EXPECT_EQ(c.bass.w[9], 8929233);
  EXPECT_EQ(c.treble.w[5], 679406734);
  EXPECT_EQ(c.treble.w[9], -1147853924);
  const std::array<int32_t, 3> k80Hz{-2125112184, -2136180781, 1062556092};
  for (int i = 0; i < 3; ++i) {
    // The 80 Hz triple is held twice, in words 1 to 3 and 8 to 10. Words 5 to 7 and 11 to 13
    // belong to the widener merge and are checked in a test of their own.
    EXPECT_EQ(c.crossover.w[1 + i], k80Hz[i]);
    EXPECT_EQ(c.crossover.w[8 + i], k80Hz[i]);
  }
  // Every equaliser band is the identity section.
  for (const EqCoefs& eq : c.eq) {
    EXPECT_EQ(eq.w[0], 0);
    // Words 1 and 2 are the left and right sums of the bands' shifts; identity bands contribute
    // none.
    EXPECT_EQ(eq.w[1], 0);
    EXPECT_EQ(eq.w[2], 0);
    for (int k = 0; k < kEqBandCount; ++k) {
      // 1073741824 is 2^30, or 0.5 in Q31. Of a band's 11 words only the first two hold it, and
      // the other nine are zero.
      EXPECT_EQ(eq.w[EqInterleavedWord(k)], 1073741824);
      EXPECT_EQ(eq.w[EqInterleavedWord(k) + 1], 1073741824);
      for (int i = 2; i < 11; ++i) EXPECT_EQ(eq.w[EqInterleavedWord(k) + i], 0);
    }
  }
}

TEST(Initialize, LevelAndEqualiserRecordsMatchTheirOwnInitialisation) {
  auto s = MakeSection(0x33);
  s->Initialize(48000);
  const EngineSection& e = s->typed();
  LevelParams levelParams{};
  LevelCoefs levelCoefs{};
  // Left unset on purpose of the comparison below: it can match only if InitLevel writes all of
  // the state words itself.
  int32_t levelState[kLevelStateWords];
  InitLevel(levelParams, levelCoefs, levelState, 48000, kLevelHeadroomDb);
  EXPECT_EQ(std::memcmp(&levelParams, &e.params.level, sizeof levelParams), 0);
  EXPECT_EQ(std::memcmp(&levelCoefs, &e.coefs.level, sizeof levelCoefs), 0);
  EXPECT_EQ(std::memcmp(levelState, e.states.level, sizeof levelState), 0);
  for (int i = 0; i < kEqualiserCount; ++i) {
    EqParams eqParams{};
    EqCoefs eqCoefs{};
    int32_t eqState[kEqStateWords];
    InitEqualiser(eqParams, eqCoefs, eqState, 48000);
    EXPECT_EQ(std::memcmp(&eqParams, &e.params.eq[i], sizeof eqParams), 0) << i;
    EXPECT_EQ(std::memcmp(&eqCoefs, &e.coefs.eq[i], sizeof eqCoefs), 0) << i;
    EXPECT_EQ(std::memcmp(eqState, e.states.eq[i], sizeof eqState), 0) << i;
  }
}

TEST(Initialize, WidenerCornersAreMergedIntoTheCrossover) {
  for (double fs : {48000.0, 44100.0}) {
    SCOPED_TRACE(fs);
    auto s = MakeSection(0);
    s->Initialize(fs);
    const CoefsBlock& c = s->typed().coefs;
    // The low corner (about 499 Hz) lies above the 80 Hz bass split, so the widener's triple wins.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(c.crossover.w[5 + i], c.widener.w[1 + i]) << i;
      EXPECT_EQ(c.crossover.w[11 + i], c.widener.w[4 + i]) << i;
    }
    // Words 8 to 10 keep the bass split, so equality here would mean that the merge had chosen the
    // 80 Hz triple over the widener's.
    EXPECT_NE(c.crossover.w[5], c.crossover.w[8]);
  }
}

TEST(Initialize, ArbitraryBytesGiveTheSameContentsAsZeroes) {
  auto zeroed = MakeSection(0);
  zeroed->Initialize(48000);
  std::mt19937 random(1234);
  for (int fill : {0xff, 0x80, 0x7f, 0x00}) {
    SCOPED_TRACE(fill);
    auto dirty = MakeSection(static_cast<unsigned char>(fill));
    // 0x00 only selects the random pass, since a zero fill would merely repeat the reference
    // section. The fixed seed makes a failure repeatable.
    if (fill == 0x00) {
      for (unsigned char& b : dirty->bytes) b = static_cast<unsigned char>(random());
    }
    unsigned char word661[4];
    unsigned char lastStates[4];
    // These bytes must be saved before Initialize runs, as they are the ones it has to leave
    // alone.
    std::memcpy(word661, dirty->bytes + kCoefsOffset + kCoefsContentBytes, 4);
    std::memcpy(lastStates, dirty->bytes + kStatesOffset + kStatesContentBytes, 4);
    dirty->Initialize(48000);
    // Compares from byte 0 of the section, so it relies on the Params block coming first.
    EXPECT_EQ(std::memcmp(dirty->bytes, zeroed->bytes, kParamsContentBytes), 0);
    EXPECT_EQ(std::memcmp(dirty->coefs(), zeroed->coefs(), kCoefsContentBytes), 0);
    EXPECT_EQ(std::memcmp(dirty->states(), zeroed->states(), kStatesContentBytes), 0);
    EXPECT_EQ(std::memcmp(dirty->bytes + kCoefsOffset + kCoefsContentBytes, word661, 4), 0);
    EXPECT_EQ(std::memcmp(dirty->bytes + kStatesOffset + kStatesContentBytes, lastStates, 4), 0);
  }
}

TEST(Initialize, SecondInitialisationRestoresEveryWord) {
  auto fresh = MakeSection(0);
  fresh->Initialize(48000);
  auto used = MakeSection(0);
  used->Initialize(48000);
  const std::pair<uint32_t, double> kChanges[] = {
      {1, 1},   {2, 1},   {3, 40},   {4, 10},   {5, 120}, {10, 100}, {11, 2},
      {14, 6},  {20, 1},  {32, -3},  {42, 6},   {44, 1},  {174, 1},  {362, 9},
      {156, 2}, {150, 0}, {151, 80}, {29, 300}, {349, 1}, {347, 12}};
  for (const auto& [id, value] : kChanges) {
    EXPECT_EQ(Orvasonic3Control_SetParameter(used->params(), used->coefs(), id, value), 0) << id;
  }
  // Without this check the final comparison could pass simply because no parameter had changed
  // anything.
  ASSERT_NE(std::memcmp(used->bytes, fresh->bytes, kEngineStateBytes), 0);
  used->Initialize(48000);
  // The whole section can be compared, including the bytes Initialize skips, because both sections
  // began with a zero fill.
  EXPECT_EQ(std::memcmp(used->bytes, fresh->bytes, kEngineStateBytes), 0);
}

TEST(Initialize, HostileSampleRatesGiveDefinedWords) {
  // These rates push the time constants to their limits: at 0.0 the exponent -1000 / fs is minus
  // infinity, at infinity it is -0, whose exponential 1 would scale to 2^31, one more than an
  // int32_t can hold, and NaN carries through the division.
  for (double fs : {0.0, -48000.0, 1e-300, 1e308, std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(fs);
    auto s = MakeSection(0x5a);
    s->Initialize(fs);
    EXPECT_EQ(s->typed().params.engineState, 2);
    for (int i = 0; i < static_cast<int>(kCoefsContentBytes / 4); ++i) {
      // -2^31 is what x86 conversions return for NaN or out-of-range input, so finding it would
      // point to an unchecked conversion. The loop ends before word 661, which still holds the
      // fill.
      ASSERT_NE(s->Word(i), std::numeric_limits<int32_t>::min()) << i;
    }
    for (const EqCoefs& eq : s->typed().coefs.eq) {
      EXPECT_EQ(eq.w[1], 0);
      EXPECT_EQ(eq.w[2], 0);
    }
  }
}

}  // namespace
}  // namespace orvasonic
