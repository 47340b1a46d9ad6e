// The exported interface's own behaviour: trace lines of every export at the levels the "Debug"
// value sets, text-or-identifier arguments, null handles and reading back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/posix/library_fixture.h"

namespace halvo::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Calls the exports of the loaded library against a running simulator and checks the trace lines
// each call leaves. Most tests clear the trace, make a few calls and compare the level and message
// of the lines that come from the export layer. The trace level is state the library keeps between
// calls: opening a handle reads "Debug", so tests that call an export without a handle first open
// and close one. The last test uses a separate program, because the level this process has read
// would otherwise still apply.
constexpr char kSource[] = "OrvasonicIntelHaswell.cpp";

class ExportsTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    StartSimulator();
  }

  // Keeps trace order and drops lines from other sources, such as "IntelHaswellImpl.cpp", so the
  // tests can compare whole lists without lines from the layers below getting in.
  std::vector<std::pair<int32_t, std::string>> ExportLines() const {
    std::vector<std::pair<int32_t, std::string>> lines;
    for (const TraceLine& line : Trace()) {
      if (line.source == kSource) lines.emplace_back(line.level, line.message);
    }
    return lines;
  }
};

TEST_F(ExportsTest, EveryExportTracesEntryAndExit) {
  HalvoFxHandle handle = Open();
  ASSERT_NE(handle, nullptr);
  // The expected text holds only the low 32 bits of the handle, without leading zeros: a handle at
  // 0x7f1234567890 is expected as "34567890". At most eight digits and the terminator go into the
  // buffer.
  const std::string h = [&] {
    char text[16];
    std::snprintf(text, sizeof text, "%x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)));
    return std::string(text);
  }();
  ASSERT_EQ(Lib().SetParameter(handle, 3, -12.5), 1);
  ASSERT_EQ(Lib().IsConnectionActive(handle), 1);
  double value = 0.5;
  // The call returns 0 and leaves the value alone, so the 0.5 stored beforehand is what the exit
  // line must print.
  ASSERT_EQ(Lib().GetParameter(handle, 3, &value), 0);
  ASSERT_TRUE(Close(handle));
  using Line = std::pair<int32_t, std::string>;
  // ElementsAre fixes both order and count: five calls with one entry and one exit line each make
  // ten, and one more line from this source would fail the test.
  EXPECT_THAT(ExportLines(),
              ElementsAre(Line{3, "HalvoFX_Initialize(\"\", 0, \"\")"},
                          Line{7, "HalvoFX_Initialize(...)=0x" + h},
                          Line{3, "HalvoFX_SetParameter([wfx==0x" + h + "], 3, -12.5)"},
                          Line{7, "HalvoFX_SetParameter(...)=1"},
                          Line{3, "HalvoFX_IsConnectionActive([wfx==0x" + h + "])"},
                          Line{7, "HalvoFX_IsConnectionActive(...)=1"},
                          Line{3, "HalvoFX_GetParameter(0x" + h + ", 3, *)"},
                          Line{7, "HalvoFX_GetParameter(_, _, 0.5)=0"},
                          Line{3, "HalvoFX_Uninitialize([wfx==0x" + h + "])"},
                          Line{7, "HalvoFX_Uninitialize(...)=1"}));
}

// Level 3 writes the entry lines only; 7 adds the exit lines.
TEST_F(ExportsTest, DebugValueSetsTheTraceLevel) {
  // Each case makes three calls: initialize, set, uninitialize. Level 3 therefore gives three
  // entry lines and level 7 gives six alternating ones. The order matters for the last case: it
  // starts from level 7, so an empty trace shows that the new value takes effect before the entry
  // line of Initialize is written.
  const struct {
    const char* debug;
    std::vector<int32_t> levels;
  } cases[] = {
      {"\"Debug\"=dword:00000003", {3, 3, 3}},
      {"\"Debug\"=dword:00000007", {3, 7, 3, 7, 3, 7}},
      {"\"Debug\"=dword:ffffffff", {}},  // -1: silent again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug);
    SetRegistry({c.debug});
    // Cleared after the registry changes and before the handle opens, so the levels collected
    // below belong to this case alone.
    ClearTrace();
    HalvoFxHandle handle = Open();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Lib().SetParameter(handle, 2, 0.0), 1);
    ASSERT_TRUE(Close(handle));
    std::vector<int32_t> levels;
    for (const auto& [level, message] : ExportLines()) levels.push_back(level);
    EXPECT_EQ(levels, c.levels);
  }
}

// A missing "Debug" value, or one of another type, leaves the level where it was.
TEST_F(ExportsTest, AMissingOrMistypedDebugValueKeepsTheLevel) {
  SetRegistry({"\"Debug\"=dword:00000003"});
  // Opening reads the value, so level 3 is in force before the loop replaces the registry content.
  ASSERT_TRUE(Close(Open()));
  // The values in turn: another name, a text, binary data and an eight-byte number. Taking one of
  // them as level 0 would silence the level 3 lines expected below.
  for (const char* debug :
       {"\"Other\"=dword:00000000", "\"Debug\"=\"0\"", "\"Debug\"=hex:00,00,00,00",
        "\"Debug\"=hex(b):00,00,00,00,00,00,00,00"}) {
    SCOPED_TRACE(debug);
    SetRegistry({debug});
    ClearTrace();
    ASSERT_TRUE(Close(Open()));
    std::vector<int32_t> levels;
    for (const auto& [level, message] : ExportLines()) levels.push_back(level);
    // The two lines are the entries of Initialize and Uninitialize; their exit lines need level 7.
    EXPECT_THAT(levels, ElementsAre(3, 3));
  }
}

// Values from 1 to 0xFFFF name resources (the library has none) and are never read as pointers.
TEST_F(ExportsTest, TextOrIdentifierArguments) {
  // A null pointer and both ends of the identifier range, 1 and 0xFFFF, show as the empty text.
  // The number is printed unsigned, so 4294967295 must not turn into -1, and the two UTF-8 bytes
  // of the accented letter pass through unchanged.
  const struct {
    const char* first;
    uint32_t number;
    const char* third;
    const char* line;
  } cases[] = {
      {nullptr, 0, nullptr, "HalvoFX_Initialize(\"\", 0, \"\")"},
      {HALVOFX_TEXT_ID(1), 7, "render", "HalvoFX_Initialize(\"\", 7, \"render\")"},
      {"host", 42, HALVOFX_TEXT_ID(0xFFFF), "HalvoFX_Initialize(\"host\", 42, \"\")"},
      {"caf\xc3\xa9", 4294967295u, "", "HalvoFX_Initialize(\"caf\xc3\xa9\", 4294967295, \"\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ClearTrace();
    HalvoFxHandle handle = Open(c.first, c.number, c.third);
    ASSERT_NE(handle, nullptr);
    const auto lines = ExportLines();
    ASSERT_FALSE(lines.empty());
    // The trace was cleared just before opening, so the first line is the entry line of
    // Initialize.
    EXPECT_EQ(lines.front().second, c.line);
    ASSERT_TRUE(Close(handle));
  }
}

// A text longer than the trace line can carry shows as the empty text rather than running past
// a buffer.
TEST_F(ExportsTest, AnOverlongTextShowsEmpty) {
  // Only the overlong argument is emptied: the number and the short third text must still appear
  // in the same line.
  const std::string longText(5000, 'x');
  HalvoFxHandle handle = Open(longText.c_str(), 1, "short");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(ExportLines().front().second, "HalvoFX_Initialize(\"\", 1, \"short\")");
}

TEST_F(ExportsTest, NullHandlesAnswerFalseAndStillTrace) {
  ASSERT_TRUE(Close(Open()));  // reads "Debug"
  ClearTrace();
  // Counted after the session above has ended, so that its own requests are not charged to the
  // calls with null handles.
  const size_t requestsBefore = Sim().Log().size();
  double value = 2.5;
  EXPECT_EQ(Lib().Uninitialize(nullptr), 0);
  EXPECT_EQ(Lib().IsConnectionActive(nullptr), 0);
  EXPECT_EQ(Lib().SetParameter(nullptr, 2, 1.0), 0);
  EXPECT_EQ(Lib().GetParameter(nullptr, 2, &value), 0);
  EXPECT_EQ(Lib().GetParameter(nullptr, 2, nullptr), 0);
  EXPECT_EQ(value, 2.5);
  using Line = std::pair<int32_t, std::string>;
  // The value 1.0 prints as "1". The last two calls differ only in the exit line, which shows the
  // caller's untouched 2.5 or NULL when no pointer was given.
  EXPECT_THAT(ExportLines(), ElementsAre(Line{3, "HalvoFX_Uninitialize([wfx==0x0])"},
                                         Line{7, "HalvoFX_Uninitialize(...)=0"},
                                         Line{3, "HalvoFX_IsConnectionActive([wfx==0x0])"},
                                         Line{7, "HalvoFX_IsConnectionActive(...)=0"},
                                         Line{3, "HalvoFX_SetParameter([wfx==0x0], 2, 1)"},
                                         Line{7, "HalvoFX_SetParameter(...)=0"},
                                         Line{3, "HalvoFX_GetParameter(0x0, 2, *)"},
                                         Line{7, "HalvoFX_GetParameter(_, _, 2.5)=0"},
                                         Line{3, "HalvoFX_GetParameter(0x0, 2, *)"},
                                         Line{7, "HalvoFX_GetParameter(_, _, NULL)=0"}));
  // An unchanged count means that none of the five calls sent the simulator a request.
  EXPECT_EQ(Sim().Log().size(), requestsBefore);
}

TEST_F(ExportsTest, GetParameterLeavesTheValueAndWarns) {
  HalvoFxHandle handle = Open();
  ASSERT_NE(handle, nullptr);
  ClearTrace();
  double value = 0.5;
  EXPECT_EQ(Lib().GetParameter(handle, 2, &value), 0);
  EXPECT_EQ(value, 0.5);
  EXPECT_EQ(Lib().GetParameter(handle, 2, nullptr), 0);
  // These lines come from the implementation behind the export, hence the other source name. Each
  // call leaves two: the entry and the warning, which prints the unchanged 0.5 or NULL.
  EXPECT_THAT(
      MessagesOf(Trace(), "IntelHaswellImpl.cpp"),
      ElementsAre("CIntelHaswellManage::GetParameter(2, *)",
                  " Warning: CIntelHaswellManage::GetParameter(_, 0.5)=0 - is not implemented",
                  "CIntelHaswellManage::GetParameter(2, *)",
                  " Warning: CIntelHaswellManage::GetParameter(_, NULL)=0 - is not implemented"));
}

// Its entry and exit lines, whatever the shell module makes of a file that does not exist.
TEST_F(ExportsTest, LoadParametersFromFileTracesEntryAndExit) {
  ASSERT_TRUE(Close(Open()));  // reads "Debug"
  ClearTrace();
  const int32_t result = Lib().LoadParametersFromFile(u"no-such-preset.xml", 3, nullptr);
  EXPECT_TRUE(result == HALVOFX_S_OK || result == HALVOFX_E_FAIL) << result;
  std::vector<std::pair<int32_t, std::string>> lines;
  // A search from the end limited to position 0 can only match at the start, so this keeps the
  // lines that begin with the function's name.
  for (const TraceLine& line : Trace()) {
    if (line.source == "OrvasonicIntelHaswell.cpp" &&
        line.message.rfind("LoadParametersFromFile", 0) == 0) {
      lines.emplace_back(line.level, line.message);
    }
  }
  // At least two, not exactly two: only the first and last lines are compared, so further lines
  // may stand between them.
  ASSERT_GE(lines.size(), 2u);
  using Line = std::pair<int32_t, std::string>;
  // A null text shows as "(null)" here, whereas Initialize shows it as the empty text.
  EXPECT_EQ(lines.front(),
            (Line{3, "LoadParametersFromFile(\"no-such-preset.xml\", 3, \"(null)\")"}));
  char exitLine[64];
  // The cast prints a negative result as its 32-bit pattern; -1 would read 0xffffffff.
  std::snprintf(exitLine, sizeof exitLine, "LoadParametersFromFile(...)=0x%x",
                static_cast<unsigned>(result));
  EXPECT_EQ(lines.back(), (Line{7, exitLine}));
}

// In a process that never read a "Debug" value nothing is written, whatever the level of a line.
TEST_F(ExportsTest, AProcessThatNeverReadDebugIsSilent) {
  const std::string registry = m_Dir.File("silent.reg");
  WriteRegistry(registry, {});
  const ProgramResult run =
      RunProgram({HalvofxPath(), "--library", LibraryPath(), "set", "RNDR_MUTE", "1"},
                 {{"HALVO_REGISTRY", registry}});
  // A successful exit shows that the program really did its work, so the empty trace is not just
  // the result of a failed start. The trace is checked unfiltered, for lines of any source.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(Trace(), IsEmpty());
}

}  // namespace
}  // namespace halvo::e2e
