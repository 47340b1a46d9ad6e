// Under Wine: the exports' trace lines reach the debugger output, as dbgview shows them, at the
// level the registry's "Debug" value sets; without a device every HalvoFX_Initialize gives null
// and the channel writes one "ERROR: " line each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_command.h"
#include "support/temp_directory.h"

namespace {

using ::testing::ElementsAreArray;

const std::filesystem::path& BinFolder() {
  static const std::filesystem::path folder =
      std::filesystem::path(::testing::internal::GetArgvs().front()).parent_path();
  return folder;
}

// Appended, not "\"" + std::string&&: GCC 12 at -O3 reports that as an overlapping copy
// (-Wrestrict).
std::string Quoted(const std::filesystem::path& path) {
  std::string quoted = "\"";
  quoted += path.string();
  quoted += '"';
  return quoted;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class WineExportsTest : public ::testing::Test {
 protected:
  std::filesystem::path FreshFile(const char* stem) {
    static int files = 0;  // across the tests of the program
    return m_Folder.Path() / (stem + std::to_string(++files) + ".txt");
  }

  // Replaces the General key's values with regedit, as an installer would.
  void SetRegistry(const std::vector<std::string>& valueLines) {
    const std::filesystem::path file = FreshFile("general");
    {
      std::ofstream out(file, std::ios::binary);
      out << "Windows Registry Editor Version 5.00\r\n\r\n"
          << "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio]\r\n\r\n"
          << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n";
      for (const std::string& line : valueLines) out << line << "\r\n";
    }
    ASSERT_EQ(halvo::e2e::RunShellCommand("regedit.exe /S " + Quoted(file)), 0);
  }

  // Runs PROGRAM ARGS under dbgview; returns the trace lines it printed (level and message, from
  // the library's own units) and keeps the program's standard error.
  std::vector<std::string> TraceOf(const std::string& program, const std::string& args,
                                   int* exitCode) {
    const std::filesystem::path out = FreshFile("out");
    const std::filesystem::path err = FreshFile("err");
    const std::string command = Quoted(BinFolder() / "dbgview.exe") + " " +
                                Quoted(BinFolder() / program) + " " + args + " > " + Quoted(out) +
                                " 2> " + Quoted(err);
    *exitCode = halvo::e2e::RunShellCommand(command);
    m_sErr = ReadFile(err);
    static const std::regex kLine(
        R"(^\{ZevoIntelHaswell\} (OrvasonicIntelHaswell\.cpp|IntelHaswellImpl\.cpp|LoadParametersFromFile\.cpp)\(\d+\) \[(\d+)\]: trace (.*)$)");
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(out));
    for (std::string line; std::getline(text, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::smatch m;
      if (std::regex_match(line, m, kLine)) lines.push_back(m[2].str() + " " + m[3].str());
    }
    return lines;
  }

  // A system process that a program under test started (rpcss for COM, the desktop for user32)
  // can keep that program's redirected output files open until the prefix shuts down: every run
  // writes files of its own, and what cannot be removed when the test ends goes with the prefix.
  const halvo::testing::TempDirectory m_Folder{"halvo-wine-exports"};
  std::string m_sErr;
};

const std::vector<std::string> kAllLines = {
    "3 HalvoFX_Initialize(\"\", 0, \"\")",
    "4 m_AdspDevice.Open()...",
    "7 AdspDevice::Open() - return error code: 2",
    "4 CIntelHaswellManage::Uninitialize()",
    "7 HalvoFX_Initialize(...)=0x0",
    "3 HalvoFX_Initialize(\"\", 7, \"render\")",
    "4 m_AdspDevice.Open()...",
    "7 AdspDevice::Open() - return error code: 2",
    "4 CIntelHaswellManage::Uninitialize()",
    "7 HalvoFX_Initialize(...)=0x0",
    "3 HalvoFX_Initialize(\"host\", 42, \"\")",
    "4 m_AdspDevice.Open()...",
    "7 AdspDevice::Open() - return error code: 2",
    "4 CIntelHaswellManage::Uninitialize()",
    "7 HalvoFX_Initialize(...)=0x0",
    "3 HalvoFX_Uninitialize([wfx==0x0])",
    "7 HalvoFX_Uninitialize(...)=0",
    "3 HalvoFX_IsConnectionActive([wfx==0x0])",
    "7 HalvoFX_IsConnectionActive(...)=0",
    "3 HalvoFX_SetParameter([wfx==0x0], 2, 1)",
    "7 HalvoFX_SetParameter(...)=0",
    "3 HalvoFX_GetParameter(0x0, 2, *)",
    "7 HalvoFX_GetParameter(_, _, 2.5)=0",
    "3 HalvoFX_GetParameter(0x0, 2, *)",
    "7 HalvoFX_GetParameter(_, _, NULL)=0",
    "3 LoadParametersFromFile(\"preset.xml\", 3, \"(null)\")",
    // The shell module beside the DLL asks the DLL for a handle of its own, and gets none.
    "3 HalvoFX_Initialize(\"OrvasonicAPOShell64\", 0, \"\")",
    "4 m_AdspDevice.Open()...",
    "7 AdspDevice::Open() - return error code: 2",
    "4 CIntelHaswellManage::Uninitialize()",
    "7 HalvoFX_Initialize(...)=0x0",
    "7 LoadParametersFromFile(...)=0x80004005",
};

std::vector<std::string> UpToLevel(int level) {
  std::vector<std::string> lines;
  for (const std::string& line : kAllLines) {
    if (line[0] - '0' <= level) lines.push_back(line);
  }
  return lines;
}

TEST_F(WineExportsTest, TraceLinesFollowTheDebugValue) {
  const struct {
    std::vector<std::string> values;
    std::vector<std::string> lines;
  } cases[] = {
      {{"\"Debug\"=dword:00000007"}, kAllLines},
      {{"\"Debug\"=dword:00000003"}, UpToLevel(3)},
      {{"\"Debug\"=dword:00000004"}, UpToLevel(4)},
      {{}, {}},                   // never read: silent
      {{"\"Debug\"=\"7\""}, {}},  // not a REG_DWORD
      {{"\"Debug\"=hex:07,00,00,00"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values.empty() ? "no Debug value" : c.values.front());
    SetRegistry(c.values);
    int exitCode = -1;
    EXPECT_THAT(TraceOf("exports_host.exe", "", &exitCode), ElementsAreArray(c.lines));
    EXPECT_EQ(exitCode, 0);
  }
}

TEST_F(WineExportsTest, TheAbsentDeviceGivesOneErrorLinePerInitialize) {
  SetRegistry({"\"Debug\"=dword:00000007"});
  int exitCode = -1;
  static_cast<void>(TraceOf("exports_host.exe", "", &exitCode));
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(m_sErr,
            "ERROR: Failed to find the device\r\nERROR: Failed to find the device\r\n"
            "ERROR: Failed to find the device\r\nERROR: Failed to find the device\r\n");
}

TEST_F(WineExportsTest, HalvofxReportsTheMissingDevice) {
  SetRegistry({"\"Debug\"=dword:00000007"});
  int exitCode = -1;
  const std::vector<std::string> lines = TraceOf("halvofx.exe", "set RNDR_MUTE 1", &exitCode);
  EXPECT_EQ(exitCode, 1);
  EXPECT_THAT(lines, ::testing::Contains("3 HalvoFX_Initialize(\"halvofx\", 0, \"\")"));
  EXPECT_THAT(lines, ::testing::Contains("7 HalvoFX_Initialize(...)=0x0"));
  std::istringstream err(m_sErr);
  int errorLines = 0;
  for (std::string line; std::getline(err, line);) {
    if (line.rfind("ERROR: ", 0) == 0) {
      ++errorLines;
      EXPECT_EQ(line, "ERROR: Failed to find the device\r");
    }
  }
  EXPECT_EQ(errorLines, 1);
  EXPECT_NE(m_sErr.find("halvofx: no connection"), std::string::npos);
}

}  // namespace
