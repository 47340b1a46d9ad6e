// The API against the simulated DSP: changes reach the module as the same `halvofx set` sends
// them, answers say what the engine made of each value, refused requests send nothing, the
// curves and the saved preset follow the state, and every open page hears of changes made
// anywhere (another page, a terminal) within half a second.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "response/fresh_engine.h"
#include "serve_harness.h"
#include "support/engine_blocks.h"
#include "support/posix/library_fixture.h"

namespace halvo::serve::testing {
namespace {

// How soon an open page has to hear of a change. It bounds the waits for the starting values as
// well.
constexpr auto kPushLimit = std::chrono::milliseconds(500);

// Runs the real server against the simulated device. Tests send changes over HTTP, then compare
// what the simulator received with what a private engine computes, or read the state back through
// the API.
class ApiDeviceTest : public e2e::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // The simulator comes first, so the server has a device to find when it starts. If the server
    // fails to start, the fatal assertion also keeps the test body from running.
    StartSimulator();
    m_Server = std::make_unique<ServerHarness>();
    ASSERT_TRUE(m_Server->Started()) << m_Server->StartError();
  }
  void TearDown() override {
    // The server stops while the simulator and the session it talks to are still there.
    m_Server.reset();
    SessionFixture::TearDown();
  }
  ServerHarness& Server() { return *m_Server; }

  // Posts the changes as one request, such as {"changes":[{"name":"RNDR_MUTE","value":1}]}. A list
  // of pairs keeps the order and allows the same name twice, which
  // ChangesOfOneRequestArriveInOrder needs.
  Reply Change(const std::vector<std::pair<std::string, double>>& changes) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [name, value] : changes) list.push_back({{"name", name}, {"value", value}});
    return Server().PostJson("/api/changes", {{"changes", list}});
  }

  // The words the module holds for a block, and those a private engine makes for the same
  // changes.
  std::vector<int32_t> ModuleWords(uint32_t blockId) {
    // JSON object keys are text, so block 3 is found under "3". A block the module does not hold
    // gives an empty list, which then fails the comparison with the engine's words.
    const nlohmann::json blocks = Sim().Module(5)["blocks"];
    const std::string key = std::to_string(blockId);
    return blocks.contains(key) ? blocks[key].get<std::vector<int32_t>>() : std::vector<int32_t>();
  }
  static std::optional<halvo::testing::EngineBlock> EngineBlock(
      const std::vector<std::pair<uint32_t, double>>& changes, uint32_t id) {
    // A new engine for each call: its coefficients depend on nothing but the changes given here,
    // applied in their order.
    response::FreshEngine engine(48000.0);
    for (const auto& [changeId, value] : changes) EXPECT_TRUE(engine.Set(changeId, value));
    return halvo::testing::CutBlock(engine.Coefs(), id);
  }

  std::unique_ptr<ServerHarness> m_Server;
};

TEST_F(ApiDeviceTest, AChangeReachesTheModuleAsHalvofxSetSendsIt) {
  const Reply reply = Change({{"RNDR_BAND3_ACTIVE", 1}, {"RNDR_BAND3_GAIN", 4.5}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  std::vector<nlohmann::json> requests = ParameterRequests();
  // Each of the two changes makes a request of its own, and the last one carries the gain.
  ASSERT_EQ(requests.size(), 2u);
  const nlohmann::json served = requests.back();

  // The same change from a terminal sends the same request, byte for byte.
  const e2e::ProgramResult set =
      e2e::RunProgram({e2e::HalvofxPath(), "set", "RNDR_BAND3_GAIN", "4.5"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  // The list covers the whole test so far, so the terminal's request is the third entry.
  requests = ParameterRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests.back()["data"], served["data"]);

  // The same two changes by identifier, activation first as in the request. The words are then
  // looked up under the identifier of the block that was cut.
  const auto expected = EngineBlock({{64, 1}, {62, 4.5}}, 62);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(ModuleWords(expected->id), expected->words);
}

TEST_F(ApiDeviceTest, EachAnswerSaysWhatTheEngineMadeOfTheValue) {
  const Reply reply = Change({{"RNDR_BAND2_GAIN", 30},
                              {"RNDR_BAND2_Q", 0.1},
                              {"RNDR_BAND2_FREQ", 1234.5},
                              {"RNDR_ZEVO_BASS_ACTIVE", 0.9},
                              {"RNDR_IVOLUME_TRIM_OUTPUT", 3},
                              {"RNDR_BAND2_R_GAIN", 5}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const nlohmann::json results = reply.Json()["results"];
  ASSERT_EQ(results.size(), 6u);
  struct Expected {
    const char* name;
    double applied;
    bool limited;
  };
  // "limited" tells that the engine's value differs from the one sent: 30 dB comes down to 18, a Q
  // of 0.1 goes up to 0.4, a switch at 0.9 counts as 0, while 1234.5 is kept as it is.
  const Expected expected[] = {{"RNDR_BAND2_GAIN", 18, true},
                               {"RNDR_BAND2_Q", 0.4, true},
                               {"RNDR_BAND2_FREQ", 1234.5, false},
                               {"RNDR_ZEVO_BASS_ACTIVE", 0, true},
                               {"RNDR_IVOLUME_TRIM_OUTPUT", -0.2, true},
                               // Outside discrete mode the right channel keeps the left's gain.
                               {"RNDR_BAND2_R_GAIN", 18, true}};
  // The size was asserted above, so the index stays within the expected table.
  for (size_t i = 0; i < results.size(); ++i) {
    const nlohmann::json& r = results[i];
    EXPECT_EQ(r["name"], expected[i].name);
    EXPECT_EQ(r["taken"], true) << r;
    EXPECT_NEAR(r["applied"].get<double>(), expected[i].applied, 1e-9) << r;
    EXPECT_EQ(r["limited"], expected[i].limited) << r;
  }
  EXPECT_EQ(Server().Value("RNDR_BAND2_GAIN"), 18.0);
  const nlohmann::json status = Server().Get("/api/status").Json();
  EXPECT_EQ(status["connected"], true);
  EXPECT_EQ(status["module"], 5);
  // Limited values were still sent, so all six count.
  EXPECT_EQ(status["changesSent"], 6);
  EXPECT_EQ(status["lastError"], "");
}

TEST_F(ApiDeviceTest, ChangesOfOneRequestArriveInOrder) {
  // The balance is set twice on purpose: both changes must be sent, in order, rather than merged
  // into one.
  ASSERT_EQ(Change({{"RNDR_BALANCE", 10}, {"RNDR_BALANCE", -20}, {"RNDR_MUTE", 1}}).status, 200);
  const std::vector<nlohmann::json> requests = ParameterRequests();
  ASSERT_EQ(requests.size(), 3u);
  const std::vector<uint8_t> last = e2e::FromHex(requests[1]["data"]);
  // The engine takes the same two steps, so its block for -20 is what the module should hold at
  // the end.
  const auto balance = EngineBlock({{3, 10}, {3, -20}}, 3);
  ASSERT_TRUE(balance.has_value());
  EXPECT_EQ(ModuleWords(3), balance->words);
  EXPECT_EQ(Server().Value("RNDR_BALANCE"), -20.0);
  EXPECT_EQ(Server().Value("RNDR_MUTE"), 1.0);
  EXPECT_FALSE(last.empty());
}

TEST_F(ApiDeviceTest, ARefusedRequestSendsNothing) {
  // Written as raw text because the JSON library cannot write a number this large: 1e999 is
  // well-formed JSON but beyond the range of a double. The mute change ahead of it is valid, so an
  // empty request list shows that the whole request is checked before its first change is sent.
  const Reply reply =
      Server().Post("/api/changes", R"({"changes":[{"name":"RNDR_MUTE","value":1},)"
                                    R"({"name":"RNDR_BAND1_GAIN","value":1e999}]})");
  EXPECT_EQ(reply.status, 400);
  EXPECT_TRUE(ParameterRequests().empty());
  EXPECT_EQ(Server().Value("RNDR_MUTE"), 0.0);
}

TEST_F(ApiDeviceTest, TwoPagesSeeEachOthersChanges) {
  EventReader first(Server());
  EventReader second(Server());
  // Waiting for the starting value makes sure that both pages are connected and have the state
  // before anything changes.
  ASSERT_TRUE(first.WaitForValue("RNDR_BAND5_GAIN", 0.0, kPushLimit));
  ASSERT_TRUE(second.WaitForValue("RNDR_BAND5_GAIN", 0.0, kPushLimit));
  ASSERT_EQ(Change({{"RNDR_BAND5_GAIN", -7.25}}).status, 200);
  EXPECT_TRUE(first.WaitForValue("RNDR_BAND5_GAIN", -7.25, kPushLimit));
  EXPECT_TRUE(second.WaitForValue("RNDR_BAND5_GAIN", -7.25, kPushLimit));
}

TEST_F(ApiDeviceTest, AChangeFromATerminalReachesThePage) {
  EventReader page(Server());
  // The default is a float: 83.3 in single precision, widened to double, is 83.30000305175781.
  ASSERT_TRUE(page.WaitForValue("RNDR_ZEVO_HF_EFFECT", 83.30000305175781, kPushLimit));
  const e2e::ProgramResult set =
      e2e::RunProgram({e2e::HalvofxPath(), "set", "RNDR_ZEVO_HF_EFFECT", "40"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  // The clock starts after the program has ended, so its own run time does not count against the
  // limit.
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_TRUE(page.WaitForValue("RNDR_ZEVO_HF_EFFECT", 40, kPushLimit));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, kPushLimit);
}

TEST_F(ApiDeviceTest, ResponseFollowsTheState) {
  // The equaliser and its first band both have to be on for the band to shape the curve.
  ASSERT_EQ(Change({{"RNDR_IPEQ_ACTIVE", 1},
                    {"RNDR_BAND1_ACTIVE", 1},
                    {"RNDR_BAND1_FREQ", 1000},
                    {"RNDR_BAND1_GAIN", 6},
                    {"RNDR_BAND1_Q", 2}})
                .status,
            200);
  const Reply reply = Server().Get("/api/response?target=eq1&points=64");
  ASSERT_EQ(reply.status, 200) << reply.body;
  const nlohmann::json r = reply.Json();
  ASSERT_EQ(r["freq"].size(), 64u);
  ASSERT_EQ(r["sections"].size(), 10u);
  EXPECT_EQ(r["sections"][0]["kind"], "peaking");
  EXPECT_EQ(r["sections"][0]["freq"], 1000.0);
  EXPECT_EQ(r["sections"][0]["enabled"], true);
  // The peak of the total lies near 1 kHz at 6 dB, ideal and quantised alike.
  double peak = -100, peakFreq = 0;
  // Finds the highest point of the quantised curve and its frequency.
  for (size_t i = 0; i < r["freq"].size(); ++i) {
    if (r["quantised"]["total"][i].get<double>() > peak) {
      peak = r["quantised"]["total"][i].get<double>();
      peakFreq = r["freq"][i].get<double>();
    }
  }
  // With 64 points the grid need not hit 1 kHz exactly, so both checks leave room. A distance of
  // 0.2 octaves allows about 871 to 1149 Hz.
  EXPECT_NEAR(peak, 6.0, 0.3);
  EXPECT_NEAR(std::log2(peakFreq / 1000.0), 0.0, 0.2);
  EXPECT_LT(r["largest"]["db"].get<double>(), 0.05);
  ASSERT_EQ(r["ideal"]["bands"].size(), 10u);
  EXPECT_EQ(r["ideal"]["bands"][0].size(), 64u);
}

TEST_F(ApiDeviceTest, ASavedPresetGivesTheStateBack) {
  // Discrete mode is on so that the right channel can hold -2 dB beside the left's 3 dB.
  ASSERT_EQ(Change({{"RNDR_DISCRETE_EQ_MODE", 1},
                    {"RNDR_BAND4_ACTIVE", 1},
                    {"RNDR_BAND4_GAIN", 3},
                    {"RNDR_BAND4_R_GAIN", -2},
                    {"RNDR_BALANCE", 12.5},
                    {"RNDR_IVOLUME_TRIM_OUTPUT", -3},
                    {"RNDR_ZEVO_HF_FREQUENCY", 5000}})
                .status,
            200);
  const Reply saved = Server().Get("/api/preset");
  ASSERT_EQ(saved.status, 200);
  EXPECT_EQ(saved.contentType, "text/plain; charset=utf-8");
  const nlohmann::json before = Server().Get("/api/state").Json()["values"];

  // Moves the state away from the saved one, as loading would otherwise prove nothing. The right
  // gain needs no entry: with discrete mode off it follows the left.
  ASSERT_EQ(Change({{"RNDR_DISCRETE_EQ_MODE", 0},
                    {"RNDR_BAND4_GAIN", 0},
                    {"RNDR_BALANCE", 0},
                    {"RNDR_IVOLUME_TRIM_OUTPUT", -0.2},
                    {"RNDR_ZEVO_HF_FREQUENCY", 4500}})
                .status,
            200);
  const Reply loaded =
      Server().PostJson("/api/preset", {{"text", saved.body}, {"source", "saved"}});
  ASSERT_EQ(loaded.status, 200) << loaded.body;
  // Given a name so that the results outlive the loop over them, which a reference into a
  // temporary would not guarantee.
  const nlohmann::json loadedAnswer = loaded.Json();
  for (const nlohmann::json& r : loadedAnswer["results"]) {
    // The discrete mode sends no block: the engine keeps it, the library answers false.
    EXPECT_EQ(r["taken"], r["name"] != "RNDR_DISCRETE_EQ_MODE") << r;
    EXPECT_EQ(r["block"], r["name"] != "RNDR_DISCRETE_EQ_MODE") << r;
  }
  // The discrete mode's "not taken" is an ordinary answer and must not be kept as an error.
  EXPECT_EQ(Server().Get("/api/status").Json()["lastError"], "");
  const nlohmann::json after = Server().Get("/api/state").Json()["values"];
  // Goes through all the values saved before, including parameters the test did not touch, so side
  // effects of loading show up too.
  for (const auto& [name, value] : before.items()) {
    EXPECT_NEAR(after[name].get<double>(), value.get<double>(), 1e-6) << name;
  }
}

TEST_F(ApiDeviceTest, AnImportedProfileIsAppliedWithItsReport) {
  // The number of the equaliser picks the parameters: with 3, the profile's first filter lands in
  // RNDR_PEQ3_BAND1, and the import switches that equaliser on.
  const Reply reply = Server().PostJson(
      "/api/preset", {{"format", "parametric"},
                      {"equaliser", 3},
                      {"text", "Preamp: -2 dB\nFilter 1: ON PK Fc 250 Hz Gain 4 dB Q 1.2\n"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const nlohmann::json answer = reply.Json();
  EXPECT_GT(answer["results"].size(), 0u);
  EXPECT_EQ(Server().Value("RNDR_PEQ3_BAND1_FREQ"), 250.0);
  EXPECT_EQ(Server().Value("RNDR_PEQ3_BAND1_GAIN"), 4.0);
  EXPECT_EQ(Server().Value("RNDR_IPEQ_3_ACTIVE"), 1.0);
  EXPECT_TRUE(answer["report"].is_array());
}

}  // namespace
}  // namespace halvo::serve::testing
