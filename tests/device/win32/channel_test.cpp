// The device channel (AdspDevice over SetupAPI, CreateFileW and overlapped DeviceIoControl) against
// the simulated DSP driver under Wine: what only the driver shows (requests completed later from
// its worker thread, its journal of the exact request bytes, the device removed). What both hosts
// of the simulated DSP do is tested once, in ../channel_test.cpp.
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
#include "support/win32/wine_device.h"

namespace halvo::wine_device {
namespace {

using halvo::testing::ParameterRecord;
using ::testing::ElementsAre;

constexpr uint32_t kModule = 5;
constexpr uint32_t kErrorDeviceRemoved = 1617;

std::vector<uint8_t> Bytes(const AdspParameterRequest& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  return {bytes, bytes + sizeof record};
}

class DriverChannelTest : public ::testing::Test {
 protected:
  void StartAndOpen(const std::vector<std::string>& words = {}) {
    driver.Restart(words);
    ASSERT_EQ(device.Open(), kAdspSuccess);
  }
  std::string OpenCapturingStderr(int32_t expected) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(device.Open(), expected);
    return ::testing::internal::GetCapturedStderr();
  }

  Driver driver;
  AdspDevice device;
  AdspRequestHeader header{kModule, 1, 0, 0};
};

// The driver completes from its worker thread: the channel waits for the overlapped request.
TEST_F(DriverChannelTest, QueriesCompletedLaterAnswerWithTheModuleReplies) {
  StartAndOpen({"--pending"});
  AdspApiVersion version{};
  AdspModuleInfo info{};
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetAPIVersion(header, version), kAdspSuccess);
  EXPECT_EQ(version, (AdspApiVersion{1, 0, 2, 0, 0, 0}));
  EXPECT_EQ(device.GetModuleInfo(header, info), kAdspSuccess);
  EXPECT_EQ(info[0], kModule);
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
  EXPECT_EQ(status.Enabled, 1);
  EXPECT_EQ(device.LastError(), 0u);
}

TEST_F(DriverChannelTest, TheJournalHoldsEveryQueryWithItsTotalSize) {
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "pending" : "at once");
    StartAndOpen(pending ? std::vector<std::string>{"--pending"} : std::vector<std::string>{});
    AdspApiVersion version{};
    AdspModuleInfo info{};
    AdspModuleStatus status{};
    EXPECT_EQ(device.GetAPIVersion(header, version), kAdspSuccess);
    EXPECT_EQ(device.GetModuleInfo(header, info), kAdspSuccess);
    EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
    std::vector<uint32_t> totals;
    for (const adspsim::JournalEntry& entry : driver.Requests())
      totals.push_back(entry.TotalSize());
    EXPECT_THAT(totals, ElementsAre(22u, 148u, 22u));
  }
}

TEST_F(DriverChannelTest, SetStatusSendsItsStatusBytes) {
  StartAndOpen({"--disabled"});
  AdspModuleStatus enable{0, 1, 1};
  EXPECT_EQ(device.SetStatus(header, enable), kAdspSuccess);
  EXPECT_TRUE(driver.Module(kModule).enabled);
  const std::vector<adspsim::JournalEntry> setStatus = driver.RequestsOf(kAdspSetStatus);
  ASSERT_EQ(setStatus.size(), 1u);
  EXPECT_THAT(setStatus[0].data, ElementsAre(0, 0, 0, 0, 1, 1));
}

TEST_F(DriverChannelTest, TheJournalHoldsTheExactRequestBytes) {
  StartAndOpen();
  auto record = ParameterRecord(2, {1});
  ASSERT_EQ(device.SetParameter(header, *record), kAdspSuccess);
  const std::vector<adspsim::JournalEntry> requests = driver.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ioctlCode, kAdspIoctlCommand);
  EXPECT_THAT(requests[0].header,
              ElementsAre(5, 0, 0, 0, 1, 0, 0, 0, 14, 0, 0, 0, 0x21, 0xFA, 0, 0));
  EXPECT_EQ(requests[0].data, Bytes(*record));
}

TEST_F(DriverChannelTest, CommandsOutsideTheRangeAreNeverSent) {
  StartAndOpen();
  uint8_t data[6] = {};
  for (const int32_t command : {9, 18}) {
    header.command = command;
    header.totalSize = 77;
    EXPECT_EQ(device.Exchange(kAdspIoctlQuery, header, data, 6), kAdspCommandOutOfRange);
    EXPECT_EQ(header.totalSize, 77u);
  }
  EXPECT_TRUE(driver.Requests().empty());
  header.command = 17;  // in range, unnamed: sent, and the module does not carry it out
  EXPECT_EQ(device.Exchange(kAdspIoctlQuery, header, data, 6), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), 50u);
  EXPECT_EQ(driver.Requests().size(), 1u);
}

// LastError holds the system error of a request that failed from the pending path too.
TEST_F(DriverChannelTest, AFailingCommandCompletedLaterLeavesItsSystemErrorInLastError) {
  StartAndOpen({"--fail", "14=31", "--fail", "10=0x48f", "--pending"});
  auto record = ParameterRecord(2, {1});
  EXPECT_EQ(device.SetParameter(header, *record), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), 31u);
  AdspApiVersion version{};
  EXPECT_EQ(device.GetAPIVersion(header, version), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), 0x48Fu);
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
  EXPECT_EQ(device.LastError(), 0u);
  EXPECT_TRUE(driver.Module(kModule).blocks.empty());
}

TEST_F(DriverChannelTest, OfTwoInterfacesTheFirstIsOpened) {
  StartAndOpen({"--interfaces", "2"});
  AdspModuleStatus status{};
  ASSERT_EQ(device.GetStatus(header, status), kAdspSuccess);
  const std::vector<adspsim::JournalEntry> requests = driver.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].interfaceIndex, 0u);
}

// Under Wine every listed interface reports its device path, so the walk's first interface is
// always the one opened; when it does not open, Open fails and the second is not tried.
TEST_F(DriverChannelTest, AFirstInterfaceThatDoesNotOpenFailsTheOpen) {
  driver.Restart({"--interfaces", "2", "--broken-first"});
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened), "ERROR: WinApiException CreateFile 0x2\n");
  EXPECT_FALSE(device.IsOpen());
  EXPECT_TRUE(driver.Requests().empty());
}

TEST_F(DriverChannelTest, NoInterfaceIsNoDevice) {
  driver.Restart({"--interfaces", "0"});
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened), "ERROR: Failed to find the device\n");
}

// The device removed between requests: the open handle fails the next request with the unplugged
// device's error, a new Open finds nothing, and the device that comes back opens again.
TEST_F(DriverChannelTest, ADeviceRemovedBetweenRequestsFailsTheNextOne) {
  StartAndOpen();
  AdspModuleStatus status{};
  ASSERT_EQ(device.GetStatus(header, status), kAdspSuccess);
  driver.SetInterfaces(0);
  EXPECT_EQ(device.GetStatus(header, status), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), kErrorDeviceRemoved);
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened), "ERROR: Failed to find the device\n");
  driver.SetInterfaces(1);
  ASSERT_EQ(device.Open(), kAdspSuccess);
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
  EXPECT_EQ(device.LastError(), 0u);
}

TEST_F(DriverChannelTest, ADeviceRemovedMidRequestFailsTheRequestWithoutHanging) {
  StartAndOpen({"--pending", "--delay-ms", "1000"});
  auto record = ParameterRecord(2, {1});
  auto request =
      std::async(std::launch::async, [&] { return device.SetParameter(header, *record); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  driver.SetInterfaces(0);
  ASSERT_EQ(request.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the request never ended";
  EXPECT_EQ(request.get(), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), kErrorDeviceRemoved);
  EXPECT_TRUE(driver.Module(kModule).blocks.empty());
}

}  // namespace
}  // namespace halvo::wine_device
