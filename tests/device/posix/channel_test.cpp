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
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "adspsim/model/frame.h"
#include "device/AdspDevice.h"
#include "os/device_interface.h"
#include "os/posix/held_turn.h"
#include "os/session_lock.h"
#include "support/device_records.h"
#include "support/posix/simulator_process.h"
#include "support/temp_directory.h"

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
  const halvo::testing::TempDirectory folder("adspsim-requests");
  const std::string log = (folder.Path() / "requests.jsonl").string();
  StartAndOpen({"--log", log});
  auto record = ParameterRecord(2, {1});
  ASSERT_EQ(device.SetParameter(header, *record), kAdspSuccess);
  EXPECT_EQ(header.totalSize, 64017u + 16u);
  EXPECT_EQ(Module().blocks.at(2), std::vector<int32_t>{1});

  const std::string lines = ReadFile(log);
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

// The processor time the process has used so far, in clock ticks (user and system).
long CpuTicks(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The fields after the command name, which ends at the last ')': state is field 3, utime 14.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
  return values.size() > 12 ? std::stol(values[11]) + std::stol(values[12]) : -1;
}

// The daemon stays awake for a while after each request (the longest stay here): requests that
// come meanwhile are served and logged as ever, and once it has run out the daemon sleeps.
TEST_F(SimulatorTest, RequestsDuringAStayAreServedAndAnIdleDaemonSleeps) {
  const halvo::testing::TempDirectory folder("adspsim-stay");
  const std::string log = (folder.Path() / "requests.jsonl").string();
  StartAndOpen({"--stay-us", "10000", "--log", log});
  constexpr int kRequests = 20;
  for (int i = 0; i < kRequests; ++i) {
    auto record = ParameterRecord(2, {i});
    ASSERT_EQ(device.SetParameter(header, *record), kAdspSuccess);
  }
  EXPECT_EQ(Module().blocks.at(2), std::vector<int32_t>{kRequests - 1});
  const std::string lines = ReadFile(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), kRequests);

  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // five times the stay
  const long before = CpuTicks(simulator->Pid());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long after = CpuTicks(simulator->Pid());
  ASSERT_GE(before, 0);
  EXPECT_LE(after - before, 1) << "a daemon that stays awake for good uses 50 ticks here";
}

TEST_F(SimulatorTest, AStopOrASignalDuringAStayEndsTheDaemonCleanly) {
  const std::vector<std::string> longestStay = {"--stay-us", "10000"};
  AdspModuleStatus status{};
  StartAndOpen(longestStay);
  ASSERT_EQ(device.GetStatus(header, status), kAdspSuccess);
  EXPECT_EQ(simulator->Stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(simulator->InterfaceFolder()));

  root.reset();  // the next simulator's root in its place
  Start(longestStay);
  AdspDevice second;
  ASSERT_EQ(second.Open(), kAdspSuccess);
  ASSERT_EQ(second.GetStatus(header, status), kAdspSuccess);
  ASSERT_EQ(kill(simulator->Pid(), SIGTERM), 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::filesystem::exists(simulator->InterfaceFolder()) &&
         std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(std::filesystem::exists(simulator->InterfaceFolder()))
      << "SIGTERM removes the sockets";
}

// A holder of the session lock that other clients wait for reads its answers without sleeping
// for a while, then sleeps as ever: quick answers and answers far slower than that arrive whole.
TEST_F(SimulatorTest, AnswersInATurnOthersWaitForArriveWhole) {
  const std::u16string lockName = u"Local\\HalvoAwakeAnswerTest." + [] {
    const std::string pid = std::to_string(getpid());
    return std::u16string(pid.begin(), pid.end());
  }();
  os::SessionLock holder;
  os::SessionLock other;
  ASSERT_TRUE(holder.Open(lockName.c_str()));
  ASSERT_TRUE(other.Open(lockName.c_str()));
  std::optional<std::jthread> waiter;  // joined after the turn has gone, however the test ends
  os::SessionLock::Guard turn = holder.Acquire();
  ASSERT_TRUE(turn.IsHeld());
  waiter.emplace([&] { (void)other.Acquire(); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!os::posix::OthersWaitForHeldTurn() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(os::posix::OthersWaitForHeldTurn());

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--delay-ms", "20"}}) {
    const std::string label = arguments.empty() ? "at once" : "delayed";
    root.reset();  // the next simulator's root in its place
    Start(arguments);
    AdspDevice contended;
    ASSERT_EQ(contended.Open(), kAdspSuccess) << label;
    auto record = ParameterRecord(2, {1});
    EXPECT_EQ(contended.SetParameter(header, *record), kAdspSuccess) << label;
    AdspModuleStatus status{};
    EXPECT_EQ(contended.GetStatus(header, status), kAdspSuccess) << label;
    EXPECT_NE(status.Enabled, 0) << label;
    EXPECT_EQ(Module().blocks.at(2), std::vector<int32_t>{1}) << label;
  }
}

TEST_F(SimulatorTest, TheDumpIsUsableWhileRequestsAreDelayed) {
  StartAndOpen({"--delay-ms", "50"});
  auto record = ParameterRecord(156, std::vector<int32_t>(10, 3));
  EXPECT_EQ(device.SetParameter(header, *record), kAdspSuccess);
  EXPECT_EQ(Module().blocks.at(156), std::vector<int32_t>(10, 3));
}

}  // namespace
