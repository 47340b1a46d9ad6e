// halvofx.exe under Wine on the simulated DSP driver, beside a session this test holds through the
// library: set reports the values the engine applied, get reads the live section (a section
// opened for reading only), sync sends every block, store writes the registry key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/control_library.h"
#include "support/shell_command.h"
#include "support/simulated_dsp.h"
#include "support/temp_directory.h"
#include "win32/halvofx_program.h"

namespace halvo::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class HalvofxOnTheDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Dsp.Start();
    ASSERT_TRUE(Lib().IsLoaded());
    m_Held = Lib().Initialize(nullptr, 0, nullptr);
    ASSERT_NE(m_Held, nullptr);
  }
  void TearDown() override {
    if (m_Held != nullptr) static_cast<void>(Lib().Uninitialize(m_Held));
  }
  static testing::ControlLibrary& Lib() { return testing::LoadedControlLibrary(); }
  HalvofxRun Halvofx(const std::string& arguments) {
    return RunHalvofx(arguments, m_Folder.Path());
  }
  uint32_t SetParameterCount() { return m_Dsp.Module(5).counts["SetParameter"]; }

  // Removes the stored values store wrote, so that later sessions of the prefix start as before.
  void RemoveStoredValues() {
    const std::filesystem::path file = m_Folder.Path() / "unstore.reg";
    {
      std::ofstream out(file, std::ios::binary);
      out << "Windows Registry Editor Version 5.00\r\n\r\n"
          << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n";
      for (uint32_t id = 0; id < 3000; ++id) out << "\"Param" << id << "\"=-\r\n";
    }
    EXPECT_EQ(RunShellCommand("regedit.exe /S \"" + file.string() + "\""), 0);
  }

  const halvo::testing::TempDirectory m_Folder{"halvo-halvofx-device"};
  testing::SimulatedDsp m_Dsp;
  HalvoFxHandle m_Held = nullptr;
};

TEST_F(HalvofxOnTheDriver, SetGetSyncAndStoreInTheLiveSession) {
  const HalvofxRun set = Halvofx("set RNDR_BAND6_ACTIVE 1 RNDR_BAND6_GAIN 1000");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out,
            "RNDR_BAND6_ACTIVE (94) = 1 (on)\n"
            "RNDR_BAND6_GAIN (92) = 18 dB (asked 1000; limited to -18..18)\n");
  EXPECT_THAT(set.err, Not(HasSubstr("no session was open")));
  EXPECT_EQ(m_Dsp.Module(5).blocks.count(90), 1u);

  const HalvofxRun get = Halvofx("get RNDR_BAND6_GAIN");
  EXPECT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out, "RNDR_BAND6_GAIN (92) = 18 dB\n");
  EXPECT_EQ(get.err, "");
  const nlohmann::json shown = nlohmann::json::parse(Halvofx("show --json").out, nullptr, false);
  EXPECT_EQ(shown["live"], true);

  const uint32_t before = SetParameterCount();
  const HalvofxRun sync = Halvofx("sync");
  ASSERT_EQ(sync.exitCode, 0) << sync.err;
  EXPECT_EQ(SetParameterCount(), before + 56);  // one request per block of the engine

  const HalvofxRun store = Halvofx("store");
  EXPECT_EQ(store.exitCode, 0) << store.err;
  EXPECT_THAT(store.out, HasSubstr("stored 235 values of the live session in HKEY_LOCAL_MACHINE"
                                   "\\SOFTWARE\\Halvo Audio\\Orvasonic\\General"));
  const HalvofxRun restore = Halvofx("restore");
  EXPECT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_THAT(restore.out, HasSubstr("RNDR_BAND6_GAIN (92) = 18 dB\n"));
  RemoveStoredValues();
}

}  // namespace
}  // namespace halvo::e2e
