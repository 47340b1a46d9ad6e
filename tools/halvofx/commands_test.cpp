/*
 * Checks the functions behind the set, list and load commands without a device, by giving them
 * fake library functions and comparing the exact text they print. The fixture opens a
 * LibrarySession on the fakes, runs a command into two captured streams and then looks at the
 * recorded calls. The fakes keep their records in static members, because the session takes plain
 * function pointers. FakeLibrary is therefore reset before each test, while the load tests set the
 * answer of FakeLoad themselves. The parameter names, limits and counts expected here come from
 * the real catalogue, so a change to it can require new expectations.
 */
#include "commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "in_process_test.h"

namespace halvo::halvofx {
namespace {

// A stand-in for the library's exports that records the calls and refuses chosen identifiers.
struct FakeLibrary {
  // Its address serves as the handle; the number stored in it is not used.
  static inline int handleStorage = 0;
  static inline bool connect = true;
  static inline std::vector<uint32_t> refused;
  // Holds refused calls as well as accepted ones, in the order they were made.
  static inline std::vector<std::pair<uint32_t, double>> sets;
  static inline int initializeCalls = 0;
  static inline int uninitializeCalls = 0;

  static HalvoFxHandle Initialize(const char*, uint32_t, const char*) {
    ++initializeCalls;
    return connect ? &handleStorage : nullptr;
  }
  // Counts the call whatever the handle, but answers 1 only for the one that Initialize gave out.
  static int32_t Uninitialize(HalvoFxHandle handle) {
    ++uninitializeCalls;
    return handle == &handleStorage ? 1 : 0;
  }
  // Records before it looks for a refusal, so a test can see that the refused change was really
  // sent. 0 stands for refusal and 1 for success.
  static int32_t SetParameter(HalvoFxHandle, uint32_t id, double value) {
    sets.emplace_back(id, value);
    for (uint32_t r : refused) {
      if (r == id) return 0;
    }
    return 1;
  }
  // Static members outlast a test, so without this the calls and refusals of one test would show
  // up in the next.
  static void Reset() {
    connect = true;
    refused.clear();
    sets.clear();
    initializeCalls = 0;
    uninitializeCalls = 0;
  }
};

// Searching on from at + 1 counts overlapping matches too: "aa" is found twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeLibrary::Reset();
    ASSERT_NE(m_Out.File(), nullptr);
    ASSERT_NE(m_Err.File(), nullptr);
    ASSERT_NE(m_pCatalogue, nullptr);
  }

  ParameterChange Change(uint32_t id, double value) const {
    return {m_pCatalogue->FindById(id), value};
  }
  // Whatever opening has to report goes to the captured error stream, which the test of a missing
  // connection reads.
  std::unique_ptr<LibrarySession> Open() { return LibrarySession::Open(m_Functions, m_Err.File()); }

  const SessionFunctions m_Functions{&FakeLibrary::Initialize, &FakeLibrary::Uninitialize,
                                     &FakeLibrary::SetParameter};
  const std::unique_ptr<ParameterCatalogue> m_pCatalogue = ParameterCatalogue::Build();
  // Has to stay below m_pCatalogue: members are initialised in the order of declaration, and
  // Change looks each identifier up in the catalogue.
  const std::vector<ParameterChange> m_Changes{Change(2, 1.0), Change(3, -10.0), Change(40, 2.0)};
  CapturedStream m_Out;
  CapturedStream m_Err;
};

// The inner block ends the session before the counts are compared; without it, the Uninitialize
// call expected here would not have been made yet.
TEST_F(CommandsTest, SetAppliesEveryChangeInOrderOnOneHandle) {
  {
    const std::unique_ptr<LibrarySession> session = Open();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(RunSet(*session, m_Changes, m_Out.File(), m_Err.File()), kExitDone);
  }
  const std::vector<std::pair<uint32_t, double>> expected{{2, 1.0}, {3, -10.0}, {40, 2.0}};
  EXPECT_EQ(FakeLibrary::sets, expected);
  EXPECT_EQ(FakeLibrary::initializeCalls, 1);
  EXPECT_EQ(FakeLibrary::uninitializeCalls, 1);
  EXPECT_EQ(m_Out.Text(),
            "RNDR_MUTE (2) = 1 (on)\nRNDR_BALANCE (3) = -10\nRNDR_BAND1_TYPE (40) = 2 (high "
            "shelf)\n");
  EXPECT_EQ(m_Err.Text(), "");
}

// One change for each kind of limit: 1000 against a range gives 18, 3 against an upper limit alone
// gives -0.2, and -200 against a lower limit alone gives -96. The status stays kExitDone, so
// limiting is not a failure.
TEST_F(CommandsTest, SetReportsTheValueTheEngineApplied) {
  const std::unique_ptr<LibrarySession> session = Open();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(RunSet(*session, {Change(92, 1000.0), Change(27, 3.0), Change(17, -200.0)},
                   m_Out.File(), m_Err.File()),
            kExitDone);
  EXPECT_EQ(m_Out.Text(),
            "RNDR_BAND6_GAIN (92) = 18 dB (asked 1000; limited to -18..18)\n"
            "RNDR_IVOLUME_TRIM_OUTPUT (27) = -0.2 dB (asked 3; limited to -0.2 and below)\n"
            "RNDR_IVOLUME_GATE (17) = -96 dB (asked -200; limited to -96 and above)\n");
}

// Of three changes the second is refused: 2 and 3 reach the library, 40 does not, which makes two
// recorded calls and "1 later change". The session is still closed once.
TEST_F(CommandsTest, SetStopsAtTheFirstRefusedChangeAndSaysSo) {
  FakeLibrary::refused = {3};
  {
    const std::unique_ptr<LibrarySession> session = Open();
    EXPECT_EQ(RunSet(*session, m_Changes, m_Out.File(), m_Err.File()), kExitFailed);
  }
  ASSERT_EQ(FakeLibrary::sets.size(), 2u);
  EXPECT_EQ(FakeLibrary::uninitializeCalls, 1);
  EXPECT_EQ(m_Out.Text(), "RNDR_MUTE (2) = 1 (on)\n");
  EXPECT_EQ(m_Err.Text(),
            "halvofx: setting RNDR_BALANCE (3) to -10 failed: the library did not confirm it (the "
            "effect module did not take its block)\n"
            "halvofx: 1 later change was not sent\n");
}

// No handle was obtained, so there is nothing to give back and Uninitialize must not be called.
TEST_F(CommandsTest, NoConnectionSaysWhereTheDeviceWasLookedFor) {
  FakeLibrary::connect = false;
  EXPECT_EQ(Open(), nullptr);
  EXPECT_TRUE(FakeLibrary::sets.empty());
  EXPECT_EQ(FakeLibrary::uninitializeCalls, 0);
  const std::string err = m_Err.Text();
  EXPECT_NE(err.find("no connection"), std::string::npos);
  EXPECT_NE(err.find("\nhalvofx: looked for "), std::string::npos) << err;
}

// The pattern is in lower case and the names in capitals, so this also pins down that matching
// ignores case. Parameters that are not handled are listed too.
TEST_F(CommandsTest, ListShowsMatchingParametersInIdentifierOrder) {
  EXPECT_EQ(RunList(*m_pCatalogue, "rndr_mute*", m_Out.File(), m_Err.File()), kExitDone);
  EXPECT_EQ(m_Out.Text(),
            "2\tRNDR_MUTE\tflag\n931\tRNDR_MUTE_ACTIVE_CENTER\tnot handled\n"
            "940\tRNDR_MUTE_ACTIVE_LFE\tnot handled\n946\tRNDR_MUTE_ACTIVE_REAR\tnot handled\n"
            "955\tRNDR_MUTE_ACTIVE_SIDES\tnot handled\n");
}

// One line per parameter: 711 in all, 476 of them not handled, which leaves 235 that are. The tab
// and newline around the counted text tie each match to a whole last column.
TEST_F(CommandsTest, ListWithoutPatternShowsTheWholeRenderSet) {
  EXPECT_EQ(RunList(*m_pCatalogue, "", m_Out.File(), m_Err.File()), kExitDone);
  const std::string text = m_Out.Text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 711);
  EXPECT_TRUE(text.starts_with(
      "0\tRNDR_SYSTEM_TYPE\tnot handled\n1\tRNDR_BYPASS_ALL\tflag\n2\tRNDR_MUTE\tflag\n"
      "3\tRNDR_BALANCE\tnumber\n4\tRNDR_ZEVO_BASS_EFFECT\tpercent %\n"));
  EXPECT_TRUE(text.ends_with("2026\tRNDR_NR_EXP_RLS_MAX\tnot handled\n"));
  EXPECT_NE(text.find("\n92\tRNDR_BAND6_GAIN\tgain dB\n"), std::string::npos);
  EXPECT_EQ(CountOf(text, "\tnot handled\n"), 476u);
}

TEST_F(CommandsTest, ListWithoutMatchFails) {
  EXPECT_EQ(RunList(*m_pCatalogue, "CPTR_", m_Out.File(), m_Err.File()), kExitFailed);
  EXPECT_EQ(m_Out.Text(), "");
  EXPECT_EQ(m_Err.Text(), "halvofx: no render parameter matches \"CPTR_\"\n");
}

// A stand-in for LoadParametersFromFile that records its texts.
struct FakeLoad {
  // The fixture does not reset this, so each load test sets it before calling RunLoad.
  static inline int32_t answer = HALVOFX_S_OK;
  static inline int calls = 0;
  static inline std::u16string file;
  // Tells a null section from an empty one, which look alike in the section text.
  static inline bool sectionNull = true;
  static inline std::u16string section;

  static int32_t Load(const char16_t* first, uint32_t, const char16_t* third) {
    ++calls;
    file = first != nullptr ? first : u"(null)";
    sectionNull = third == nullptr;
    section = third != nullptr ? third : u"";
    return answer;
  }
};

// A section that is given arrives as text and is named in the message; std::nullopt must arrive as
// a null pointer, not as an empty string.
TEST_F(CommandsTest, LoadHandsFileAndSectionToTheLibrary) {
  FakeLoad::answer = HALVOFX_S_OK;
  EXPECT_EQ(RunLoad(&FakeLoad::Load, "presets/evening.preset", std::string("Late"), m_Out.File(),
                    m_Err.File()),
            kExitDone);
  EXPECT_EQ(FakeLoad::file, u"presets/evening.preset");
  EXPECT_FALSE(FakeLoad::sectionNull);
  EXPECT_EQ(FakeLoad::section, u"Late");
  EXPECT_EQ(m_Out.Text(), "loaded presets/evening.preset [Late]\n");
  EXPECT_EQ(RunLoad(&FakeLoad::Load, "a.preset", std::nullopt, m_Out.File(), m_Err.File()),
            kExitDone);
  EXPECT_TRUE(FakeLoad::sectionNull);
  EXPECT_EQ(m_Err.Text(), "");
}

// The failure code is printed as eight hexadecimal digits although the function returns a signed
// number, and the output stream stays empty.
TEST_F(CommandsTest, LoadReportsTheLibrarysFailure) {
  FakeLoad::answer = HALVOFX_E_FAIL;
  EXPECT_EQ(RunLoad(&FakeLoad::Load, "a.preset", std::nullopt, m_Out.File(), m_Err.File()),
            kExitFailed);
  EXPECT_EQ(m_Out.Text(), "");
  EXPECT_EQ(m_Err.Text(), "halvofx: loading a.preset failed (0x80004005)\n");
}

}  // namespace
}  // namespace halvo::halvofx
