// The embedded control within one process: connection, seeding, the set-parameter path with its
// trace lines and results, and the life of the shared engine state.
//
// The registry fixture (WindowsEmbeddedControl_test.reg) holds under the General key:
//   Param0    binary, 8 bytes, 1.0      an identifier the engine does not handle
//   Param3    binary, 8 bytes, 0.5      RNDR_BALANCE
//   Param4    binary, 3 bytes 01 02 03  RNDR_ZEVO_BASS_EFFECT, the low-order bytes of a double
//   Param14   binary, 8 bytes, -6.0     RNDR_IVOLUME_GAIN
//   Param151  binary, 9 bytes           RNDR_CENTER_GAIN_CENTER, longer than a double: passed over
//   Param152  REG_DWORD 3               RNDR_CENTER_GAIN_LEFTRIGHT, not binary: passed over
#include "Platform/CEmbedded/Application/WindowsEmbeddedControl/WindowsEmbeddedControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/embedded_control.h"
#include "trace/format.h"

namespace {

using halvo::testing::Apply;
using halvo::testing::EngineBlocks;
using halvo::testing::ExposedControl;
using halvo::testing::FirstDifference;
using halvo::testing::LevelsAndMessages;
using halvo::testing::TraceCapture;
using halvo::testing::UniqueSectionName;
using Lines = std::vector<std::pair<int, std::u16string>>;

// These three reach the engine when the section is created. The next two stand for fixture values
// that seeding passes over, so a test that finds either of them in the seeded state has found a
// misread value.
constexpr uint32_t kBalance = 3;
constexpr uint32_t kBassEffect = 4;
constexpr uint32_t kVolumeGain = 14;
constexpr uint32_t kCentreGain = 151;
constexpr uint32_t kSideGain = 152;
constexpr uint32_t kSystemType = 0;        // in the render set, not handled by the engine
constexpr uint32_t kDiscreteEqMode = 174;  // handled by the engine, carried by no block

// The state the first client leaves: initialised at 48000, then the fixture's binary values of
// at most 8 bytes applied in ascending order of the identifier.
EngineBlocks SeededEngine() {
  // Param0 is not applied here because the engine rejects identifier 0, so its fixture value
  // leaves no mark on the blocks.
  EngineBlocks blocks = halvo::testing::InitialisedEngine();
  Apply(blocks, kBalance, 0.5);
  // The three bytes fill the low end of the double: 0x030201 is 197121, so the value is 197121
  // times 2^-1074, a tiny positive number that is not zero.
  Apply(blocks, kBassEffect, halvo::testing::DoubleOfBytes({0x01, 0x02, 0x03}));
  Apply(blocks, kVolumeGain, -6.0);
  return blocks;
}

// Builds the line traced by each Initialize call. The order is params, coefs, states, and only the
// low 32 bits of each address are printed. With eight hex digits for each pointer the text is 94
// units long, so 128 leaves room for the terminator.
std::u16string PointerLine(const void* params, const void* coefs, const void* states) {
  char16_t text[128];
  halvo::trace::FormatText(
      text, 128, u"m_pOrvasonicParams = 0x%x m_pOrvasonicCoefs = 0x%x m_pOrvasonicStates = 0x%x",
      halvo::trace::Low32(params), halvo::trace::Low32(coefs), halvo::trace::Low32(states));
  return text;
}

// A value of -3.0 is traced as "-3" with no decimals, so a test that expects this line must change
// kVolumeGain to exactly -3.0.
const std::u16string kEntry14 = u"Orvasonic3Control_SetParameter (14, -3)";
const std::u16string kResultTrue = u"CWindowsEmbeddedControl::SetParameter(...)=1";
const std::u16string kResultFalse = u"CWindowsEmbeddedControl::SetParameter(...)=0";

// The entry line is written even without a connection. No level-0 line follows, which separates
// this refusal from that of a connected object whose caller lacks the session lock.
TEST(EmbeddedControl, BeforeInitializeSetParameterAnswersFalseWithOnlyItsEntryAndResultLines) {
  ExposedControl control;
  TraceCapture trace(7);
  EXPECT_FALSE(control.SetParameter(kVolumeGain, -3.0));
  EXPECT_EQ(LevelsAndMessages(trace.Take()), (Lines{{4, kEntry14}, {7, kResultFalse}}));
  EXPECT_EQ(control.m_pBinaryArray, nullptr);
}

TEST(EmbeddedControl, IsConnectionActiveFollowsInitializeAndUninitialize) {
  ExposedControl control;
  EXPECT_FALSE(control.IsConnectionActive());
  ASSERT_TRUE(control.Connect(UniqueSectionName("active")));
  EXPECT_TRUE(control.IsConnectionActive());
  EXPECT_TRUE(control.Uninitialize());
  EXPECT_FALSE(control.IsConnectionActive());
  EXPECT_EQ(control.m_pOrvasonicParams, nullptr);
  EXPECT_EQ(control.m_pOrvasonicCoefs, nullptr);
  EXPECT_EQ(control.m_pOrvasonicStates, nullptr);
}

// The literal offsets pin the layout: params take the first 3280 bytes, coefs run from 3280 to
// 5928 (2648 bytes) and states from 5928 to the end at 11272 (5344 bytes). A changed block size or
// order fails here, as it must, because every client of a section has to map it alike.
TEST(EmbeddedControl, TheFirstClientInitialisesAt48000AndSeedsBinaryValuesFromTheRegistry) {
  ExposedControl control;
  TraceCapture trace(7);
  ASSERT_TRUE(control.Connect(UniqueSectionName("first")));
  EXPECT_EQ(control.seedings, 1);

  auto* view = static_cast<const uint8_t*>(control.m_Section.View());
  EXPECT_EQ(static_cast<const void*>(control.m_pOrvasonicParams), view);
  EXPECT_EQ(static_cast<const void*>(control.m_pOrvasonicCoefs), view + 3280);
  EXPECT_EQ(static_cast<const void*>(control.m_pOrvasonicStates), view + 5928);
  EXPECT_EQ(control.m_Section.Size(), 11272u);
  EXPECT_EQ(control.m_pOrvasonicParams->engineState, 2);
  EXPECT_EQ(control.m_pOrvasonicParams->fs, 48000.0);
  // FirstDifference answers -1 when the blocks agree, so this one check covers the seeded values
  // as well as everything the seeding had to leave alone.
  EXPECT_EQ(FirstDifference(control.Section(), SeededEngine()), -1);

  // The level-2 line comes from Param0, which is read but rejected by the engine. Param151 and
  // Param152 leave no line at all. The pointer line is last because seeding is finished before
  // Initialize traces the pointers.
  EXPECT_EQ(LevelsAndMessages(trace.Take()),
            (Lines{{2, u"Orvasonic3Control_SetParameter : parameter not recognized ID - 0"},
                   {4, PointerLine(control.m_pOrvasonicParams, control.m_pOrvasonicCoefs,
                                   control.m_pOrvasonicStates)}}));
}

// The values passed over would have changed the state: the comparison above would have seen them.
TEST(EmbeddedControl, TheValuesPassedOverWouldHaveShownInTheState) {
  const EngineBlocks seeded = SeededEngine();
  struct Case {
    const char* what;
    uint32_t id;
    // What the engine would be given if seeding did not pass the value over. For the REG_DWORD 3
    // that is 3 times 2^-1074, so even so small a number has to alter the blocks.
    double misread;
  } cases[] = {
      {"9-byte binary value", kCentreGain, 10.0},
      {"REG_DWORD read as bytes", kSideGain, halvo::testing::DoubleOfBytes({3, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    // Each case starts from its own copy of the seeded state, so a difference can only come from
    // that one misread value.
    EngineBlocks changed = seeded;
    Apply(changed, c.id, c.misread);
    EXPECT_NE(FirstDifference(&changed, seeded), -1) << c.what;
  }
  // The same check in the other direction: leaving out the 3-byte value must show too, otherwise a
  // seeding that skipped short values would go unnoticed.
  EngineBlocks withoutShortValue = halvo::testing::InitialisedEngine();
  Apply(withoutShortValue, kBalance, 0.5);
  Apply(withoutShortValue, kVolumeGain, -6.0);
  EXPECT_NE(FirstDifference(&withoutShortValue, seeded), -1) << "the 3-byte value";
}

TEST(EmbeddedControl, ASecondClientInitialisesNothingAndSeesTheFirstsValues) {
  const std::string name = UniqueSectionName("second");
  ExposedControl first;
  ASSERT_TRUE(first.Connect(name));
  // Moves the volume gain away from its seeded -6.0. If the joining client seeded again, the gain
  // would fall back to -6.0 and the comparison with -3.0 below would fail.
  ASSERT_TRUE(first.SetParameter(kVolumeGain, -3.0));

  ExposedControl second;
  TraceCapture trace(7);
  ASSERT_TRUE(second.Connect(name));
  EXPECT_EQ(second.seedings, 0);
  EngineBlocks expected = SeededEngine();
  Apply(expected, kVolumeGain, -3.0);
  EXPECT_EQ(FirstDifference(second.Section(), expected), -1);
  EXPECT_EQ(LevelsAndMessages(trace.Take()),
            (Lines{{4, PointerLine(second.m_pOrvasonicParams, second.m_pOrvasonicCoefs,
                                   second.m_pOrvasonicStates)}}));

  // A change through either client is in the state both see.
  ASSERT_TRUE(second.SetParameter(kBalance, -0.25));
  Apply(expected, kBalance, -0.25);
  EXPECT_EQ(FirstDifference(first.Section(), expected), -1);
}

// The section lives as long as one client has it open. The first client's Uninitialize therefore
// leaves the second working, and the end of the inner scope closes the last use. The changes to
// -3.0 and 0.75 are gone afterwards, and the next client creates and seeds the section anew.
TEST(EmbeddedControl, AfterTheLastClientLeftTheNextStartsFromAFreshSeededState) {
  const std::string name = UniqueSectionName("fresh");
  {
    ExposedControl first;
    ExposedControl second;
    ASSERT_TRUE(first.Connect(name));
    ASSERT_TRUE(second.Connect(name));
    ASSERT_TRUE(first.SetParameter(kVolumeGain, -3.0));
    first.Uninitialize();
    ASSERT_TRUE(second.SetParameter(kBalance, 0.75));
  }
  ExposedControl next;
  ASSERT_TRUE(next.Connect(name));
  EXPECT_EQ(next.seedings, 1);
  EXPECT_EQ(FirstDifference(next.Section(), SeededEngine()), -1);
}

TEST(EmbeddedControl, SetParameterWritesTheLinesOfEachOutcome) {
  ExposedControl control;
  ASSERT_TRUE(control.Connect(UniqueSectionName("lines")));
  TraceCapture trace(7);

  ASSERT_TRUE(control.SetParameter(kVolumeGain, -3.0));
  uint32_t tracedWord = 0;
  // The word traced as PARAM is the first one after the 8-byte head of the block. It is copied out
  // with memcpy because the buffer is plain bytes.
  std::memcpy(&tracedWord, control.m_pBinaryArray + 8, sizeof tracedWord);
  char16_t blockLine[64];
  halvo::trace::FormatText(blockLine, 64, u"Binary ID %x, PARAM %x", control.m_nBinaryId,
                           tracedWord);
  EXPECT_EQ(LevelsAndMessages(trace.Take()),
            (Lines{{4, kEntry14}, {3, blockLine}, {7, kResultTrue}}));
  // The word at offset 4 holds the payload length without the head, so a payload of 4 bytes would
  // make a block of 12. After a successful change m_nBinaryArraySize is this block length and no
  // longer the buffer's capacity.
  uint32_t payloadBytes = 0;
  std::memcpy(&payloadBytes, control.m_pBinaryArray + 4, sizeof payloadBytes);
  EXPECT_EQ(control.m_nBinaryArraySize, static_cast<int32_t>(payloadBytes + 8));

  // Rejected by the engine's set-parameter step: the level-0 line, never the level-2 one.
  EXPECT_FALSE(control.SetParameter(kSystemType, 1.0));
  EXPECT_EQ(LevelsAndMessages(trace.Take()),
            (Lines{{4, u"Orvasonic3Control_SetParameter (0, 1)"},
                   {0, u"Orvasonic3Control_SetParameter : set parameter error"},
                   {7, kResultFalse}}));

  // Stored, but no block carries it: the level-2 line of the block-making step.
  EXPECT_FALSE(control.SetParameter(kDiscreteEqMode, 1.0));
  EXPECT_EQ(
      LevelsAndMessages(trace.Take()),
      (Lines{
          {4, u"Orvasonic3Control_SetParameter (174, 1)"},
          {2, u"Orvasonic3Control_CreateBinaryCoefficientsArray : Parameter not recognized ID 174"},
          {7, kResultFalse}}));
  // The value is in the engine although SetParameter answered false: the refusal came after the
  // store, when no block could be made. A false result therefore does not prove that the shared
  // state is unchanged.
  EXPECT_EQ(control.m_pOrvasonicParams->eq[0].discrete, 1);
}

// A line passes when its level is not above the set level. At 0 only the engine's rejection shows;
// at 2 the missing block is reported but the level-4 entry and level-7 result lines stay out; -1
// silences even level 0.
TEST(EmbeddedControl, TheTraceLevelFiltersTheLinesOfAChange) {
  ExposedControl control;
  ASSERT_TRUE(control.Connect(UniqueSectionName("levels")));
  struct Case {
    int32_t level;
    uint32_t id;
    Lines expected;
  } cases[] = {
      {0, kSystemType, {{0, u"Orvasonic3Control_SetParameter : set parameter error"}}},
      {0, kDiscreteEqMode, {}},
      {2,
       kDiscreteEqMode,
       {{2, u"Orvasonic3Control_CreateBinaryCoefficientsArray : Parameter not recognized ID 174"}}},
      {-1, kSystemType, {}},
  };
  for (const Case& c : cases) {
    TraceCapture trace(c.level);
    EXPECT_FALSE(control.SetParameter(c.id, 1.0));
    EXPECT_EQ(LevelsAndMessages(trace.Take()), c.expected) << c.level << " " << c.id;
  }
}

// The capture starts before the connection, so the lines of seeding, connecting, changing and
// closing are all checked for their source name.
TEST(EmbeddedControl, EveryLineNamesTheUnitFile) {
  ExposedControl control;
  TraceCapture trace(7);
  ASSERT_TRUE(control.Connect(UniqueSectionName("source")));
  static_cast<void>(control.SetParameter(kVolumeGain, 1.0));
  control.Uninitialize();
  const std::vector<halvo::testing::TraceLine> lines = trace.Take();
  ASSERT_FALSE(lines.empty());
  for (const halvo::testing::TraceLine& line : lines) {
    EXPECT_EQ(line.source, "WindowsEmbeddedControl.cpp");
  }
}

// The second name is ignored while the object is connected: the pointers stay and nothing is
// seeded again. To move to another section the object has to go through Uninitialize first.
TEST(EmbeddedControl, InitializeOnAConnectedObjectOnlyTracesItsPointers) {
  ExposedControl control;
  const std::string name = UniqueSectionName("again");
  ASSERT_TRUE(control.Connect(name));
  const void* params = control.m_pOrvasonicParams;
  TraceCapture trace(7);
  EXPECT_TRUE(control.Connect(UniqueSectionName("other")));
  EXPECT_EQ(control.m_pOrvasonicParams, params);
  EXPECT_EQ(control.seedings, 1);
  EXPECT_EQ(LevelsAndMessages(trace.Take()),
            (Lines{{4, PointerLine(control.m_pOrvasonicParams, control.m_pOrvasonicCoefs,
                                   control.m_pOrvasonicStates)}}));
}

TEST(EmbeddedControl, ARefusedNameConnectsNothingAndTracesZeroPointers) {
  // With the six characters of "Local\" in front, 254 letters make 260 characters, which no longer
  // fit a MAX_PATH buffer of 260 together with the terminator.
  const std::string tooLong(254, 'n');
  ExposedControl control;
  TraceCapture trace(7);
  // A null name, an empty one and one that is too long are refused alike: each call traces its
  // zero pointers and writes no error line.
  EXPECT_FALSE(control.Initialize(0, 0, 0));
  EXPECT_FALSE(control.Connect(""));
  EXPECT_FALSE(control.Connect(tooLong));
  EXPECT_FALSE(control.IsConnectionActive());
  const std::u16string zeros =
      u"m_pOrvasonicParams = 0x0 m_pOrvasonicCoefs = 0x0 m_pOrvasonicStates = 0x0";
  EXPECT_EQ(LevelsAndMessages(trace.Take()), (Lines{{4, zeros}, {4, zeros}, {4, zeros}}));
  EXPECT_FALSE(control.SetParameter(kVolumeGain, -3.0));
  EXPECT_EQ(control.seedings, 0);
}

TEST(EmbeddedControl, UninitializeTracesAndAnswersTrueAlsoWhenNotConnected) {
  ExposedControl control;
  TraceCapture trace(7);
  EXPECT_TRUE(control.Uninitialize());
  EXPECT_EQ(LevelsAndMessages(trace.Take()),
            (Lines{{4, u"CWindowsEmbeddedControl::Uninitialize()"}}));
}

// The capture is declared outside the inner scope, so it is still recording when the control is
// destroyed there.
TEST(EmbeddedControl, DestructionRunsUninitialize) {
  TraceCapture trace(7);
  { ExposedControl control; }
  EXPECT_EQ(LevelsAndMessages(trace.Take()),
            (Lines{{4, u"CWindowsEmbeddedControl::Uninitialize()"}}));
}

// The buffer is sized for the largest block, so a change of another identifier reuses it at the
// same address. Uninitialize also clears the size and id, so they never describe a freed buffer.
TEST(EmbeddedControl, TheBlockBufferComesWithTheFirstChangeAndGoesWithUninitialize) {
  ExposedControl control;
  ASSERT_TRUE(control.Connect(UniqueSectionName("buffer")));
  EXPECT_EQ(control.m_pBinaryArray, nullptr);
  ASSERT_TRUE(control.SetParameter(kVolumeGain, -3.0));
  const uint8_t* buffer = control.m_pBinaryArray;
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(control.SetParameter(kBalance, 0.1));
  EXPECT_EQ(control.m_pBinaryArray, buffer);
  control.Uninitialize();
  EXPECT_EQ(control.m_pBinaryArray, nullptr);
  EXPECT_EQ(control.m_nBinaryArraySize, 0);
  EXPECT_EQ(control.m_nBinaryId, 0u);
}

TEST(EmbeddedControl, AChangeWithoutTheSessionLockIsRefused) {
  ExposedControl control;
  ASSERT_TRUE(control.Connect(UniqueSectionName("unlocked")));
  TraceCapture trace(7);
  // Calls the algorithm directly, as a derived class does, but without the guard. The guard below
  // has to stay alive across the whole call for the same change to succeed.
  EXPECT_FALSE(control.UpdateEngine(kVolumeGain, -3.0));
  EXPECT_EQ(LevelsAndMessages(trace.Take()),
            (Lines{{4, kEntry14},
                   {0, u"CWindowsEmbeddedControl::SetParameter : session lock error"},
                   {7, kResultFalse}}));
  {
    const auto session = control.LockSession();
    ASSERT_TRUE(session.IsHeld());
    EXPECT_TRUE(control.UpdateEngine(kVolumeGain, -3.0));
  }
}

// The registry fixture's "TimeoutMs" (300) bounds every wait for the lock: a client that does
// not get it in time refuses the change, or the connection, and says why.
TEST(EmbeddedControl, AClientThatDoesNotGetTheLockInTimeRefusesTheChangeAndTheConnection) {
  // Must equal the fixture's "TimeoutMs". The refusal is accepted from 280 ms, 20 ms early for
  // timer granularity, up to but not including 1800 ms.
  constexpr std::chrono::milliseconds kLimit{300};
  constexpr std::chrono::milliseconds kMargin{1500};  // for the scheduler
  const std::string section = UniqueSectionName("busy");
  ExposedControl holder;
  ExposedControl waiting;
  ASSERT_TRUE(holder.Connect(section));
  ASSERT_TRUE(waiting.Connect(section));
  // Held until the end of the test. The thread is joined before this guard goes, so both the
  // change and the connection inside it meet a taken lock.
  const auto session = holder.LockSession();
  ASSERT_TRUE(session.IsHeld());
  // On a thread of its own: a mutex lets the thread that holds it in again.
  std::thread([&] {
    TraceCapture trace(7);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waiting.SetParameter(kVolumeGain, -3.0));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, kLimit - std::chrono::milliseconds(20));
    EXPECT_LT(took, kLimit + kMargin);
    EXPECT_EQ(LevelsAndMessages(trace.Take()),
              (Lines{{4, kEntry14},
                     {0, u"CWindowsEmbeddedControl::SetParameter : session lock error"},
                     {7, kResultFalse}}));
    ExposedControl late;
    EXPECT_FALSE(late.Connect(section));
    // A timed-out connection writes an error line before the zero pointers, and that line names
    // Initialize where the refused change names SetParameter.
    EXPECT_EQ(LevelsAndMessages(trace.Take()),
              (Lines{{0, u"CWindowsEmbeddedControl::Initialize : session lock error"},
                     {4,
                      u"m_pOrvasonicParams = 0x0 m_pOrvasonicCoefs = 0x0 "
                      u"m_pOrvasonicStates = 0x0"}}));
  }).join();
}

TEST(EmbeddedControl, TheSessionLockHoldsNothingWhileNotConnected) {
  ExposedControl control;
  EXPECT_FALSE(control.LockSession().IsHeld());
  ASSERT_TRUE(control.Connect(UniqueSectionName("lock")));
  // The guard is a temporary that ends with this statement, so the lock is free again before
  // Uninitialize closes it.
  EXPECT_TRUE(control.LockSession().IsHeld());
  control.Uninitialize();
  EXPECT_FALSE(control.LockSession().IsHeld());
}

// The embedded control does not override GetParameter, so the base class answers. The 7.0 shows
// that the caller's variable is left as it was.
TEST(EmbeddedControl, ReadingParametersBackIsNotSupported) {
  ExposedControl control;
  ASSERT_TRUE(control.Connect(UniqueSectionName("get")));
  double value = 7.0;
  EXPECT_FALSE(control.GetParameter(kVolumeGain, &value));
  EXPECT_EQ(value, 7.0);
  EXPECT_FALSE(control.Reserved45());
}

TEST(EmbeddedControl, SeedingNeedsAConnection) {
  ExposedControl control;
  EXPECT_FALSE(control.LoadParametersFromRegistry());
}

}  // namespace
