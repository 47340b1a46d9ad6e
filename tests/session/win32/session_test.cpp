// The library as a host drives it, under Wine against the simulated DSP driver: the exports of
// OrvasonicIntelHaswell.dll over SetupAPI, CreateFileW and overlapped DeviceIoControl, the start-up
// sequence, module 161, every parameter change as request bytes, failures and a removed device.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/IntelHaswellImpl.h"
#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"
#include "os/shared_memory.h"
#include "params/ParamMap.h"
#include "support/win32/wine_device.h"

namespace halvo::wine_device {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;

constexpr uint32_t kMute = 2;          // RNDR_MUTE
constexpr uint32_t kBand1Freq = 41;    // RNDR_BAND1_FREQ
constexpr uint32_t kBand1Gain = 42;    // RNDR_BAND1_GAIN
constexpr uint32_t kBand1Active = 44;  // RNDR_BAND1_ACTIVE
constexpr char kSession[] = "IntelHaswellImpl.cpp";
constexpr char16_t kSectionName[] = u"Local\\HalvoIntelHaswell";

// The start-up sequence's trace lines up to the status, as Initialize writes them.
const std::vector<std::string> kStartUpLines = {
    "m_AdspDevice.Open()...",
    "ModuleID : 5",
    "m_AdspDevice.GetAPIVersion(...)...",
    "AdspDevice::GetAPIVersion() - return status code: 0",
    "m_AdspDevice.GetModuleInfo()...",
    "AdspDevice::GetModuleInfo() - return status code: 0",
    "m_AdspDevice.GetStatus()...",
    "AdspDevice::GetStatus() - return status code: 0",
};

std::vector<int32_t> Commands(const std::vector<adspsim::JournalEntry>& requests) {
  std::vector<int32_t> commands;
  for (const adspsim::JournalEntry& entry : requests) commands.push_back(entry.Command());
  return commands;
}

std::vector<std::string> Concat(std::vector<std::string> lines,
                                const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Lib().IsLoaded()) << ProgramFolder() << "OrvasonicIntelHaswell.dll";
    ASSERT_TRUE(monitor.IsListening()) << monitor.StartError();
    registry.SetDword(L"Debug", 7);
  }
  void TearDown() override {
    for (HalvoFxHandle handle : m_Handles) static_cast<void>(Lib().Uninitialize(handle));
    m_Handles.clear();
  }

  static Library& Lib() { return halvo::testing::LoadedControlLibrary(); }

  // A handle closed at the end of the test unless the test closes it.
  HalvoFxHandle Open() {
    HalvoFxHandle handle = Lib().Initialize(nullptr, 0, nullptr);
    if (handle != nullptr) m_Handles.push_back(handle);
    return handle;
  }
  bool Close(HalvoFxHandle handle) {
    std::erase(m_Handles, handle);
    return Lib().Uninitialize(handle) == 1;
  }
  HalvoFxHandle OpenCapturingStderr(std::string* err) {
    ::testing::internal::CaptureStderr();
    HalvoFxHandle handle = Open();
    *err = ::testing::internal::GetCapturedStderr();
    return handle;
  }

  std::vector<TraceLine> Trace() {
    std::vector<TraceLine> lines = ParseTraceLines(monitor.Lines());
    std::erase_if(lines, [](const TraceLine& line) { return !line.IsTrace(); });
    return lines;
  }
  std::vector<std::string> SessionLines() { return MessagesOf(Trace(), kSession); }

  ProductRegistry registry;
  DebugMonitor monitor;
  Driver driver;
  std::vector<HalvoFxHandle> m_Handles;
};

TEST_F(SessionTest, MuteTravelsInOneParameterRequestWithTheExactBytes) {
  driver.Restart();
  HalvoFxHandle handle = Open();
  ASSERT_NE(handle, nullptr);
  driver.NewRequests();  // the start-up queries
  ASSERT_EQ(Lib().SetParameter(handle, kMute, 1.0), 1);

  const std::vector<adspsim::JournalEntry> requests = driver.NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  const adspsim::JournalEntry& r = requests.front();
  EXPECT_EQ(r.ioctlCode, 0x22E5DEu);
  EXPECT_EQ(r.ModuleId(), 5u);
  EXPECT_EQ(r.Instance(), 1u);
  EXPECT_EQ(r.Command(), 14);
  EXPECT_EQ(r.TotalSize(), 64017u + 16u);
  EXPECT_EQ(r.status, 0u);
  ASSERT_EQ(r.data.size(), 64017u);
  // Bytes 4 to 16: block identifier 2, the byte 1, the zero word, block size 12.
  EXPECT_THAT(std::vector<uint8_t>(r.data.begin(), r.data.begin() + 17),
              ElementsAre(0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 12, 0, 0, 0));
  const std::vector<uint8_t> block = EngineBlock({{kMute, 1.0}}, kMute);
  ASSERT_EQ(block.size(), 12u);
  EXPECT_THAT(std::vector<uint8_t>(block.begin(), block.begin() + 8),
              ElementsAre(2, 0, 0, 0, 4, 0, 0, 0));
  EXPECT_EQ(r.data, ParameterRecord(block)) << "the block, then zeros to the end";

  const adspsim::ModuleState module = driver.Module(5);
  EXPECT_EQ(module.blocks.at(2), BlockWords(block));
  EXPECT_EQ(module.counts.at("SetParameter"), 1u);
}

// "OrvasonicOptions" picks module 161 only as a REG_DWORD with bit 0x2000 set.
TEST_F(SessionTest, OrvasonicOptionsChooseTheModule) {
  const struct {
    const char* what;
    uint32_t type;  // REG_NONE: no value
    std::vector<uint8_t> bytes;
    uint32_t module;
  } cases[] = {
      {"dword 0x2000", REG_DWORD, {0x00, 0x20, 0x00, 0x00}, 161},
      {"dword 0xffffffff", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, 161},
      {"dword 0x1fff", REG_DWORD, {0xFF, 0x1F, 0x00, 0x00}, 5},
      {"dword 0xffffdfff", REG_DWORD, {0xFF, 0xDF, 0xFF, 0xFF}, 5},
      {"no value", REG_NONE, {}, 5},
      {"4 bytes of binary", REG_BINARY, {0x00, 0x20, 0x00, 0x00}, 5},
      {"a qword", REG_QWORD, {0x00, 0x20, 0, 0, 0, 0, 0, 0}, 5},
      {"a string", REG_SZ, {'8', 0, '1', 0, '9', 0, '2', 0, 0, 0}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    registry.Clear();
    registry.SetDword(L"Debug", 7);
    if (c.type != REG_NONE) registry.SetValue(L"OrvasonicOptions", c.type, c.bytes);
    driver.Restart();
    monitor.Clear();
    HalvoFxHandle handle = Open();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Lib().SetParameter(handle, kMute, 0.0), 1);
    const std::vector<adspsim::JournalEntry> requests = driver.Requests();
    EXPECT_THAT(Commands(requests), ElementsAre(10, 11, 12, 14));
    for (const adspsim::JournalEntry& r : requests) {
      EXPECT_EQ(r.ModuleId(), c.module);
      EXPECT_EQ(r.Instance(), 1u);
    }
    EXPECT_THAT(SessionLines(), Contains("ModuleID : " + std::to_string(c.module)));
    EXPECT_EQ(driver.Module(c.module).blocks.count(kMute), 1u);
    EXPECT_TRUE(Close(handle));
  }
}

// The start-up sequence, with and without a disabled module: the three queries in their order,
// then one SetStatus 00 00 00 00 01 01 only for a disabled module.
TEST_F(SessionTest, TheStartUpSequenceEnablesADisabledModuleWithOneSetStatus) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "enabled");
    driver.Restart(disabled ? std::vector<std::string>{"--disabled"} : std::vector<std::string>{});
    EXPECT_EQ(driver.Module(5).enabled, !disabled);
    monitor.Clear();
    HalvoFxHandle first = Open();
    ASSERT_NE(first, nullptr);
    const std::vector<std::string> disabledLines = {
        "GetStatus.Enabled == 0", "Orvasonic is not enabled on the system, enable it now"};
    EXPECT_THAT(SessionLines(),
                ElementsAreArray(Concat(
                    kStartUpLines, disabled ? disabledLines
                                            : std::vector<std::string>{"GetStatus.Enabled == 1"})));
    const std::vector<adspsim::JournalEntry> requests = driver.NewRequests();
    EXPECT_THAT(Commands(requests),
                disabled ? ElementsAreArray({10, 11, 12, 13}) : ElementsAreArray({10, 11, 12}));
    const std::vector<uint32_t> sizes = {22, 148, 22, 22};
    for (std::size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].TotalSize(), sizes[i]);
      EXPECT_EQ(requests[i].ModuleId(), 5u);
      EXPECT_EQ(requests[i].Instance(), 1u);
      EXPECT_EQ(requests[i].ioctlCode, i < 3 ? 0x22E5DAu : 0x22E5DEu);
    }
    if (disabled && requests.size() == 4) {
      EXPECT_THAT(requests[3].data, ElementsAre(0, 0, 0, 0, 1, 1));
    }

    // A second handle finds the module enabled and sends no SetStatus.
    monitor.Clear();
    HalvoFxHandle second = Open();
    ASSERT_NE(second, nullptr);
    EXPECT_THAT(SessionLines(), Contains("GetStatus.Enabled == 1"));
    EXPECT_THAT(Commands(driver.NewRequests()), ElementsAre(10, 11, 12));
    const adspsim::ModuleState module = driver.Module(5);
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(module.counts.at("SetStatus"), disabled ? 1u : 0u);
    EXPECT_EQ(module.counts.at("GetStatus"), 2u);
    EXPECT_TRUE(Close(second));
    EXPECT_TRUE(Close(first));
  }
}

TEST_F(SessionTest, NoDeviceGivesNullAndOneErrorLine) {
  driver.Restart({"--interfaces", "0"});
  monitor.Clear();
  std::string err;
  EXPECT_EQ(OpenCapturingStderr(&err), nullptr);
  EXPECT_EQ(err, "ERROR: Failed to find the device\n");
  const std::vector<TraceLine> lines = Trace();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().message, "HalvoFX_Initialize(...)=0x0");
  // The object that did not open is destroyed before the host gets null.
  EXPECT_THAT(MessagesOf(lines, kSession),
              ElementsAre("m_AdspDevice.Open()...", "AdspDevice::Open() - return error code: 2",
                          "CIntelHaswellManage::Uninitialize()"));
}

// Under Wine every listed interface reports its path: the first is the one opened, and when it
// does not open the host gets null, without the second being tried.
TEST_F(SessionTest, OfTwoInterfacesTheFirstIsTaken) {
  driver.Restart({"--interfaces", "2"});
  HalvoFxHandle handle = Open();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(Lib().SetParameter(handle, kMute, 1.0), 1);
  for (const adspsim::JournalEntry& r : driver.Requests()) EXPECT_EQ(r.interfaceIndex, 0u);

  driver.Restart({"--interfaces", "2", "--broken-first"});
  std::string err;
  EXPECT_EQ(OpenCapturingStderr(&err), nullptr);
  EXPECT_EQ(err, "ERROR: WinApiException CreateFile 0x2\n");
  EXPECT_TRUE(driver.Requests().empty());
}

// The failing request's result (3) stays in the session; the channel's system error is checked by
// the channel test. At once and pending alike.
TEST_F(SessionTest, AFailingCommandAnswersFalse) {
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "pending" : "at once");
    std::vector<std::string> words = {"--fail", "14=31"};
    if (pending) words.emplace_back("--pending");
    driver.Restart(words);
    HalvoFxHandle handle = Open();
    ASSERT_NE(handle, nullptr);
    monitor.Clear();
    EXPECT_EQ(Lib().SetParameter(handle, kMute, 1.0), 0);
    EXPECT_THAT(SessionLines(), ElementsAre("CIntelHaswellManage::SetParameter(2, 1)",
                                            "CIntelHaswellManage::SetParameter(...)=0"));
    EXPECT_EQ(Lib().IsConnectionActive(handle), 1);
    EXPECT_TRUE(driver.Module(5).blocks.empty());

    CIntelHaswellManage session;
    ASSERT_TRUE(session.Initialize(0, 0, 0));
    EXPECT_FALSE(session.SetParameter(kMute, 0.0));
    EXPECT_EQ(session.LastStatus(), kAdspRequestFailed);
  }
}

TEST_F(SessionTest, FailingQueriesDoNotStopTheSession) {
  driver.Restart({"--disabled", "--fail", "12=31"});
  monitor.Clear();
  HalvoFxHandle handle = Open();
  ASSERT_NE(handle, nullptr);
  // The status could not be read, so the module was neither asked for Enabled nor enabled.
  const std::vector<std::string> lines = SessionLines();
  EXPECT_THAT(lines, Contains("AdspDevice::GetStatus() - return status code: 3"));
  EXPECT_THAT(lines, Not(Contains(::testing::StartsWith("GetStatus.Enabled"))));
  EXPECT_EQ(driver.Module(5).counts.at("SetStatus"), 0u);
  EXPECT_EQ(Lib().SetParameter(handle, kMute, 1.0), 1);
}

// The device removed between calls (its interface withdrawn, as at an unplug): the next change
// fails without hanging, a new handle cannot be had, and the device that comes back serves a new
// handle with the module state it kept.
TEST_F(SessionTest, ADeviceRemovedBetweenCallsFailsTheNextChange) {
  driver.Restart();
  HalvoFxHandle handle = Open();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(Lib().SetParameter(handle, kMute, 1.0), 1);
  driver.SetInterfaces(0);
  EXPECT_EQ(Lib().SetParameter(handle, kMute, 0.0), 0);
  std::string err;
  EXPECT_EQ(OpenCapturingStderr(&err), nullptr);
  EXPECT_EQ(err, "ERROR: Failed to find the device\n");

  driver.SetInterfaces(1);
  HalvoFxHandle again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(driver.Module(5).blocks.at(2), BlockWords(EngineBlock({{kMute, 1.0}}, kMute)))
      << "the module kept the last block that reached it";
  EXPECT_EQ(Lib().SetParameter(again, kMute, 0.0), 1);
  EXPECT_EQ(Lib().SetParameter(handle, kMute, 1.0), 0) << "the old handle stays unplugged";
}

// Handles share one engine state: a change through one is in the state the other cuts its blocks
// from.
TEST_F(SessionTest, TwoHandlesShareOneEngineState) {
  driver.Restart();
  HalvoFxHandle first = Open();
  HalvoFxHandle second = Open();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  driver.NewRequests();
  ASSERT_EQ(Lib().SetParameter(first, kBand1Active, 1.0), 1);
  ASSERT_EQ(Lib().SetParameter(first, kBand1Freq, 250.0), 1);
  ASSERT_EQ(Lib().SetParameter(second, kBand1Gain, 6.0), 1);
  const std::vector<adspsim::JournalEntry> requests = driver.NewRequests();
  ASSERT_EQ(requests.size(), 3u);
  const std::vector<uint8_t> expected =
      EngineBlock({{kBand1Active, 1.0}, {kBand1Freq, 250.0}, {kBand1Gain, 6.0}}, kBand1Gain);
  EXPECT_EQ(requests.back().data, ParameterRecord(expected));
  EXPECT_NE(expected, EngineBlock({{kBand1Active, 1.0}, {kBand1Gain, 6.0}}, kBand1Gain))
      << "the first handle's frequency made a difference";
}

// A value each parameter may meet in use, by the kind its identifier's name tells.
double ValueFor(const params::ParamEntry& entry, int round) {
  const std::string name = entry.narrowName;
  if (name.find("FREQ") != std::string::npos) return round == 0 ? 1000.0 : 120.0;
  if (name.find("GAIN") != std::string::npos || name.find("LEVEL") != std::string::npos ||
      name.find("TRIM") != std::string::npos)
    return round == 0 ? -6.0 : 3.5;
  return round == 0 ? 1.0 : 0.0;
}

// Every render-set parameter, changed through the exports: each change for which the engine makes
// a block reaches the module as exactly one request with the block cut from the shared state at
// that moment, and a change with no block sends nothing.
TEST_F(SessionTest, EveryParameterChangeReachesTheModuleAsItsExactRequest) {
  registry.Clear();  // tracing off: hundreds of changes
  driver.Restart();
  HalvoFxHandle handle = Open();
  ASSERT_NE(handle, nullptr);
  os::SharedMemory section;
  bool existed = false;
  ASSERT_TRUE(section.Open(kSectionName, orvasonic::kEngineStateBytes, &existed));
  ASSERT_TRUE(existed);
  const auto* engine = static_cast<const orvasonic::EngineSection*>(section.View());
  driver.NewRequests();

  CParamMap renderSet(params::kRenderSet);
  ASSERT_TRUE(renderSet.Build());
  int delivered = 0;
  for (int round = 0; round < 2; ++round) {
    for (const params::ParamEntry* e = renderSet.First(); e != nullptr; e = renderSet.Next()) {
      SCOPED_TRACE(e->narrowName);
      const int32_t result = Lib().SetParameter(handle, e->id, ValueFor(*e, round));
      std::vector<uint8_t> block(4096);
      uint32_t blockId = 0;
      int32_t size = static_cast<int32_t>(block.size());
      const bool makesBlock = Orvasonic3Control_CreateBinaryCoefficientsArray(
                                  &engine->coefs, e->id, &blockId, block.data(), &size) == 0;
      block.resize(makesBlock ? static_cast<std::size_t>(size) : 0);
      const std::vector<adspsim::JournalEntry> requests = driver.NewRequests();
      EXPECT_EQ(result, makesBlock ? 1 : 0);
      if (!makesBlock) {
        EXPECT_TRUE(requests.empty());
        continue;
      }
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].status, 0u);
      EXPECT_EQ(requests[0].TotalSize(), 64017u + 16u);
      EXPECT_EQ(requests[0].data, ParameterRecord(block));
      ++delivered;
    }
  }
  EXPECT_GT(delivered, 100);
  EXPECT_EQ(driver.State().rejected, 0u);
}

}  // namespace
}  // namespace halvo::wine_device
