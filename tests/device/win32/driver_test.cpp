// The simulated DSP driver on its own, through bare system calls: what it publishes, how its
// requests complete, its checks and its control device.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "adspsim/driver/adspsim_driver_protocol.h"
#include "support/win32/raw_device.h"
#include "support/win32/wine_device.h"

namespace halvo::wine_device {
namespace {

using ::testing::ElementsAre;

// The module these tests name in hand-built headers and look up in the driver's state. The module
// info reply is expected to begin with the same number, as the bytes 5, 0, 0, 0.
constexpr uint32_t kModule = 5;

// Lays out a 12-byte block, the words 2 and 4 and then `word`, and has ParameterRecord wrap it
// into the full record a set-parameter command carries. The 2 is the key the tests later find in
// the module's blocks: MuteRecord(-5), once accepted, leaves blocks.at(2) holding the single value
// -5.
std::vector<uint8_t> MuteRecord(int32_t word) {
  std::vector<uint8_t> block(12);
  const uint32_t head[2] = {2, 4};
  std::memcpy(block.data(), head, sizeof head);
  std::memcpy(block.data() + 8, &word, sizeof word);
  return ParameterRecord(block);
}

class DriverTest : public ::testing::Test {
 protected:
  // The caller must have restarted the driver with at least one interface. The checks are EXPECT,
  // not ASSERT, because a function that returns a value cannot use ASSERT; after a failed check it
  // goes on and still returns an object, so callers can use the pointer without a null check.
  std::unique_ptr<RawDevice> OpenFirst() {
    const std::vector<std::wstring> paths = InterfacePaths();
    EXPECT_FALSE(paths.empty()) << "no interface is listed";
    // The empty path stands in when nothing is listed, since front() on an empty vector is
    // undefined; the open check below then reports the failure.
    auto device = std::make_unique<RawDevice>(paths.empty() ? L"" : paths.front());
    EXPECT_TRUE(device->IsOpen()) << "system error " << device->OpenError();
    return device;
  }

  // GoogleTest builds a new fixture for each test, and each test restarts the driver with its own
  // options before using it, so none relies on what an earlier one left behind.
  Driver driver;
};

TEST_F(DriverTest, ItPublishesAsManyInterfacesAsItIsTold) {
  // The counts go up and then back down, so an interface published for 2 must be gone again for
  // the last 1.
  for (const uint32_t count : {0u, 1u, 2u, 1u}) {
    driver.Restart({"--interfaces", std::to_string(count)});
    const std::vector<std::wstring> paths = InterfacePaths();
    EXPECT_EQ(paths.size(), count);
    adspsim_driver_info info{};
    ASSERT_EQ(driver.Control().Info(&info), 0u);
    // Both interfaces stay attached and started whatever the count, even at 0; only the number
    // published follows the option.
    EXPECT_EQ(info.interfaces_attached, 2u);
    EXPECT_EQ(info.interfaces_started, 2u);
    EXPECT_EQ(info.interfaces_published, count);
    for (const std::wstring& path : paths) EXPECT_TRUE(RawDevice(path).IsOpen());
  }
}

TEST_F(DriverTest, TheQueriesFillTheirRepliesAndReturnTheirLength) {
  driver.Restart();
  auto device = OpenFirst();
  // The buffers start as 0xEE because the expected replies contain zeros: a byte the driver failed
  // to write would pass unnoticed in a zeroed buffer.
  std::vector<uint8_t> version(6, 0xEE);
  std::vector<uint8_t> info(132, 0xEE);
  std::vector<uint8_t> status(6, 0xEE);
  const Outcome a = device->Query(ADSPSIM_COMMAND_GET_API_VERSION, &version);
  const Outcome b = device->Query(ADSPSIM_COMMAND_GET_MODULE_INFO, &info);
  const Outcome c = device->Query(ADSPSIM_COMMAND_GET_STATUS, &status);
  EXPECT_EQ(a.error, 0u);
  EXPECT_EQ(a.bytes, 6u);
  EXPECT_THAT(version, ElementsAre(1, 0, 2, 0, 0, 0));
  EXPECT_EQ(b.bytes, 132u);
  EXPECT_THAT(std::vector<uint8_t>(info.begin(), info.begin() + 8),
              ElementsAre(5, 0, 0, 0, 1, 0, 0, 0));
  // The text starts at byte 16 and is read up to its terminating zero. The check on the last byte,
  // which was 0xEE before the call, shows that the reply is filled to its end.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info[16])), "adspsim effect module");
  EXPECT_EQ(info.back(), 0);
  EXPECT_EQ(c.bytes, 6u);
  EXPECT_THAT(status, ElementsAre(0, 0, 0, 0, 1, 1));

  const std::vector<adspsim::JournalEntry> requests = driver.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The total counts the 16-byte header too: 132 + 16 = 148. The journal's data equals the filled
  // buffer, so for a query it holds the reply and not the 0xEE bytes passed in.
  EXPECT_EQ(requests[1].TotalSize(), 148u);
  EXPECT_TRUE(requests[1].answered);
  EXPECT_EQ(requests[1].data, info);
}

// The largest data buffer, the 64017-byte record, reaches the driver whole through the MDL.
TEST_F(DriverTest, ACommandsDataReachesTheModuleWhole) {
  driver.Restart();
  auto device = OpenFirst();
  std::vector<uint8_t> record = MuteRecord(-5);
  const Outcome outcome = device->Command(ADSPSIM_COMMAND_SET_PARAMETER, &record);
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_EQ(outcome.bytes, 0u) << "a command returns no bytes";
  EXPECT_EQ(driver.Module(kModule).blocks.at(2), std::vector<int32_t>{-5});
  const std::vector<adspsim::JournalEntry> requests = driver.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].sent);
  EXPECT_EQ(requests[0].data, record);
  EXPECT_EQ(requests[0].TotalSize(), 64017u + 16u);
  EXPECT_EQ(requests[0].interfaceIndex, 0u);
}

// At once a failure is the call's own result and the event stays clear; pending, the call
// answers ERROR_IO_PENDING and the completion sets the event. Any Win32 error travels.
TEST_F(DriverTest, RequestsCompleteAtOnceOrFromTheWorkerWithTheirSystemError) {
  for (const bool pending : {false, true}) {
    for (const uint32_t error : {0u, 31u, 5u, 87u, 1117u, 0xFFFFu}) {
      SCOPED_TRACE(std::string(pending ? "pending" : "at once") + ", error " +
                   std::to_string(error));
      std::vector<std::string> words;
      if (pending) words.emplace_back("--pending");
      // The option reads command=error, and error 0 adds no option at all. For error 31 in the
      // pending round the words are --pending, --fail, 14=31.
      if (error != 0) words.insert(words.end(), {"--fail", "14=" + std::to_string(error)});
      driver.Restart(words);
      auto device = OpenFirst();
      std::vector<uint8_t> record = MuteRecord(1);
      const Outcome outcome = device->Command(ADSPSIM_COMMAND_SET_PARAMETER, &record);
      EXPECT_EQ(outcome.error, error);
      // When pending, even a request that will succeed first answers ERROR_IO_PENDING, and the
      // final result is in outcome.error. Whether the event was already set is not checked here,
      // because without a delay the worker may finish before anyone looks.
      if (pending) {
        EXPECT_FALSE(outcome.completedAtOnce);
        EXPECT_EQ(outcome.immediateError, static_cast<uint32_t>(ERROR_IO_PENDING));
      } else {
        EXPECT_EQ(outcome.completedAtOnce, error == 0);
        EXPECT_EQ(outcome.signalledAtOnce, error == 0) << "a failure at once sets no event";
      }
      // A failed command must leave no block behind. This also relies on Restart emptying the
      // module: the first round, with error 0, stores block 2, and the next, with error 31,
      // expects none.
      EXPECT_EQ(driver.Module(kModule).blocks.count(2), error == 0 ? 1u : 0u);
    }
  }
}

TEST_F(DriverTest, ADelayedRequestIsStillUnderWayWhenTheCallReturns) {
  // The 300 ms delay keeps the worker from finishing first, which is what makes the check for a
  // clear event below dependable.
  driver.Restart({"--pending", "--delay-ms", "300"});
  auto device = OpenFirst();
  std::vector<uint8_t> status(6);
  const Outcome outcome = device->Query(ADSPSIM_COMMAND_GET_STATUS, &status);
  EXPECT_EQ(outcome.immediateError, static_cast<uint32_t>(ERROR_IO_PENDING));
  EXPECT_FALSE(outcome.signalledAtOnce);
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_THAT(status, ElementsAre(0, 0, 0, 0, 1, 1));
}

// The model's checks over the real path: each violation fails with its error, changes nothing
// but the count of rejected requests, and the next request is served.
TEST_F(DriverTest, ViolationsFailWithTheirErrorAndTheDriverKeepsServing) {
  driver.Restart();
  auto device = OpenFirst();
  std::vector<uint8_t> six(6);
  std::vector<uint8_t> noData;
  // The header words are module, instance, command and total size, where a correct total is 16 + 6
  // = 22. The arrays are sent as they stand through Call, each with one thing wrong, except the
  // last: it is valid in itself and fails only because of the control code it is sent with.
  const uint32_t shortHeader[3] = {kModule, 1, ADSPSIM_COMMAND_GET_STATUS};
  const uint32_t instance2[4] = {kModule, 2, ADSPSIM_COMMAND_GET_STATUS, 22};
  const uint32_t wrongTotal[4] = {kModule, 1, ADSPSIM_COMMAND_GET_STATUS, 23};
  const uint32_t command17[4] = {kModule, 1, 17, 22};
  const uint32_t statusOnCommandCode[4] = {kModule, 1, ADSPSIM_COMMAND_GET_STATUS, 22};
  const struct {
    const char* name;
    uint32_t code;
    const void* header;
    DWORD headerBytes;
    std::vector<uint8_t>* data;
    uint32_t error;
  } rows[] = {
      {"12-byte header", ADSPSIM_IOCTL_QUERY, shortHeader, sizeof shortHeader, &six, 87},
      {"no header", ADSPSIM_IOCTL_QUERY, nullptr, 0, &six, 87},
      {"instance 2", ADSPSIM_IOCTL_QUERY, instance2, sizeof instance2, &six, 87},
      {"total size", ADSPSIM_IOCTL_QUERY, wrongTotal, sizeof wrongTotal, &six, 87},
      {"command 17", ADSPSIM_IOCTL_QUERY, command17, sizeof command17, &six, 50},
      {"status on the command code", ADSPSIM_IOCTL_COMMAND, statusOnCommandCode,
       sizeof statusOnCommandCode, &six, 87},
      {"unknown I/O control code", 0x22E5E2, statusOnCommandCode, sizeof statusOnCommandCode, &six,
       1},
      {"a control code on the interface", ADSPSIM_DRIVER_INFO, nullptr, 0, &noData, 87},
  };
  for (const auto& row : rows) {
    const Outcome outcome = device->Call(row.code, row.header, row.headerBytes, row.data->data(),
                                         static_cast<DWORD>(row.data->size()));
    EXPECT_EQ(outcome.error, row.error) << row.name;
    std::vector<uint8_t> status(6);
    EXPECT_EQ(device->Query(ADSPSIM_COMMAND_GET_STATUS, &status).error, 0u) << row.name;
  }
  // One rejection for each of the eight rows; the valid status queries in between must not add to
  // the count.
  EXPECT_EQ(driver.State().rejected, std::size(rows));
}

TEST_F(DriverTest, TheControlDeviceRefusesWhatItDoesNotKnow) {
  driver.Restart();
  HANDLE control = CreateFileW(ADSPSIM_DRIVER_CONTROL_PATH, GENERIC_READ | GENERIC_WRITE, 0,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(control, INVALID_HANDLE_VALUE);
  // Returns 0 or the system error. The handle was opened without FILE_FLAG_OVERLAPPED, so each
  // call returns with its final result, and `returned` must be supplied because no OVERLAPPED is
  // passed.
  const auto call = [&](uint32_t code, const void* input, DWORD inputBytes, void* output,
                        DWORD outputBytes) -> DWORD {
    DWORD returned = 0;
    return DeviceIoControl(control, code, const_cast<void*>(input), inputBytes, output, outputBytes,
                           &returned, nullptr)
               ? 0
               : GetLastError();
  };
  adspsim_driver_options options = adspsim_driver_default_options();
  adspsim_driver_options tooMany = options;
  tooMany.interfaces.count = ADSPSIM_DRIVER_MAX_INTERFACES + 1;
  // No interfaces at all, yet the second field is set: a contradiction the driver must refuse.
  const adspsim_driver_interfaces brokenOfNone{0, 1};
  std::vector<char> small(16);
  const uint32_t first = 1;
  std::vector<uint8_t> header(15);
  // Three kinds of refusal follow: 1 for a code this device does not serve, 87 for input that is
  // missing, short or out of range, and 122 for an output buffer that is too small. The last
  // journal read has both faults, no input and 15 bytes of room, and must answer 87.
  EXPECT_EQ(call(ADSPSIM_IOCTL_QUERY, nullptr, 0, nullptr, 0), 1u) << "a module code";
  EXPECT_EQ(call(ADSPSIM_CONTROL_STOP, nullptr, 0, nullptr, 0), 1u) << "the daemon's stop";
  EXPECT_EQ(call(ADSPSIM_DRIVER_RESTART, &options, sizeof options - 4, nullptr, 0), 87u);
  EXPECT_EQ(call(ADSPSIM_DRIVER_RESTART, &tooMany, sizeof tooMany, nullptr, 0), 87u);
  EXPECT_EQ(call(ADSPSIM_DRIVER_SET_INTERFACES, &brokenOfNone, sizeof brokenOfNone, nullptr, 0),
            87u);
  EXPECT_EQ(call(ADSPSIM_DRIVER_DUMP, nullptr, 0, small.data(), 16), 122u);
  EXPECT_EQ(call(ADSPSIM_DRIVER_READ_JOURNAL, &first, sizeof first, header.data(), 15), 122u);
  EXPECT_EQ(call(ADSPSIM_DRIVER_READ_JOURNAL, nullptr, 0, header.data(), 15), 87u);
  CloseHandle(control);
  EXPECT_EQ(driver.State().modules.size(), 2u) << "and keeps serving";
}

// A removed interface vanishes from the list, and the handles opened on it fail from then on as
// on a device that was unplugged; the interface comes back for new handles only.
TEST_F(DriverTest, HandlesOfARemovedInterfaceFailAsUnplugged) {
  driver.Restart();
  auto before = OpenFirst();
  std::vector<uint8_t> status(6);
  ASSERT_EQ(before->Query(ADSPSIM_COMMAND_GET_STATUS, &status).error, 0u);
  driver.SetInterfaces(0);
  EXPECT_TRUE(InterfacePaths().empty());
  EXPECT_EQ(before->Query(ADSPSIM_COMMAND_GET_STATUS, &status).error,
            ADSPSIM_STATUS_DEVICE_REMOVED);
  driver.SetInterfaces(1);
  auto after = OpenFirst();
  EXPECT_EQ(after->Query(ADSPSIM_COMMAND_GET_STATUS, &status).error, 0u);
  EXPECT_EQ(before->Query(ADSPSIM_COMMAND_GET_STATUS, &status).error,
            ADSPSIM_STATUS_DEVICE_REMOVED);
  // The two are the first query on the old handle and the one on the new handle. The count also
  // shows that removing and restoring the interface does not reset the module.
  EXPECT_EQ(driver.Module(kModule).counts.at("GetStatus"), 2u) << "removed requests never arrive";
}

TEST_F(DriverTest, ABrokenFirstInterfaceIsListedButDoesNotOpen) {
  driver.Restart({"--interfaces", "2", "--broken-first"});
  const std::vector<std::wstring> paths = InterfacePaths();
  ASSERT_EQ(paths.size(), 2u);
  RawDevice first(paths[0]);
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(first.OpenError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RawDevice(paths[1]).IsOpen());
  // Repaired by the next configuration.
  driver.SetInterfaces(2);
  EXPECT_TRUE(RawDevice(InterfacePaths().at(0)).IsOpen());
  // A broken interface that is removed must come back whole: being broken may not outlive the
  // removal.
  driver.SetInterfaces(1, true);
  driver.SetInterfaces(0);
  EXPECT_TRUE(InterfacePaths().empty());
  driver.SetInterfaces(1);
  EXPECT_TRUE(RawDevice(InterfacePaths().at(0)).IsOpen());
}

TEST_F(DriverTest, EveryInterfaceServesTheOneModuleState) {
  driver.Restart({"--interfaces", "2"});
  const std::vector<std::wstring> paths = InterfacePaths();
  ASSERT_EQ(paths.size(), 2u);
  RawDevice first(paths[0]);
  RawDevice second(paths[1]);
  // Byte 4 is the enabled flag, 1 in the status the other tests read after a restart; here it is
  // sent as 0 through one interface and read back through the other.
  std::vector<uint8_t> disable = {0, 0, 0, 0, 0, 1};
  std::vector<uint8_t> status(6);
  ASSERT_EQ(first.Command(ADSPSIM_COMMAND_SET_STATUS, &disable).error, 0u);
  ASSERT_EQ(second.Query(ADSPSIM_COMMAND_GET_STATUS, &status).error, 0u);
  EXPECT_EQ(status[4], 0) << "the second interface sees what the first changed";
  const std::vector<adspsim::JournalEntry> requests = driver.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].interfaceIndex, 0u);
  EXPECT_EQ(requests[1].interfaceIndex, 1u);
}

TEST_F(DriverTest, ConcurrentClientsAreServedOneRequestAtATime) {
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "pending" : "at once");
    std::vector<std::string> words = {"--interfaces", "2"};
    if (pending) words.emplace_back("--pending");
    driver.Restart(words);
    const std::vector<std::wstring> paths = InterfacePaths();
    ASSERT_EQ(paths.size(), 2u);
    // Both threads add to this, so it is atomic; the result is checked on the main thread once
    // both have been joined.
    std::atomic<int> failures{0};
    const auto run = [&](const std::wstring& path, int32_t word) {
      RawDevice device(path);
      for (int i = 0; i < 100; ++i) {
        std::vector<uint8_t> record = MuteRecord(word);
        if (device.Command(ADSPSIM_COMMAND_SET_PARAMETER, &record).error != 0) ++failures;
      }
    };
    std::thread a(run, paths[0], 1);
    std::thread b(run, paths[1], 2);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // Two threads of 100 commands each make 200, and a lost update would leave fewer. The second
    // round expects 200 again, not 400, because Restart clears the counts. The stored word is not
    // checked, as either thread may write last.
    EXPECT_EQ(driver.Module(kModule).counts.at("SetParameter"), 200u);
  }
}

}  // namespace
}  // namespace halvo::wine_device
