// The device channel (AdspDevice over SetupAPI, CreateFileW and overlapped DeviceIoControl) against
// the simulated DSP driver under Wine: the real system calls end to end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "device/AdspDevice.h"
#include "support/device_records.h"
#include "wine_device_support.h"

namespace halvo::wine_device {
namespace {

using halvo::testing::ParameterRecord;
using ::testing::ElementsAre;

// The module most tests address; 161 is the other one the driver is asked about.
constexpr uint32_t kModule = 5;
// The system error ERROR_DEVICE_REMOVED.
constexpr uint32_t kErrorDeviceRemoved = 1617;

// The record's bytes as they lie in memory, to compare with the data the journal kept.
std::vector<uint8_t> Bytes(const AdspParameterRequest& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  return {bytes, bytes + sizeof record};
}

// Holds a driver to configure and a channel to test against it. Nothing is opened up front,
// because each test first restarts the driver with its own options. gtest builds a new fixture for
// each test, so changes to header do not reach the next one.
class ChannelTest : public ::testing::Test {
 protected:
  void StartAndOpen(const std::vector<std::string>& words = {}) {
    // The restart must come before Open, since options such as --interfaces decide what Open
    // finds.
    driver.Restart(words);
    ASSERT_EQ(device.Open(), kAdspSuccess);
  }
  std::string OpenCapturingStderr(int32_t expected) {
    ::testing::internal::CaptureStderr();
    // Stderr is captured around Open alone, so the text compared by the caller holds nothing from
    // the driver's restart.
    EXPECT_EQ(device.Open(), expected);
    return ::testing::internal::GetCapturedStderr();
  }

  Driver driver;
  AdspDevice device;
  // Module, instance, command and total size. The channel's named calls fill in the last two, so
  // they start at 0.
  AdspRequestHeader header{kModule, 1, 0, 0};
};

TEST_F(ChannelTest, QueriesAnswerWithTheModuleReplies) {
  // Runs the same checks for requests completed at once and for requests left pending. Each turn
  // restarts the driver, so the counts of 1 and the journal below hold for both turns.
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "pending" : "at once");
    StartAndOpen(pending ? std::vector<std::string>{"--pending"} : std::vector<std::string>{});
    AdspApiVersion version{};
    AdspModuleInfo info{};
    AdspModuleStatus status{};
    EXPECT_EQ(device.GetAPIVersion(header, version), kAdspSuccess);
    EXPECT_EQ(version, (AdspApiVersion{1, 0, 2, 0, 0, 0}));
    // The total is the 16-byte header plus the payload: 16 + 6 = 22 here, and 16 + 132 = 148 for
    // the module info.
    EXPECT_EQ(header.totalSize, 22u);
    EXPECT_EQ(device.GetModuleInfo(header, info), kAdspSuccess);
    EXPECT_EQ(info[0], kModule);
    EXPECT_EQ(header.totalSize, 148u);
    EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
    EXPECT_EQ(status.Enabled, 1);
    EXPECT_EQ(device.LastError(), 0u);
    const adspsim::ModuleState module = driver.Module(kModule);
    EXPECT_EQ(module.counts.at("GetAPIVersion"), 1u);
    EXPECT_EQ(module.counts.at("GetModuleInfo"), 1u);
    EXPECT_EQ(module.counts.at("GetStatus"), 1u);
    std::vector<uint32_t> totals;
    for (const adspsim::JournalEntry& entry : driver.Requests())
      totals.push_back(entry.TotalSize());
    EXPECT_THAT(totals, ElementsAre(22u, 148u, 22u));
  }
}

TEST_F(ChannelTest, ADisabledModuleIsEnabledBySetStatus) {
  StartAndOpen({"--disabled"});
  AdspModuleStatus status{};
  ASSERT_EQ(device.GetStatus(header, status), kAdspSuccess) << device.LastError();
  EXPECT_EQ(status.Enabled, 0);
  // The first field takes four bytes and the other two one byte each, hence the six data bytes 0 0
  // 0 0 1 1 expected from the journal.
  AdspModuleStatus enable{0, 1, 1};
  EXPECT_EQ(device.SetStatus(header, enable), kAdspSuccess);
  ASSERT_EQ(device.GetStatus(header, status), kAdspSuccess);
  EXPECT_EQ(status.Enabled, 1);
  EXPECT_TRUE(driver.Module(kModule).enabled);
  EXPECT_FALSE(driver.Module(161).enabled) << "each module keeps its own state";
  // Filtering by command leaves out the two status reads around the change.
  const std::vector<adspsim::JournalEntry> setStatus = driver.RequestsOf(kAdspSetStatus);
  ASSERT_EQ(setStatus.size(), 1u);
  EXPECT_THAT(setStatus[0].data, ElementsAre(0, 0, 0, 0, 1, 1));
}

TEST_F(ChannelTest, ABlockReachesTheModuleWithTheExactRequestBytes) {
  StartAndOpen();
  // Block 2 with a single payload word, 1.
  auto record = ParameterRecord(2, {1});
  ASSERT_EQ(device.SetParameter(header, *record), kAdspSuccess);
  EXPECT_EQ(header.totalSize, 64017u + 16u);
  EXPECT_EQ(driver.Module(kModule).blocks.at(2), std::vector<int32_t>{1});
  const std::vector<adspsim::JournalEntry> requests = driver.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ioctlCode, kAdspIoctlCommand);
  // Four little-endian words: module 5, instance 1, command 14 and the total size, 64017 + 16 =
  // 64033 = 0xFA21, whose bytes are 21 FA 00 00.
  EXPECT_THAT(requests[0].header,
              ElementsAre(5, 0, 0, 0, 1, 0, 0, 0, 14, 0, 0, 0, 0x21, 0xFA, 0, 0));
  EXPECT_EQ(requests[0].data, Bytes(*record));
}

TEST_F(ChannelTest, ModuleOneSixtyOneKeepsItsOwnCoefficients) {
  StartAndOpen();
  header.moduleId = 161;
  // Twelve equal words under block 14. They must appear under module 161 and leave module 5
  // without blocks, which shows that the driver stores coefficients by module.
  auto record = ParameterRecord(14, std::vector<int32_t>(12, -7));
  ASSERT_EQ(device.SetParameter(header, *record), kAdspSuccess);
  EXPECT_EQ(driver.Module(161).blocks.at(14), std::vector<int32_t>(12, -7));
  EXPECT_TRUE(driver.Module(kModule).blocks.empty());
}

TEST_F(ChannelTest, CommandsOutsideTheRangeAreNeverSent) {
  StartAndOpen();
  uint8_t data[6] = {};
  // The values just below and just above the accepted commands.
  for (const int32_t command : {9, 18}) {
    header.command = command;
    // A mark that a sent request would replace with 16 + 6 = 22. Finding 77 afterwards shows that
    // the command was refused before the header was filled in.
    header.totalSize = 77;
    EXPECT_EQ(device.Exchange(kAdspIoctlQuery, header, data, 6), kAdspCommandOutOfRange);
    EXPECT_EQ(header.totalSize, 77u);
  }
  EXPECT_TRUE(driver.Requests().empty());
  header.command = 17;  // in range, unnamed: sent, and the module does not carry it out
  EXPECT_EQ(device.Exchange(kAdspIoctlQuery, header, data, 6), kAdspRequestFailed);
  // ERROR_NOT_SUPPORTED, which comes from the driver, so this request did reach it and is the only
  // one in the journal.
  EXPECT_EQ(device.LastError(), 50u);
  EXPECT_EQ(driver.Requests().size(), 1u);
}

TEST_F(ChannelTest, ViolationsFailWithTheSystemErrorAndTheModuleKeepsServing) {
  StartAndOpen();
  auto wrongSize = ParameterRecord(2, {1});
  // Contradicts the one-word payload, while the rest of the record stays valid.
  wrongSize->BlockSize = 16;
  auto unknownBlock = ParameterRecord(15, {1});
  AdspRequestHeader otherModule{6, 1, 0, 0};
  AdspRequestHeader otherInstance{kModule, 2, 0, 0};
  AdspModuleStatus status{};
  uint8_t data[6] = {};
  // Each row breaks one rule and names the system error expected: 87 is ERROR_INVALID_PARAMETER,
  // 50 ERROR_NOT_SUPPORTED and 1 ERROR_INVALID_FUNCTION. The calls are lambdas so that they run in
  // the loop, each followed by a valid request.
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
         // Exchange takes the command from the header, unlike the named calls, so the rows that
         // use it set the command themselves.
         header.command = kAdspGetParameter;
         return device.Exchange(kAdspIoctlQuery, header, data, 6);
       },
       50},
      {"status on the command code",
       [&] {
         // A valid command sent with the other I/O control code; the same command succeeds through
         // GetStatus.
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
    // Has to be read before the GetStatus below, which sets it back to 0.
    EXPECT_EQ(device.LastError(), row.error) << row.name;
    EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess) << row.name;
    EXPECT_EQ(device.LastError(), 0u) << row.name;
  }
  // One rejection for each row: the valid status requests in between are not counted.
  EXPECT_EQ(driver.State().rejected, std::size(rows));
}

// m_dwLastError holds the system error of a failed request, whether it failed at once or from
// the pending path, and the next successful request sets it back to 0.
TEST_F(ChannelTest, AFailingCommandLeavesItsSystemErrorInLastError) {
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "pending" : "at once");
    // Each --fail pair is command=error: command 14, SetParameter, fails with 31, and command 10,
    // GetAPIVersion, with 0x48f. GetStatus is not listed and succeeds.
    std::vector<std::string> words = {"--fail", "14=31", "--fail", "10=0x48f"};
    if (pending) words.emplace_back("--pending");
    StartAndOpen(words);
    auto record = ParameterRecord(2, {1});
    EXPECT_EQ(device.SetParameter(header, *record), kAdspRequestFailed);
    EXPECT_EQ(device.LastError(), 31u);
    AdspApiVersion version{};
    EXPECT_EQ(device.GetAPIVersion(header, version), kAdspRequestFailed);
    EXPECT_EQ(device.LastError(), 0x48Fu);
    AdspModuleStatus status{};
    EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
    EXPECT_EQ(device.LastError(), 0u);
    // A request made to fail must not store its block either.
    EXPECT_TRUE(driver.Module(kModule).blocks.empty());
  }
}

TEST_F(ChannelTest, OfTwoInterfacesTheFirstIsOpened) {
  StartAndOpen({"--interfaces", "2"});
  AdspModuleStatus status{};
  ASSERT_EQ(device.GetStatus(header, status), kAdspSuccess);
  const std::vector<adspsim::JournalEntry> requests = driver.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Indexes count from 0, so this is the first of the two interfaces.
  EXPECT_EQ(requests[0].interfaceIndex, 0u);
}

// Under Wine every listed interface reports its device path, so the walk's first interface is
// always the one opened; when it does not open, Open fails and the second is not tried.
TEST_F(ChannelTest, AFirstInterfaceThatDoesNotOpenFailsTheOpen) {
  driver.Restart({"--interfaces", "2", "--broken-first"});
  // 0x2 is ERROR_FILE_NOT_FOUND from CreateFile: the interface is listed, but its path does not
  // open.
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened), "ERROR: WinApiException CreateFile 0x2\n");
  EXPECT_FALSE(device.IsOpen());
  EXPECT_TRUE(driver.Requests().empty());
}

TEST_F(ChannelTest, NoInterfaceIsNoDevice) {
  driver.Restart({"--interfaces", "0"});
  // With nothing listed the search itself comes up empty, so the message differs from that of an
  // interface that fails to open.
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened), "ERROR: Failed to find the device\n");
}

TEST_F(ChannelTest, ReopeningGivesAWorkingNewHandle) {
  StartAndOpen();
  // Opens again with no close in between; the status request then has to work on the new handle.
  ASSERT_EQ(device.Open(), kAdspSuccess);
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
}

TEST_F(ChannelTest, TwoChannelsShareTheModuleState) {
  StartAndOpen({"--interfaces", "2"});
  AdspDevice second;
  ASSERT_EQ(second.Open(), kAdspSuccess);
  // Each thread needs a header of its own, because every request writes its command and total size
  // there.
  AdspRequestHeader secondHeader{kModule, 1, 0, 0};
  auto mute = ParameterRecord(2, {1});
  auto trim = ParameterRecord(32, {12345});
  // The lambda has device, header and mute to itself until get() returns; the loop below uses only
  // the second channel's objects.
  auto first = std::async(std::launch::async, [&] {
    int32_t worst = kAdspSuccess;
    for (int i = 0; i < 50; ++i) worst = std::max(worst, device.SetParameter(header, *mute));
    return worst;
  });
  int32_t worst = kAdspSuccess;
  for (int i = 0; i < 50; ++i) worst = std::max(worst, second.SetParameter(secondHeader, *trim));
  // get() waits for the other thread, so all 50 + 50 requests are finished before the module is
  // read and its count of 100 is checked.
  EXPECT_EQ(first.get(), kAdspSuccess);
  EXPECT_EQ(worst, kAdspSuccess);
  const adspsim::ModuleState module = driver.Module(kModule);
  EXPECT_EQ(module.counts.at("SetParameter"), 100u);
  EXPECT_EQ(module.blocks.at(2), std::vector<int32_t>{1});
  EXPECT_EQ(module.blocks.at(32), std::vector<int32_t>{12345});
}

// The device removed between requests: the open handle fails the next request with the unplugged
// device's error, a new Open finds nothing, and the device that comes back opens again.
TEST_F(ChannelTest, ADeviceRemovedBetweenRequestsFailsTheNextOne) {
  StartAndOpen();
  AdspModuleStatus status{};
  ASSERT_EQ(device.GetStatus(header, status), kAdspSuccess);
  // Removes the interface while the channel still holds its handle.
  driver.SetInterfaces(0);
  EXPECT_EQ(device.GetStatus(header, status), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), kErrorDeviceRemoved);
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened), "ERROR: Failed to find the device\n");
  driver.SetInterfaces(1);
  ASSERT_EQ(device.Open(), kAdspSuccess);
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
  EXPECT_EQ(device.LastError(), 0u);
}

TEST_F(ChannelTest, ADeviceRemovedMidRequestFailsTheRequestWithoutHanging) {
  // Keeps the request pending for a second, so that the removal after 200 ms falls in the middle
  // of it.
  StartAndOpen({"--pending", "--delay-ms", "1000"});
  auto record = ParameterRecord(2, {1});
  // Runs on another thread because SetParameter does not return until the request ends.
  auto request =
      std::async(std::launch::async, [&] { return device.SetParameter(header, *record); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  driver.SetInterfaces(0);
  // A bounded wait turns a request that is never completed into a failure with a message; calling
  // get() straight away would block.
  ASSERT_EQ(request.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the request never ended";
  EXPECT_EQ(request.get(), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), kErrorDeviceRemoved);
  // The block must not be stored when its request was cut short.
  EXPECT_TRUE(driver.Module(kModule).blocks.empty());
}

}  // namespace
}  // namespace halvo::wine_device
