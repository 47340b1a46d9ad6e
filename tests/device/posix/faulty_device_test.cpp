// The device channel against device servers of this test's own that break the framing in every
// way a faulty or hostile driver can: each request ends within the host's limit, fails with the
// right system error, leaks no descriptor, and a second channel on a good server keeps being
// served meanwhile.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "device/AdspDevice.h"
#include "os/client_timeout.h"
#include "support/device_records.h"
#include "support/temp_directory.h"

namespace {

namespace os = halvo::os;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr uint32_t kLimitMs = 300;
// Time a call may take beyond the limit: scheduling, the reconnection, a loaded machine.
constexpr milliseconds kMargin{700};
constexpr char kClassFolder[] = "{75A73EF4-699E-4E19-ACAC-8631A3095AD7}";
constexpr std::size_t kHugeBytes = 1 << 20;

enum class Behaviour {
  Good,
  Never,                 // takes the request, never answers
  Close,                 // ends the connection instead of answering
  Short,                 // half a status, then ends the connection
  ShortThenSilence,      // half a status, then nothing
  ShortData,             // all of the answer but its last byte, then ends the connection
  ShortDataThenSilence,  // all of the answer but its last byte, then nothing
  GarbageStatus,         // a status no system gives
  GarbageData,           // success, then bytes of the wrong length
  Oversized,             // the whole answer and 4 bytes more
  Huge,                  // success and 1 MB
  AllOnes,               // status 0xFFFFFFFF
  ErrorThenData,         // a failure status followed by data as long as the request's
  RefuseThenLeftover,    // a failure status, and a moment later 4 zero bytes of no request
  AnswerThenEnd,         // the right answer, then ends the connection (a driver restarted)
};

struct Case {
  const char* name;
  Behaviour behaviour;
  uint32_t lastError;
};

const std::vector<Case> kCases = {
    {"never answers", Behaviour::Never, os::kErrorTimeout},
    {"closes", Behaviour::Close, os::kErrorBrokenPipe},
    {"short answer", Behaviour::Short, os::kErrorBrokenPipe},
    {"short answer, then silence", Behaviour::ShortThenSilence, os::kErrorTimeout},
    {"short data", Behaviour::ShortData, os::kErrorBrokenPipe},
    {"short data, then silence", Behaviour::ShortDataThenSilence, os::kErrorTimeout},
    {"garbage status", Behaviour::GarbageStatus, os::kErrorInvalidData},
    {"garbage data", Behaviour::GarbageData, os::kErrorInvalidData},
    {"oversized", Behaviour::Oversized, os::kErrorInvalidData},
    {"huge", Behaviour::Huge, os::kErrorInvalidData},
    {"status 0xffffffff", Behaviour::AllOnes, os::kErrorInvalidData},
    {"error, then data", Behaviour::ErrorThenData, os::kErrorInvalidData},
};

uint32_t Load32(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

bool ReadExactly(int fd, void* buffer, std::size_t bytes) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (bytes > 0) {
    const ssize_t got = read(fd, out, bytes);
    if (got <= 0) return false;
    out += got;
    bytes -= static_cast<std::size_t>(got);
  }
  return true;
}

void WriteAll(int fd, const uint8_t* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes += sent;
    length -= static_cast<std::size_t>(sent);
  }
}

// Tells the test that the device did what it waits for.
void Note(int notes) {
  const uint8_t note = 1;
  static_cast<void>(write(notes, &note, 1));
}

// Serves one connection in the way of `behaviour`: reads each whole request, answers it, and
// writes a byte to `notes` once it has sent bytes of no request or has ended the connection
// after an answer. Runs in a process of its own;
// `scratch` holds at least kHugeBytes + 8 bytes.
[[noreturn]] void ServeConnection(int client, Behaviour behaviour, uint8_t* scratch, int notes) {
  for (;;) {
    uint8_t head[24];
    if (!ReadExactly(client, head, sizeof head)) _exit(0);
    const uint32_t code = Load32(head);
    const uint32_t length = Load32(head + 20);
    const bool command = code == kAdspIoctlCommand;
    if (command && !ReadExactly(client, scratch, length)) _exit(0);
    // The good answer: status 0, then (queries) the data: an enabled module.
    std::memset(scratch, 0, length + 8);
    const std::size_t good = command ? 4 : 4 + length;
    if (!command && length > 4) scratch[8] = 1;
    std::size_t bytes = good;
    bool close = false;
    bool silent = false;
    switch (behaviour) {
      case Behaviour::Good:
        break;
      case Behaviour::AnswerThenEnd:
        close = true;
        break;
      case Behaviour::Never:
        bytes = 0;
        silent = true;
        break;
      case Behaviour::Close:
        bytes = 0;
        close = true;
        break;
      case Behaviour::Short:
      case Behaviour::ShortThenSilence:
        bytes = 2;
        close = behaviour == Behaviour::Short;
        silent = !close;
        break;
      case Behaviour::ShortData:
      case Behaviour::ShortDataThenSilence:
        bytes = good - 1;
        close = behaviour == Behaviour::ShortData;
        silent = !close;
        break;
      case Behaviour::GarbageStatus:
        std::memcpy(scratch, "\xEF\xBE\xAD\xDE", 4);
        bytes = 4;
        break;
      case Behaviour::GarbageData:
        std::memset(scratch + 4, 0x5A, length + 3);
        bytes = good + 3;
        break;
      case Behaviour::Oversized:
        bytes = good + 4;
        break;
      case Behaviour::Huge:
        std::memset(scratch + 4, 0xA5, kHugeBytes);
        bytes = 4 + kHugeBytes;
        break;
      case Behaviour::AllOnes:
        std::memset(scratch, 0xFF, 4);
        bytes = 4;
        break;
      case Behaviour::ErrorThenData:
        scratch[0] = 31;
        bytes = 4 + length;
        break;
      case Behaviour::RefuseThenLeftover: {
        scratch[0] = 31;
        WriteAll(client, scratch, 4);
        usleep(2000);  // the client has taken the answer: the rest is left for its next request
        scratch[0] = 0;
        WriteAll(client, scratch, 4);
        bytes = 0;
        Note(notes);
        break;
      }
    }
    WriteAll(client, scratch, bytes);
    if (behaviour == Behaviour::AnswerThenEnd) {
      // Ends the connection itself, whoever else still holds a descriptor of it (the listening
      // process's copy may go later), before saying so.
      ::shutdown(client, SHUT_RDWR);
      ::close(client);
      Note(notes);
    }
    if (close) _exit(0);
    if (silent) {
      // Keeps the connection open and reads nothing more: a driver that hangs.
      for (;;) pause();
    }
  }
}

// A device server in a process group of its own: one interface socket under a private root,
// one process per connection. Ends with everything it started.
class DeviceServer {
 public:
  explicit DeviceServer(Behaviour behaviour) : m_Scratch(kHugeBytes + 70000) {
    if (pipe2(m_Notes, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    const std::string folder = m_sRoot + "/" + kClassFolder;
    mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/0000";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0700) != 0 || listen(listener, 16) != 0)
      throw std::runtime_error("cannot serve " + path);
    m_Pid = fork();
    if (m_Pid == 0) {
      setpgid(0, 0);
      signal(SIGCHLD, SIG_IGN);  // connection processes leave no zombies
      for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        if (fork() == 0) ServeConnection(client, behaviour, m_Scratch.data(), m_Notes[1]);
        close(client);
      }
    }
    setpgid(m_Pid, m_Pid);
    close(listener);
  }
  DeviceServer(const DeviceServer&) = delete;
  DeviceServer& operator=(const DeviceServer&) = delete;
  ~DeviceServer() {
    if (m_Pid > 0) {
      kill(-m_Pid, SIGKILL);
      waitpid(m_Pid, nullptr, 0);
    }
    close(m_Notes[0]);
    close(m_Notes[1]);
  }
  [[nodiscard]] const std::string& Root() const { return m_sRoot; }
  // Waits (bounded) until a connection has sent bytes of no request, or has ended after an answer.
  bool AwaitNote() const {
    pollfd ready{m_Notes[0], POLLIN, 0};
    uint8_t note = 0;
    return poll(&ready, 1, 10000) == 1 && read(m_Notes[0], &note, 1) == 1;
  }

 private:
  std::vector<uint8_t> m_Scratch;
  int m_Notes[2] = {-1, -1};
  const halvo::testing::TempDirectory m_Folder{"halvo-faulty-device"};
  const std::string m_sRoot = m_Folder.Path().string();
  pid_t m_Pid = -1;
};

int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count - 1;  // the folder's own descriptor
}

// A channel opened on the server under `root`.
void OpenOn(const std::string& root, AdspDevice& device) {
  setenv("HALVO_DEVICE_ROOT", root.c_str(), 1);
  ASSERT_EQ(device.Open(), kAdspSuccess);
}

struct Timed {
  int32_t result;
  milliseconds took;
};

template <typename Call>
Timed Time(Call call) {
  const auto started = steady_clock::now();
  const int32_t result = call();
  return {result, std::chrono::duration_cast<milliseconds>(steady_clock::now() - started)};
}

class FaultyDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv(os::kTimeoutVariable, std::to_string(kLimitMs).c_str(), 1); }
  void TearDown() override {
    unsetenv(os::kTimeoutVariable);
    unsetenv("HALVO_DEVICE_ROOT");
  }
  AdspRequestHeader header{5, 1, 0, 0};
};

TEST_F(FaultyDeviceTest, EveryRequestEndsInTimeWithTheRightErrorAndLeaksNothing) {
  const milliseconds bound = milliseconds(kLimitMs) + kMargin;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DeviceServer server(c.behaviour);
    const int before = OpenDescriptors();
    {
      AdspDevice device;
      OpenOn(server.Root(), device);
      auto record = halvo::testing::ParameterRecord(2, {1});
      // Twice each: the second request connects again after the first dropped the stream.
      for (int round = 0; round < 2; ++round) {
        AdspModuleStatus status{};
        const Timed query = Time([&] { return device.GetStatus(header, status); });
        EXPECT_EQ(query.result, kAdspRequestFailed) << "query, round " << round;
        EXPECT_EQ(device.LastError(), c.lastError) << "query, round " << round;
        EXPECT_LT(query.took, bound) << "query, round " << round;
        const Timed command = Time([&] { return device.SetParameter(header, *record); });
        EXPECT_EQ(command.result, kAdspRequestFailed) << "command, round " << round;
        EXPECT_EQ(device.LastError(), c.lastError) << "command, round " << round;
        EXPECT_LT(command.took, bound) << "command, round " << round;
      }
    }
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

TEST_F(FaultyDeviceTest, AGoodServerAnswersEveryRequest) {
  DeviceServer server(Behaviour::Good);
  AdspDevice device;
  OpenOn(server.Root(), device);
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
  EXPECT_EQ(status.Enabled, 1);
  auto record = halvo::testing::ParameterRecord(2, {1});
  for (int i = 0; i < 20; ++i) ASSERT_EQ(device.SetParameter(header, *record), kAdspSuccess);
}

// Bytes a device leaves behind an answer are never read as the next request's status.
TEST_F(FaultyDeviceTest, LeftoverBytesNeverPassForASuccess) {
  DeviceServer server(Behaviour::RefuseThenLeftover);
  AdspDevice device;
  OpenOn(server.Root(), device);
  auto record = halvo::testing::ParameterRecord(2, {1});
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(device.SetParameter(header, *record), kAdspRequestFailed) << "call " << i;
    EXPECT_NE(device.LastError(), os::kErrorSuccess) << "call " << i;
    ASSERT_TRUE(server.AwaitNote())
        << "call " << i;  // the leftover is there before the next request
  }
}

// A stream that the device ended after an answer is seen when the next request cannot go out;
// that request goes out on a new connection instead and is served.
TEST_F(FaultyDeviceTest, AStreamEndedBetweenRequestsIsConnectedAgain) {
  DeviceServer server(Behaviour::AnswerThenEnd);
  AdspDevice device;
  OpenOn(server.Root(), device);
  auto record = halvo::testing::ParameterRecord(2, {1});
  for (int i = 0; i < 10; ++i) {
    AdspModuleStatus status{};
    EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess) << "query " << i;
    EXPECT_EQ(status.Enabled, 1) << "query " << i;
    ASSERT_TRUE(server.AwaitNote()) << "query " << i;  // ended before the next request
    EXPECT_EQ(device.SetParameter(header, *record), kAdspSuccess) << "command " << i;
    ASSERT_TRUE(server.AwaitNote()) << "command " << i;
  }
}

TEST_F(FaultyDeviceTest, AnotherChannelIsServedWhileOneHangs) {
  DeviceServer good(Behaviour::Good);
  DeviceServer hanging(Behaviour::Never);
  AdspDevice other;
  // The neighbour's own limit is generous (it is read when the channel opens): its calls must not
  // fail because a loaded machine is slow, only never wait for the stuck channel.
  setenv(os::kTimeoutVariable, "60000", 1);
  OpenOn(good.Root(), other);
  setenv(os::kTimeoutVariable, std::to_string(kLimitMs).c_str(), 1);
  AdspDevice stuck;
  OpenOn(hanging.Root(), stuck);
  std::atomic<bool> done{false};
  int served = 0;
  milliseconds slowest{0};
  std::thread neighbour([&] {
    AdspRequestHeader ownHeader{5, 1, 0, 0};
    auto record = halvo::testing::ParameterRecord(2, {1});
    while (!done) {
      const Timed call = Time([&] { return other.SetParameter(ownHeader, *record); });
      EXPECT_EQ(call.result, kAdspSuccess);
      slowest = std::max(slowest, call.took);
      ++served;
    }
  });
  auto record = halvo::testing::ParameterRecord(2, {1});
  const Timed call = Time([&] { return stuck.SetParameter(header, *record); });
  done = true;
  neighbour.join();
  EXPECT_EQ(call.result, kAdspRequestFailed);
  EXPECT_EQ(stuck.LastError(), os::kErrorTimeout);
  EXPECT_GE(call.took, milliseconds(kLimitMs));
  EXPECT_GT(served, 0);
  EXPECT_LT(slowest, milliseconds(kLimitMs));
}

}  // namespace
