// The main path end to end: the library, loaded by file name, against the simulated DSP driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"
#include "support/posix/library_fixture.h"

namespace halvo::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint32_t kMute = 2;  // RNDR_MUTE

// The block the engine makes for id after `changes`, from a fresh engine state at 48000 Hz.
std::vector<uint8_t> EngineBlock(const std::vector<std::pair<uint32_t, double>>& changes,
                                 uint32_t id) {
  auto engine = std::make_unique<orvasonic::EngineSection>();
  Orvasonic3Control_Initialize(&engine->params, &engine->coefs, &engine->states, 48000.0);
  for (const auto& [changed, value] : changes) {
    EXPECT_EQ(Orvasonic3Control_SetParameter(&engine->params, &engine->coefs, changed, value), 0);
  }
  std::vector<uint8_t> block(4096);
  uint32_t blockId = 0;
  int32_t size = static_cast<int32_t>(block.size());
  EXPECT_EQ(Orvasonic3Control_CreateBinaryCoefficientsArray(&engine->coefs, id, &blockId,
                                                            block.data(), &size),
            0);
  block.resize(static_cast<size_t>(size));
  return block;
}

using SessionTest = SessionFixture;

TEST_F(SessionTest, MuteTravelsInOneParameterRequest) {
  StartSimulator();
  HalvoFxHandle handle = Open();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(Lib().SetParameter(handle, kMute, 1.0), 1);

  const std::vector<nlohmann::json> requests = ParameterRequests();
  ASSERT_EQ(requests.size(), 1u);
  const nlohmann::json& r = requests.front();
  EXPECT_EQ(r["ioctl"], 0x22E5DE);
  EXPECT_EQ(r["module"], 5);
  EXPECT_EQ(r["instance"], 1);
  EXPECT_EQ(r["total_size"], 64017 + 16);
  EXPECT_EQ(r["status"], 0);
  const std::vector<uint8_t> data = FromHex(r["data"]);
  ASSERT_EQ(data.size(), 64017u);
  // Bytes 4 to 16: block identifier 2, the byte 1, the zero word, block size 12.
  EXPECT_THAT(std::vector<uint8_t>(data.begin(), data.begin() + 17),
              ElementsAre(0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 12, 0, 0, 0));
  const std::vector<uint8_t> block(data.begin() + 17, data.begin() + 29);
  EXPECT_EQ(block, EngineBlock({{kMute, 1.0}}, kMute));
  EXPECT_THAT(std::vector<uint8_t>(block.begin(), block.begin() + 8),
              ElementsAre(2, 0, 0, 0, 4, 0, 0, 0));
  for (size_t i = 29; i < data.size(); ++i) ASSERT_EQ(data[i], 0) << "byte " << i;

  // The module holds the mute word it was sent.
  const nlohmann::json module = Sim().Module(5);
  int32_t muteWord = 0;
  std::memcpy(&muteWord, block.data() + 8, sizeof muteWord);
  EXPECT_EQ(module["blocks"]["2"], nlohmann::json::array({muteWord}));
  EXPECT_EQ(module["counts"]["SetParameter"], 1);
}

// "OrvasonicOptions" picks module 161 only as a REG_DWORD with bit 0x2000 set.
TEST_F(SessionTest, OrvasonicOptionsChooseTheModule) {
  const struct {
    const char* value;  // the registry line, or null for none
    uint32_t module;
  } cases[] = {
      {"\"OrvasonicOptions\"=dword:00002000", 161},
      {"\"OrvasonicOptions\"=dword:ffffffff", 161},
      {"\"OrvasonicOptions\"=dword:00001fff", 5},
      {"\"OrvasonicOptions\"=dword:ffffdfff", 5},
      {nullptr, 5},
      {"\"OrvasonicOptions\"=hex:00,20,00,00", 5},                 // 4 bytes, but binary
      {"\"OrvasonicOptions\"=hex(b):00,20,00,00,00,00,00,00", 5},  // longer than 4 bytes
      {"\"OrvasonicOptions\"=\"8192\"", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "no value");
    std::vector<std::string> values = {"\"Debug\"=dword:00000007"};
    if (c.value != nullptr) values.emplace_back(c.value);
    SetRegistry(values);
    StartSimulator();
    HalvoFxHandle handle = Open();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Lib().SetParameter(handle, kMute, 0.0), 1);
    const std::vector<nlohmann::json> log = Sim().Log();
    ASSERT_EQ(log.size(), 4u);  // three queries and the parameter
    for (const nlohmann::json& r : log) {
      EXPECT_EQ(r["module"], c.module);
      EXPECT_EQ(r["instance"], 1);
    }
    EXPECT_THAT(MessagesOf(Trace(), "IntelHaswellImpl.cpp"),
                ::testing::Contains("ModuleID : " + std::to_string(c.module)));
    EXPECT_TRUE(Close(handle));
    ClearTrace();
  }
}

TEST_F(SessionTest, ADisabledModuleIsEnabledWithExactlyOneSetStatus) {
  StartSimulator({"--disabled"});
  EXPECT_EQ(Sim().Module(5)["enabled"], false);
  HalvoFxHandle first = Open();
  ASSERT_NE(first, nullptr);
  // A second handle finds the module enabled and sends no SetStatus.
  HalvoFxHandle second = Open();
  ASSERT_NE(second, nullptr);

  std::vector<nlohmann::json> setStatus;
  for (const nlohmann::json& r : Sim().Log()) {
    if (r["command"] == 13) setStatus.push_back(r);
  }
  ASSERT_EQ(setStatus.size(), 1u);
  EXPECT_EQ(setStatus.front()["data"], "000000000101");
  EXPECT_EQ(setStatus.front()["module"], 5);
  EXPECT_EQ(setStatus.front()["instance"], 1);
  EXPECT_EQ(setStatus.front()["total_size"], 22);
  EXPECT_EQ(setStatus.front()["ioctl"], 0x22E5DE);
  const nlohmann::json module = Sim().Module(5);
  EXPECT_EQ(module["enabled"], true);
  EXPECT_EQ(module["counts"]["SetStatus"], 1);
  EXPECT_EQ(module["counts"]["GetStatus"], 2);

  const std::vector<std::string> messages = MessagesOf(Trace(), "IntelHaswellImpl.cpp");
  EXPECT_THAT(messages, ::testing::Contains("GetStatus.Enabled == 0"));
  EXPECT_THAT(messages, ::testing::Contains("GetStatus.Enabled == 1"));
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "Orvasonic is not enabled on the system, enable it now"),
            1);
}

TEST_F(SessionTest, AnEnabledModuleGetsNoSetStatus) {
  StartSimulator();
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Sim().Module(5)["counts"]["SetStatus"], 0);
}

TEST_F(SessionTest, NoDeviceGivesNullAndOneErrorLine) {
  ::testing::internal::CaptureStderr();
  HalvoFxHandle handle = Open();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(err, "ERROR: Failed to find the device\n");
  const std::vector<TraceLine> lines = Trace();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().message, "HalvoFX_Initialize(...)=0x0");
  EXPECT_THAT(MessagesOf(lines, "IntelHaswellImpl.cpp"),
              ElementsAre("m_AdspDevice.Open()...", "AdspDevice::Open() - return error code: 2",
                          "CIntelHaswellManage::Uninitialize()"));
}

TEST_F(SessionTest, AFailingParameterCommandAnswersFalse) {
  StartSimulator({"--fail", "14=31"});
  HalvoFxHandle handle = Open();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Lib().SetParameter(handle, kMute, 1.0), 0);
  EXPECT_THAT(MessagesOf(Trace(), "IntelHaswellImpl.cpp").back(),
              "CIntelHaswellManage::SetParameter(...)=0");
  EXPECT_EQ(Lib().IsConnectionActive(handle), 1);
}

TEST_F(SessionTest, FailingQueriesDoNotStopTheSession) {
  StartSimulator({"--disabled", "--fail", "12=31"});
  HalvoFxHandle handle = Open();
  ASSERT_NE(handle, nullptr);
  // The status could not be read, so the module was not enabled.
  EXPECT_EQ(Sim().Module(5)["counts"]["SetStatus"], 0);
  EXPECT_THAT(MessagesOf(Trace(), "IntelHaswellImpl.cpp"),
              ::testing::Contains("AdspDevice::GetStatus() - return status code: 3"));
  EXPECT_EQ(Lib().SetParameter(handle, kMute, 1.0), 1);
}

// A driver that dies mid-session fails the next change; it never hangs the host or kills it
// (no SIGPIPE reaches the process).
TEST_F(SessionTest, ADriverKilledMidSessionFailsTheChange) {
  StartSimulator();
  HalvoFxHandle handle = Open();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(Lib().SetParameter(handle, kMute, 1.0), 1);
  Sim().Kill();
  auto change =
      std::async(std::launch::async, [&] { return Lib().SetParameter(handle, kMute, 0.0); });
  if (change.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "SetParameter hangs after the driver died";
    _exit(1);
  }
  EXPECT_EQ(change.get(), 0);
  EXPECT_EQ(Lib().SetParameter(handle, kMute, 0.0), 0);
}

// A change builds its 64017-byte request on the calling thread's stack; a host thread with the
// 256 KB that docs/hosting.md asks for is enough, also under the sanitizers.
TEST_F(SessionTest, AChangeFitsASmallThreadStack) {
  StartSimulator();
  struct Work {
    Library* library;
    int32_t result = -1;
  } work{&Lib()};
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  const auto body = [](void* argument) -> void* {
    auto* w = static_cast<Work*>(argument);
    HalvoFxHandle handle = w->library->Initialize(nullptr, 0, nullptr);
    if (handle != nullptr) {
      w->result = w->library->SetParameter(handle, kMute, 1.0);
      static_cast<void>(w->library->Uninitialize(handle));
    }
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, body, &work), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(work.result, 1);
}

// halvofx as a host: its changes reach the module; a change the module refuses stops it with a
// message and exit status 1; a mistake on its command line changes nothing, not even a query.
TEST_F(SessionTest, HalvofxSetsNamedParameters) {
  const std::vector<std::string> set = {HalvofxPath(), "--library", LibraryPath(),  "set",
                                        "rndr_mute",   "1",         "RNDR_BALANCE", "-20"};
  StartSimulator();
  ProgramResult run = RunProgram(set);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "RNDR_MUTE (2) = 1 (on)\nRNDR_BALANCE (3) = -20\n");
  const nlohmann::json blocks = Sim().Module(5)["blocks"];
  EXPECT_TRUE(blocks.contains("2"));
  EXPECT_TRUE(blocks.contains("3"));

  StartSimulator({"--fail", "14=31"});
  run = RunProgram(set);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("halvofx: setting RNDR_MUTE (2) to 1 failed"));
  EXPECT_THAT(run.err, HasSubstr("1 later change was not sent"));
  EXPECT_EQ(ParameterRequests().size(), 1u);

  StartSimulator();
  run = RunProgram(
      {HalvofxPath(), "--library", LibraryPath(), "set", "RNDR_MUTE", "1", "RNDR_BALANCE", "left"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.err, HasSubstr("\"left\""));
  EXPECT_TRUE(Sim().Log().empty());
}

// Handles share one engine state: a change through one is in the state the other cuts its blocks
// from.
TEST_F(SessionTest, TwoHandlesShareOneEngineState) {
  StartSimulator();
  HalvoFxHandle first = Open();
  HalvoFxHandle second = Open();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The first handle shapes band 1 (on, peaking, 250 Hz), the second sets its gain: the band's
  // block cut by the second carries the first handle's settings.
  const std::vector<std::pair<uint32_t, double>> viaFirst = {
      {44, 1.0}, {40, 1.0}, {41, 250.0}};  // RNDR_BAND1_ACTIVE, _TYPE, _FREQ
  constexpr uint32_t kBand1Gain = 42;      // RNDR_BAND1_GAIN
  for (const auto& [id, value] : viaFirst) ASSERT_EQ(Lib().SetParameter(first, id, value), 1);
  ASSERT_EQ(Lib().SetParameter(second, kBand1Gain, 6.0), 1);
  const std::vector<nlohmann::json> requests = ParameterRequests();
  ASSERT_EQ(requests.size(), 4u);
  const std::vector<uint8_t> data = FromHex(requests.back()["data"]);
  std::vector<std::pair<uint32_t, double>> all = viaFirst;
  all.emplace_back(kBand1Gain, 6.0);
  const std::vector<uint8_t> expected = EngineBlock(all, kBand1Gain);
  ASSERT_GE(data.size(), 17 + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.begin() + 17));
  // The first handle's settings made a difference.
  EXPECT_NE(expected, EngineBlock({{kBand1Gain, 6.0}}, kBand1Gain));
}

}  // namespace
}  // namespace halvo::e2e
