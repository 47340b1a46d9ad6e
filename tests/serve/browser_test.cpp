// The tuning page in headless Chromium (browser/tuning_page.mjs, driven by puppeteer-core from
// npm with the system's browser), against a server in this process and the simulated DSP: a
// band's handle dragged and its Q typed reach the module as the words a private engine makes for
// the values the page shows; a change from a terminal and a value past its limit show at once; a
// preset file loads through the file picker. Screenshots land in the build folder.
//
// Skipped when Chromium, Node.js or the script's packages (npm ci in browser/) are missing;
// scripts/test installs them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/parameter_ids.h"
#include "response/fresh_engine.h"
#include "serve_harness.h"
#include "support/engine_blocks.h"
#include "support/posix/library_fixture.h"

namespace halvo::serve::testing {
namespace {

constexpr char kChromium[] = "/usr/bin/chromium";
constexpr char kScriptFolder[] = HALVO_BROWSER_TEST_FOLDER;
constexpr char kShotFolder[] = HALVO_BROWSER_SHOT_FOLDER;
constexpr uint32_t kBand1Block = 40;
constexpr uint32_t kBand2Block = 50;
constexpr int kBandFields = 5;

std::string NodePath() {
  for (const char* candidate : {"/usr/bin/node", "/usr/local/bin/node", "/usr/bin/nodejs"}) {
    if (std::filesystem::exists(candidate)) return candidate;
  }
  return {};
}

// Words of a block after the given values were set on a fresh engine, in order.
std::vector<int32_t> EngineWords(const std::vector<std::pair<uint32_t, double>>& values,
                                 uint32_t block) {
  response::FreshEngine engine(48000.0);
  for (const auto& [id, value] : values) EXPECT_TRUE(engine.Set(id, value)) << id;
  const auto cut = halvo::testing::CutBlock(engine.Coefs(), block);
  return cut ? cut->words : std::vector<int32_t>();
}

std::vector<int32_t> ModuleWords(const nlohmann::json& dump, uint32_t block) {
  for (const nlohmann::json& module : dump["modules"]) {
    if (module["id"] == 5)
      return module["blocks"][std::to_string(block)].get<std::vector<int32_t>>();
  }
  return {};
}

// The EQ1 enable and the first two bands' fields as a state holds them, in the order the page
// could have set them.
std::vector<std::pair<uint32_t, double>> Eq1Values(const nlohmann::json& values,
                                                   const CParamMap& names) {
  std::vector<std::pair<uint32_t, double>> out = {{orvasonic::param::kEq1Active, 0}};
  for (uint32_t id = 40; id < 40 + 10 + kBandFields; ++id) {
    if (id % 10 >= kBandFields) continue;
    out.push_back({id, 0});
  }
  for (auto& [id, value] : out) {
    const std::string name = names.FindById(id)->narrowName;
    EXPECT_TRUE(values.contains(name)) << name;
    if (values.contains(name)) value = values[name].get<double>();
  }
  return out;
}

class BrowserTest : public e2e::SessionFixture {};

TEST_F(BrowserTest, ThePageTunesTheModule) {
  const std::string node = NodePath();
  if (node.empty() || !std::filesystem::exists(kChromium) ||
      !std::filesystem::exists(std::string(kScriptFolder) + "/node_modules/puppeteer-core")) {
    GTEST_SKIP() << "needs " << kChromium << ", node and `npm ci` in " << kScriptFolder;
  }
  StartSimulator();
  ServerHarness server;
  ASSERT_TRUE(server.Started()) << server.StartError();
  const std::string preset = m_Dir.File("evening.preset");
  std::ofstream(preset) << "# Band 2 for the browser test\nRNDR_BAND2_ACTIVE = 1\n"
                           "RNDR_BAND2_FREQ = 3000\nRNDR_BAND2_GAIN = 4\n";
  std::filesystem::create_directories(kShotFolder);

  const e2e::ProgramResult run = e2e::RunProgram(
      {node, std::string(kScriptFolder) + "/tuning_page.mjs", server.Server().PageUrl(),
       kShotFolder, e2e::HalvofxPath(), e2e::AdspsimPath(), m_sDeviceRoot, preset});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  const nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << run.out;
  EXPECT_EQ(report["steps"].back(), "done");
  EXPECT_TRUE(report["problems"].empty()) << report["problems"];
  EXPECT_EQ(report["layoutShift"], 0) << "the table moved while the handle was dragged";

  // After the drag and the typed Q: the values moved, the fields show them, and the module holds
  // the words the engine makes for them.
  const nlohmann::json& drag = report["afterDrag"];
  const nlohmann::json& v = drag["values"];
  EXPECT_EQ(v["RNDR_IPEQ_ACTIVE"], 1.0);
  EXPECT_EQ(v["RNDR_BAND1_ACTIVE"], 1.0);
  EXPECT_EQ(v["RNDR_BAND1_Q"], 2.5);
  EXPECT_GT(v["RNDR_BAND1_GAIN"].get<double>(), 1.0);
  EXPECT_NE(v["RNDR_BAND1_FREQ"].get<double>(), 500.0);
  EXPECT_NEAR(std::stod(drag["shown"]["freq"].get<std::string>()),
              v["RNDR_BAND1_FREQ"].get<double>(), 0.051);
  EXPECT_NEAR(std::stod(drag["shown"]["gain"].get<std::string>()),
              v["RNDR_BAND1_GAIN"].get<double>(), 0.0051);
  EXPECT_EQ(drag["shown"]["q"], "2.5");
  const std::vector<std::pair<uint32_t, double>> dragged = {
      {orvasonic::param::kEq1Active, 1},
      {44, 1},
      {41, v["RNDR_BAND1_FREQ"].get<double>()},
      {42, v["RNDR_BAND1_GAIN"].get<double>()},
      {43, 2.5}};
  EXPECT_EQ(ModuleWords(drag["module"], kBand1Block), EngineWords(dragged, kBand1Block));

  EXPECT_LT(report["terminalMs"].get<double>(), 500) << "a change from the terminal took too long";
  EXPECT_LT(report["limitedMs"].get<double>(), 1000);
  EXPECT_EQ(report["presetShown"]["freq"], "3000");
  EXPECT_EQ(report["presetShown"]["gain"], "4");

  // In the end the module holds the words of the state the page shows.
  CParamMap names(params::kRenderSet);
  ASSERT_TRUE(names.Build());
  const std::vector<std::pair<uint32_t, double>> finalValues = Eq1Values(report["final"], names);
  EXPECT_EQ(report["final"]["RNDR_BAND1_GAIN"], 18.0);
  const nlohmann::json dump = Sim().Dump();
  EXPECT_EQ(ModuleWords(dump, kBand1Block), EngineWords(finalValues, kBand1Block));
  EXPECT_EQ(ModuleWords(dump, kBand2Block), EngineWords(finalValues, kBand2Block));
  EXPECT_TRUE(std::filesystem::exists(std::string(kShotFolder) + "/tuning-page-1280x800.png"));
  EXPECT_TRUE(std::filesystem::exists(std::string(kShotFolder) + "/tuning-page-1920x1080.png"));
}

}  // namespace
}  // namespace halvo::serve::testing
