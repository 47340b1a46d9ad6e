// The trace lines of LoadParametersFromFile, read from the debugger output natively (the Windows
// build hands its lines to a debugger). A copy of the library gets its trace level from "Debug"
// through its HalvoFX_Initialize, as every client does; no DSP device is needed for that.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presets_support.h"
#include "support/debug_capture.h"
#include "support/registry_fixture.h"
#include "support/temp_directory.h"
#include "support/trace_lines.h"

namespace halvo::presets {
namespace {

using ::testing::ElementsAre;

using Line = halvo::testing::TraceLine;

// LoadParametersFromFile traces as the other exports do, from their unit.
constexpr char kSource[] = "OrvasonicIntelHaswell.cpp";

class LoadTraceTest : public ::testing::Test {
 protected:
  // The trace level of the copy, set as every client sets it: HalvoFX_Initialize reads "Debug"
  // before it looks for the device (there is none here, so there is no handle either).
  void SetTraceLevel(const LibraryCopy& library, uint32_t level) {
    const halvo::testing::ScopedRegistryFixture registry(
        halvo::testing::GeneralKeyRegText(halvo::testing::RegDwordLine("Debug", level)));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(library.Initialize(), nullptr);
    static_cast<void>(::testing::internal::GetCapturedStderr());
    m_Capture.Clear();
  }

  std::vector<Line> Lines() const { return halvo::testing::ParseTraceLines(m_Capture.Lines()); }

  halvo::testing::TempDirectory m_Folder;
  const ScopedVariable m_Device{"HALVO_DEVICE_ROOT", Narrow(m_Folder.Path() / "no-device")};
  halvo::testing::ScopedDebugCapture m_Capture;
};

// Without a shell the call writes its entry and exit lines and nothing else.
TEST_F(LoadTraceTest, WithoutAShellOnlyEntryAndExit) {
  const LibraryCopy library(m_Folder.Path());
  SetTraceLevel(library, 7);
  EXPECT_EQ(library.Load(u"evening.preset", 7, u"Late"), HALVOFX_E_FAIL);
  EXPECT_THAT(Lines(), ElementsAre(Line{kSource, 3,
                                        "LoadParametersFromFile(\"evening.preset\", 7, \"Late\")"},
                                   Line{kSource, 7, "LoadParametersFromFile(...)=0x80004005"}));
}

TEST_F(LoadTraceTest, SuccessAndNullTexts) {
  const LibraryCopy library(m_Folder.Path());
  const FakeShellCopy shell(m_Folder.Path(), "fake_shell_accepts");
  SetTraceLevel(library, 7);
  EXPECT_EQ(library.Load(nullptr, 4294967295u, nullptr), HALVOFX_S_OK);
  EXPECT_THAT(
      Lines(),
      ElementsAre(Line{kSource, 3, "LoadParametersFromFile(\"(null)\", 4294967295, \"(null)\")"},
                  Line{kSource, 7, "LoadParametersFromFile(...)=0x0"}));
}

// Level 3 writes the entry line only; below it the call is silent.
TEST_F(LoadTraceTest, TraceLevelSelectsTheLines) {
  const LibraryCopy library(m_Folder.Path());
  const struct {
    uint32_t level;
    size_t lines;
  } cases[] = {{3, 1}, {2, 0}, {6, 1}, {7, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    SetTraceLevel(library, c.level);
    EXPECT_EQ(library.Load(u"x", 0, nullptr), HALVOFX_E_FAIL);
    EXPECT_EQ(Lines().size(), c.lines);
  }
}

}  // namespace
}  // namespace halvo::presets
