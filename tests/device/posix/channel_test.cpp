// The device channel against the adspsim daemon: what only the daemon shows (its request log, its
// interfaces without a path, a daemon killed or started twice, clients that break the framing).
// What both hosts of the simulated DSP do is tested once, in ../channel_test.cpp.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adspsim/model/frame.h"
#include "device/AdspDevice.h"
#include "os/device_interface.h"
#include "support/device_records.h"
#include "support/posix/simulator_process.h"

namespace {

namespace os = halvo::os;
using adspsim::testing::ScopedDeviceRoot;
using adspsim::testing::SimulatorProcess;
using halvo::testing::ParameterRecord;
using ::testing::HasSubstr;

constexpr uint32_t kModule = 5;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class SimulatorTest : public ::testing::Test {
 protected:
  // Starts the daemon with `arguments` and points the channel at its root.
  void Start(const std::vector<std::string>& arguments = {}) {
    simulator = std::make_unique<SimulatorProcess>(arguments);
    ASSERT_TRUE(simulator->Running()) << simulator->StartError();
    root = std::make_unique<ScopedDeviceRoot>(simulator->Root());
  }
  void StartAndOpen(const std::vector<std::string>& arguments = {}) {
    Start(arguments);
    ASSERT_EQ(device.Open(), kAdspSuccess);
  }
  std::string OpenCapturingStderr(int32_t expected) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(device.Open(), expected);
    return ::testing::internal::GetCapturedStderr();
  }
  adspsim::ModuleState Module(uint32_t id = kModule) {
    const std::optional<adspsim::SimulatorState> state = simulator->State();
    EXPECT_TRUE(state.has_value());
    if (!state || state->Module(id) == nullptr) return {};
    return *state->Module(id);
  }

  std::unique_ptr<SimulatorProcess> simulator;
  std::unique_ptr<ScopedDeviceRoot> root;
  AdspDevice device;
  AdspRequestHeader header{kModule, 1, 0, 0};
};

TEST_F(SimulatorTest, ABlockReachesTheModuleWithTheExactRequestBytes) {
  const std::string log =
      std::string(::testing::TempDir()) + "adspsim-requests-" + std::to_string(getpid()) + ".jsonl";
  std::remove(log.c_str());
  StartAndOpen({"--log", log});
  auto record = ParameterRecord(2, {1});
  ASSERT_EQ(device.SetParameter(header, *record), kAdspSuccess);
  EXPECT_EQ(header.totalSize, 64017u + 16u);
  EXPECT_EQ(Module().blocks.at(2), std::vector<int32_t>{1});

  const std::string lines = ReadFile(log);
  std::remove(log.c_str());
  EXPECT_THAT(lines, HasSubstr("{\"ioctl\": 2287070, \"module\": 5, \"instance\": 1, "
                               "\"command\": 14, \"total_size\": 64033, \"status\": 0, \"data\": "
                               "\"00000000020000000100000000"
                               "0c000000020000000400000001000000000000"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);
}

TEST_F(SimulatorTest, TheFirstInterfaceWithoutAPathIsPassedOver) {
  StartAndOpen({"--interfaces", "2", "--broken-first"});
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
}

TEST_F(SimulatorTest, OnlyAnInterfaceWithoutAPathIsNoDevice) {
  Start({"--broken-first"});
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened), "ERROR: Failed to find the device\n");
}

TEST_F(SimulatorTest, NoSimulatorIsNoDevice) {
  Start();
  ASSERT_EQ(simulator->Stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(simulator->InterfaceFolder()))
      << "a clean stop removes the sockets";
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened), "ERROR: Failed to find the device\n");
}

TEST_F(SimulatorTest, ADriverKilledMidRequestFailsTheRequestWithoutHanging) {
  StartAndOpen({"--delay-ms", "5000"});
  std::thread killer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    simulator->Kill();
  });
  auto record = ParameterRecord(2, {1});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(device.SetParameter(header, *record), kAdspRequestFailed);
  const auto waited = std::chrono::steady_clock::now() - started;
  killer.join();
  EXPECT_EQ(device.LastError(), os::kErrorBrokenPipe);
  EXPECT_LT(waited, std::chrono::seconds(5)) << "the request ended with the driver";

  // The next request connects again, and the sockets left behind refuse it as they refuse a new
  // open.
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetStatus(header, status), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), os::kErrorConnectionRefused);
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened), "ERROR: WinApiException CreateFile 0x4c9\n");
}

TEST_F(SimulatorTest, ADriverKilledBetweenRequestsFailsTheNextOne) {
  StartAndOpen();
  simulator->Kill();
  // The ended stream is seen before the request goes out; connecting again is refused.
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetStatus(header, status), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), os::kErrorConnectionRefused);
}

TEST_F(SimulatorTest, ARestartedSimulatorReplacesTheFilesOfAKilledOne) {
  Start();
  const std::string stale = simulator->Root();
  simulator->Kill();
  // Serve the same root again, as a script would after a crash: in the background this time.
  std::string output;
  ASSERT_EQ(SimulatorProcess::RunProgram({"--root", stale, "--interfaces", "1"}, &output), 0)
      << output;
  struct StopAtEnd {
    std::string root;
    ~StopAtEnd() {
      std::string ignored;
      (void)SimulatorProcess::RunProgram({"--root", root, "--stop"}, &ignored);
    }
  } stopAtEnd{stale};
  EXPECT_THAT(output, HasSubstr("adspsim ready: pid "));
  ASSERT_EQ(device.Open(), kAdspSuccess);
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
}

TEST_F(SimulatorTest, ASecondSimulatorOnTheSameRootIsRefused) {
  Start();
  std::string output;
  EXPECT_EQ(SimulatorProcess::RunProgram({"--root", simulator->Root()}, &output), 1);
  AdspModuleStatus status{};
  ASSERT_EQ(device.Open(), kAdspSuccess);
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
}

// Raw clients that break the framing: none of them takes the daemon down.
class RawClient {
 public:
  explicit RawClient(const std::string& path) : m_nFd(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    m_bConnected = connect(m_nFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { close(m_nFd); }
  [[nodiscard]] bool Connected() const { return m_bConnected; }
  void Send(const void* bytes, std::size_t count) {
    ASSERT_EQ(send(m_nFd, bytes, count, MSG_NOSIGNAL), static_cast<ssize_t>(count));
  }
  void SendPrefix(uint32_t code, int32_t command, uint32_t dataBytes, uint32_t totalSize) {
    adspsim::FramePrefix prefix;
    const uint32_t fields[4] = {kModule, 1, static_cast<uint32_t>(command), totalSize};
    std::memcpy(prefix.header.data(), fields, sizeof fields);
    prefix.ioControlCode = code;
    prefix.dataBytes = dataBytes;
    const adspsim::PrefixBytes bytes = adspsim::EncodePrefix(prefix);
    Send(bytes.data(), bytes.size());
  }
  // The whole rest of the stream, up to the daemon's hang-up or `limit` bytes.
  std::vector<uint8_t> Receive(std::size_t limit) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    while (bytes.size() < limit) {
      const ssize_t got = recv(m_nFd, chunk, std::min(sizeof chunk, limit - bytes.size()), 0);
      if (got <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
  }

 private:
  int m_nFd;
  bool m_bConnected = false;
};

TEST_F(SimulatorTest, ClientsThatBreakTheFramingNeverTakeTheDaemonDown) {
  StartAndOpen();
  const std::string path = simulator->InterfaceFolder() + "/0000";
  {
    RawClient halfPrefix(path);
    ASSERT_TRUE(halfPrefix.Connected());
    const uint8_t bytes[7] = {0xDE, 0xE5, 0x22, 0, 5, 0, 0};
    halfPrefix.Send(bytes, sizeof bytes);
  }
  {
    RawClient halfRecord(path);
    halfRecord.SendPrefix(kAdspIoctlCommand, kAdspSetParameter, 64017, 64033);
    std::vector<uint8_t> part(30000, 0);
    halfRecord.Send(part.data(), part.size());
  }
  {
    RawClient oversized(path);
    oversized.SendPrefix(kAdspIoctlCommand, kAdspSetParameter, 64018, 64034);
    const std::vector<uint8_t> answer = oversized.Receive(64);
    EXPECT_EQ(answer, (std::vector<uint8_t>{87, 0, 0, 0})) << "answered, then hung up";
  }
  {
    RawClient leavesBeforeTheAnswer(path);
    leavesBeforeTheAnswer.SendPrefix(kAdspIoctlQuery, kAdspGetModuleInfo, 132, 148);
  }
  {
    RawClient query(path);
    query.SendPrefix(kAdspIoctlQuery, kAdspGetStatus, 6, 22);
    EXPECT_EQ(query.Receive(10), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
  }
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
  EXPECT_TRUE(simulator->State().has_value());
}

// The daemon serves one request per look at a stream and one client per look at its socket: what
// arrives meanwhile is still served, in order.
TEST_F(SimulatorTest, RequestsSentBackToBackAndClientsArrivingTogetherAreAllServed) {
  Start();
  const std::string path = simulator->InterfaceFolder() + "/0000";
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<RawClient>(path));
    ASSERT_TRUE(clients.back()->Connected());
  }
  adspsim::FramePrefix prefix;
  std::vector<uint8_t> stream;
  for (const int32_t command : {kAdspGetAPIVersion, kAdspGetStatus, kAdspGetStatus}) {
    const uint32_t fields[4] = {kModule, 1, static_cast<uint32_t>(command), 22};
    std::memcpy(prefix.header.data(), fields, sizeof fields);
    prefix.ioControlCode = kAdspIoctlQuery;
    prefix.dataBytes = 6;
    const adspsim::PrefixBytes bytes = adspsim::EncodePrefix(prefix);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  for (const auto& client : clients) client->Send(stream.data(), stream.size());
  const std::vector<uint8_t> status{0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
  for (const auto& client : clients) {
    const std::vector<uint8_t> answers = client->Receive(30);
    ASSERT_EQ(answers.size(), 30u) << "three answers of 10 bytes";
    EXPECT_EQ(std::vector<uint8_t>(answers.begin(), answers.begin() + 4),
              (std::vector<uint8_t>{0, 0, 0, 0}))
        << "the version query succeeded";
    EXPECT_EQ(std::vector<uint8_t>(answers.begin() + 10, answers.begin() + 20), status);
    EXPECT_EQ(std::vector<uint8_t>(answers.begin() + 20, answers.end()), status);
  }
}

TEST_F(SimulatorTest, TheDumpIsUsableWhileRequestsAreDelayed) {
  StartAndOpen({"--delay-ms", "50"});
  auto record = ParameterRecord(156, std::vector<int32_t>(10, 3));
  EXPECT_EQ(device.SetParameter(header, *record), kAdspSuccess);
  EXPECT_EQ(Module().blocks.at(156), std::vector<int32_t>(10, 3));
}

}  // namespace
