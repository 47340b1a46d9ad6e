// The device channel (AdspDevice) against the simulated DSP, through the real system calls of
// either host: the framing, the firmware model and the channel's handling of replies and failures
// end to end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "device/AdspDevice.h"
#include "os/device_interface.h"
#include "support/device_records.h"
#include "support/simulated_dsp.h"

namespace {

namespace os = halvo::os;
using halvo::testing::ParameterRecord;

// The simulated DSP serves this module and module 161; the tests use the second to show that state
// is kept per module.
constexpr uint32_t kModule = 5;

// dsp is declared before device, so the channel is destroyed first, while the simulator it talks
// to still exists.
class ChannelTest : public ::testing::Test {
 protected:
  // The simulator has to be started before the channel opens. The options shape its behaviour,
  // such as "--disabled" or "--fail". It returns void because ASSERT_EQ requires that.
  void StartAndOpen(const std::vector<std::string>& options = {}) {
    dsp.Start(options);
    ASSERT_EQ(device.Open(), kAdspSuccess);
  }

  halvo::testing::SimulatedDsp dsp;
  AdspDevice device;
  // Module 5, instance 1. The header is passed to each request by reference and its totalSize is
  // updated, so one header must not be used by two threads at once.
  AdspRequestHeader header{kModule, 1, 0, 0};
};

TEST_F(ChannelTest, QueriesAnswerWithTheModuleReplies) {
  StartAndOpen();
  AdspApiVersion version{};
  AdspModuleInfo info{};
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetAPIVersion(header, version), kAdspSuccess);
  EXPECT_EQ(version, (AdspApiVersion{1, 0, 2, 0, 0, 0}));
  // 16 bytes of header and the 6 bytes of the version. The module info below comes to 16 + 132 =
  // 148 in the same way.
  EXPECT_EQ(header.totalSize, 22u);
  EXPECT_EQ(device.GetModuleInfo(header, info), kAdspSuccess);
  EXPECT_EQ(info[0], kModule);
  EXPECT_EQ(header.totalSize, 148u);
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
  EXPECT_EQ(status.Enabled, 1);
  EXPECT_EQ(device.LastError(), 0u);
  // The simulator counts requests by command name; a count of one shows that each call above made
  // a single request.
  const adspsim::ModuleState module = dsp.Module(kModule);
  EXPECT_EQ(module.counts.at("GetAPIVersion"), 1u);
  EXPECT_EQ(module.counts.at("GetModuleInfo"), 1u);
  EXPECT_EQ(module.counts.at("GetStatus"), 1u);
}

TEST_F(ChannelTest, ADisabledModuleIsEnabledBySetStatus) {
  StartAndOpen({"--disabled"});
  AdspModuleStatus status{};
  ASSERT_EQ(device.GetStatus(header, status), kAdspSuccess) << device.LastError();
  EXPECT_EQ(status.Enabled, 0);
  // Compares the simulator's own state with the reply, so a wrong reply and a wrong state can be
  // told apart.
  EXPECT_FALSE(dsp.Module(kModule).enabled);
  AdspModuleStatus enable{0, 1, 1};
  EXPECT_EQ(device.SetStatus(header, enable), kAdspSuccess);
  // Reads the status back through the channel, since the success of SetStatus alone does not show
  // that the module changed.
  ASSERT_EQ(device.GetStatus(header, status), kAdspSuccess);
  EXPECT_EQ(status.Enabled, 1);
  const adspsim::ModuleState module = dsp.Module(kModule);
  EXPECT_TRUE(module.enabled);
  EXPECT_EQ(module.counts.at("SetStatus"), 1u);
  EXPECT_FALSE(dsp.Module(161).enabled) << "each module keeps its own state";
}

TEST_F(ChannelTest, ABlockReachesTheModule) {
  StartAndOpen();
  auto record = ParameterRecord(2, {1});
  ASSERT_EQ(device.SetParameter(header, *record), kAdspSuccess);
  // The payload of the record is 64017 bytes even though only one value is set; the other 16 are
  // the header.
  EXPECT_EQ(header.totalSize, 64017u + 16u);
  EXPECT_EQ(dsp.Module(kModule).blocks.at(2), std::vector<int32_t>{1});
}

TEST_F(ChannelTest, ModuleOneSixtyOneKeepsItsOwnCoefficients) {
  StartAndOpen();
  header.moduleId = 161;
  // Twelve negative values show that the sign survives the way to the module.
  auto record = ParameterRecord(14, std::vector<int32_t>(12, -7));
  ASSERT_EQ(device.SetParameter(header, *record), kAdspSuccess);
  EXPECT_EQ(dsp.Module(161).blocks.at(14), std::vector<int32_t>(12, -7));
  EXPECT_TRUE(dsp.Module(kModule).blocks.empty());
}

// Each row makes one request that the DSP must refuse, and names the system error expected for it.
// A good request follows each refusal to show that the module still answers.
TEST_F(ChannelTest, ViolationsFailWithTheSystemErrorAndTheModuleKeepsServing) {
  StartAndOpen();
  auto wrongSize = ParameterRecord(2, {1});
  // The record is built correctly for block 2 and only then given a size that disagrees with its
  // payload.
  wrongSize->BlockSize = 16;
  auto unknownBlock = ParameterRecord(15, {1});
  uint8_t data[6] = {};
  AdspRequestHeader otherModule{6, 1, 0, 0};
  AdspRequestHeader otherInstance{kModule, 2, 0, 0};
  AdspModuleStatus status{};
  // The lambdas capture by reference and run in the loop below, so a row changes the shared header
  // only when its turn comes.
  const struct {
    const char* name;
    std::function<int32_t()> call;
    uint32_t error;
  } rows[] = {
      {"block size against payload", [&] { return device.SetParameter(header, *wrongSize); }, 87},
      {"block without a layout", [&] { return device.SetParameter(header, *unknownBlock); }, 87},
      {"module 6", [&] { return device.GetStatus(otherModule, status); }, 87},
      {"instance 2", [&] { return device.GetStatus(otherInstance, status); }, 87},
      {"GetParameter",
       [&] {
         // Exchange is called directly with the command placed in the header by hand, which allows
         // combinations the named methods do not offer.
         header.command = kAdspGetParameter;
         return device.Exchange(kAdspIoctlQuery, header, data, 6);
       },
       50},
      {"command 17",
       [&] {
         header.command = 17;
         return device.Exchange(kAdspIoctlCommand, header, data, 6);
       },
       50},
      {"status on the command code",
       [&] {
         // The command itself is served, but on the query code. On the command code it gives 87,
         // where a command that is not served gives 50.
         header.command = kAdspGetStatus;
         return device.Exchange(kAdspIoctlCommand, header, data, 6);
       },
       87},
      {"unknown I/O control code",
       [&] {
         header.command = kAdspGetStatus;
         return device.Exchange(0x22E5D6, header, data, 6);
       },
       1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.call(), kAdspRequestFailed) << row.name;
    EXPECT_EQ(device.LastError(), row.error) << row.name;
    // The header may still hold the raw command of the row, so this also shows that GetStatus sets
    // its own.
    EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess) << row.name;
    EXPECT_EQ(device.LastError(), 0u) << row.name;
  }
  // Eight rows and eight rejections: each violation reached the simulator and was refused there,
  // and none of the good requests was counted.
  EXPECT_EQ(dsp.State().rejected, std::size(rows));
}

// LastError holds the system error of a failed request, and the next successful request sets it
// back to 0.
TEST_F(ChannelTest, AFailingCommandCompletesWithItsSystemError) {
  // Each "--fail" pairs a command number with the error it completes with, in decimal or
  // hexadecimal: 14 is SetParameter and 10 is GetAPIVersion here.
  StartAndOpen({"--fail", "14=31", "--fail", "10=0x48f"});
  auto record = ParameterRecord(2, {1});
  EXPECT_EQ(device.SetParameter(header, *record), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), 31u);
  AdspApiVersion version{};
  EXPECT_EQ(device.GetAPIVersion(header, version), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), 0x48Fu);
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
  EXPECT_EQ(device.LastError(), 0u);
  // The refused SetParameter must not have stored its block.
  EXPECT_TRUE(dsp.Module(kModule).blocks.empty());
}

// Open is called again without closing first; the channel must end up with a valid handle that
// serves requests.
TEST_F(ChannelTest, ReopeningGivesAWorkingNewHandle) {
  StartAndOpen();
  ASSERT_EQ(device.Open(), kAdspSuccess);
  EXPECT_NE(device.DeviceHandle(), os::kInvalidHandle);
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
}

// Two channels write different blocks of one module at the same time, with the simulator offering
// first one and then two interfaces. No request may be lost and neither block may disturb the
// other.
TEST_F(ChannelTest, TwoChannelsShareTheModuleState) {
  for (const char* interfaces : {"1", "2"}) {
    SCOPED_TRACE(std::string(interfaces) + " interfaces");
    StartAndOpen({"--interfaces", interfaces});
    AdspDevice second;
    ASSERT_EQ(second.Open(), kAdspSuccess);
    // The second channel needs its own header, because both threads have theirs updated during the
    // loops.
    AdspRequestHeader secondHeader{kModule, 1, 0, 0};
    auto mute = ParameterRecord(2, {1});
    auto trim = ParameterRecord(32, {12345});
    // std::launch::async forces a second thread; the default policy could put the work off until
    // get(). Success is 0 and a failed request is 3, so the maximum keeps a failure that later
    // successes follow.
    auto first = std::async(std::launch::async, [&] {
      int32_t worst = kAdspSuccess;
      for (int i = 0; i < 50; ++i) worst = std::max(worst, device.SetParameter(header, *mute));
      return worst;
    });
    int32_t worst = kAdspSuccess;
    for (int i = 0; i < 50; ++i) worst = std::max(worst, second.SetParameter(secondHeader, *trim));
    // get() waits for the other thread, so the module state below is read after all requests are
    // done.
    EXPECT_EQ(first.get(), kAdspSuccess);
    EXPECT_EQ(worst, kAdspSuccess);
    const adspsim::ModuleState module = dsp.Module(kModule);
    // 50 from each channel. The same total is expected in both passes, so each Start has to begin
    // with fresh counts.
    EXPECT_EQ(module.counts.at("SetParameter"), 100u);
    EXPECT_EQ(module.blocks.at(2), std::vector<int32_t>{1});
    EXPECT_EQ(module.blocks.at(32), std::vector<int32_t>{12345});
  }
}

// A fault injected into the real system calls: the third I/O control fails with error 31.
TEST_F(ChannelTest, TheThirdIoControlFailsWhenATestSaysSo) {
  struct ThirdFails : os::ForwardingDeviceApi {
    int calls = 0;
    uint32_t IoControl(os::NativeHandle handle, uint32_t code, const void* input, uint32_t inBytes,
                       void* output, uint32_t outBytes, os::OverlappedRecord* overlapped) override {
      // Returns without forwarding, so the simulated DSP never sees the third request.
      if (++calls == 3) return os::kErrorGenFailure;
      return Target().IoControl(handle, code, input, inBytes, output, outBytes, overlapped);
    }
  } faults;
  // Must be in place before the channel opens. faults is declared before it and channel after it,
  // so the channel is gone before the scope ends, and the scope before the object it refers to.
  os::ScopedDeviceApi scope(faults);
  dsp.Start();
  AdspDevice channel;
  ASSERT_EQ(channel.Open(), kAdspSuccess);
  AdspModuleStatus status{};
  std::vector<int32_t> results;
  for (int i = 0; i < 4; ++i) results.push_back(channel.GetStatus(header, status));
  // The third status request is the one that fails, so opening the channel used no I/O control of
  // its own. The fourth succeeds on the same handle.
  EXPECT_THAT(results, ::testing::ElementsAre(0, 0, 3, 0));
  // Four calls were made, but the injected failure kept one from the module.
  EXPECT_EQ(dsp.Module(kModule).counts.at("GetStatus"), 3u);
}

}  // namespace
