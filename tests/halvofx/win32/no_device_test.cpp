// halvofx.exe under Wine without a DSP device: what needs no session works as natively (version,
// describe, dry runs, save and check of a preset), and what needs one says why it cannot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "support/temp_directory.h"
#include "win32/halvofx_program.h"

namespace halvo::e2e {
namespace {

using ::testing::HasSubstr;

// Each test gets a new fixture object, and so a folder of its own. No simulated driver is started
// here, unlike in the device tests, so a command that needs a session has to fail.
class HalvofxWithoutDevice : public ::testing::Test {
 protected:
  HalvofxRun Halvofx(const std::string& arguments) {
    return RunHalvofx(arguments, m_Folder.Path());
  }

  // Holds the numbered output and error files of each run, and the preset that the save test
  // writes.
  const halvo::testing::TempDirectory m_Folder{"halvo-halvofx-no-device"};
};

TEST_F(HalvofxWithoutDevice, NamesItsVersion) {
  const HalvofxRun run = Halvofx("--version");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, std::string("halvofx ") + HALVO_VERSION + "\n");
}

TEST_F(HalvofxWithoutDevice, DescribesTheParameters) {
  const HalvofxRun run = Halvofx("describe --json");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json table = nlohmann::json::parse(run.out, nullptr, false);
  // The parse is told not to throw: broken output gives a discarded value, which is no object, so
  // the test stops here before indexing it.
  ASSERT_TRUE(table.is_object());
  int handled = 0;
  for (const nlohmann::json& p : table["parameters"]) handled += p["handled"] ? 1 : 0;
  EXPECT_EQ(table["parameters"].size(), 711u);
  EXPECT_EQ(handled, 235);
}

TEST_F(HalvofxWithoutDevice, ADryRunShowsTheBlockAndTheRequest) {
  const HalvofxRun run = Halvofx("set --dry-run --json --bytes RNDR_BAND6_GAIN 1000");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json dry = nlohmann::json::parse(run.out, nullptr, false);
  EXPECT_EQ(dry["live"], false);
  const nlohmann::json& change = dry["changes"][0];
  // The request for 1000 is cut to the upper limit of the range -18..18, hence 18 with the limited
  // flag set.
  EXPECT_EQ(change["applied"], 18.0);
  EXPECT_EQ(change["limited"], true);
  EXPECT_EQ(change["block"]["id"], 90);
  EXPECT_EQ(change["block"]["words"].size(), 13u);
  EXPECT_EQ(change["request"]["header"]["totalSize"], 64033);
  // The record is printed as hexadecimal text, two characters a byte: 77 bytes make 154
  // characters.
  EXPECT_EQ(change["request"]["recordBytes"].get<std::string>().size(), 2u * (17 + 60));
}

TEST_F(HalvofxWithoutDevice, SetSaysWhereItLookedForTheDevice) {
  const HalvofxRun run = Halvofx("set RNDR_BAND6_GAIN 3");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("halvofx: no connection to the effect module"));
  // The leading line end requires this message to start a line of its own after earlier output;
  // ReadText has already dropped the carriage returns.
  EXPECT_THAT(run.err, HasSubstr("\nhalvofx: looked for a present device interface of class {"));
  // Status 2 keeps this refusal apart from the missing connection, which gives 1.
  EXPECT_EQ(Halvofx("set RNDR_MULTIBAND_ACTIVE 1").exitCode, 2);
  EXPECT_THAT(Halvofx("store").err, HasSubstr("no live session to store"));
}

TEST_F(HalvofxWithoutDevice, SavesAPresetThatLoadChecks) {
  // The path is quoted in each command because RunHalvofx passes its arguments on as they are, and
  // a folder name may contain spaces.
  const std::string file = (m_Folder.Path() / "initial.preset").string();
  ASSERT_EQ(Halvofx("save \"" + file + "\"").exitCode, 0);
  const HalvofxRun check = Halvofx("load --check \"" + file + "\"");
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_THAT(check.out, HasSubstr("234 changes, every one handled by this engine"));
  const HalvofxRun missing =
      Halvofx("load \"" + (m_Folder.Path() / "missing.preset").string() + "\"");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("missing.preset: cannot open"));
}

}  // namespace
}  // namespace halvo::e2e
