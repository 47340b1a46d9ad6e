// The POSIX body: enumeration of the simulator's folder, detail records, and the framing on a
// socket pair with this test playing the simulator.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/device_interface.h"
#include "support/temp_directory.h"

namespace halvo::os {
namespace {

// The same GUID in binary and, below, as text. The tests make the folder from the text and ask for
// the set with the binary form, so the two must change together.
constexpr Guid kClass{0x75A73EF4, 0x699E, 0x4E19, {0xAC, 0xAC, 0x86, 0x31, 0xA3, 0x09, 0x5A, 0xD7}};
constexpr char kClassFolder[] = "{75A73EF4-699E-4E19-ACAC-8631A3095AD7}";
// Selects which way the data travels: after kQuery it comes back behind the status, after kCommand
// it goes out behind the length. The code leads the request in little-endian order, so kQuery
// arrives as DA E5 22 00.
constexpr uint32_t kQuery = 0x22E5DA;
constexpr uint32_t kCommand = 0x22E5DE;

// Sets an environment variable, or removes it when value is null, and puts the earlier state back
// on destruction. Only the name's pointer is kept, so the name must outlive the object; string
// literals do.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_pName(name) {
    // Copied before the change, because setenv and unsetenv may invalidate what getenv returned.
    // An empty optional means the variable was absent, which differs from set but empty.
    if (const char* previous = std::getenv(name)) m_sPrevious = previous;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (m_sPrevious) {
      setenv(m_pName, m_sPrevious->c_str(), 1);
    } else {
      unsetenv(m_pName);
    }
  }

 private:
  const char* m_pName;
  std::optional<std::string> m_sPrevious;
};

// Makes the socket file at path and returns a descriptor the caller must close. Failures are only
// recorded, so a descriptor comes back even then. Without listening the file exists but a connect
// to it is refused.
int BindSocket(const std::string& path, bool listening) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // At most size - 1 bytes are copied into a zeroed record, so the terminator stays. The path has
  // to fit in sun_path, 108 bytes on Linux.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  // The backlog lets a connect complete before anyone accepts, so one thread can open the device
  // first and accept afterwards.
  if (listening) {
    EXPECT_EQ(listen(fd, 4), 0);
  }
  return fd;
}

// Points the device root at a temporary folder. The class folder beneath it appears only when a
// test calls MakeFolder, which must come before AddSocket and AddFile.
class PosixDeviceFolder : public ::testing::Test {
 protected:
  void SetUp() override { variable.emplace("HALVO_DEVICE_ROOT", root.c_str()); }
  void TearDown() override {
    for (int fd : sockets) close(fd);
    variable.reset();
  }
  void MakeFolder() { ASSERT_EQ(mkdir(folder.c_str(), 0700), 0); }
  void AddSocket(const std::string& name, bool listening = true) {
    sockets.push_back(BindSocket(folder + "/" + name, listening));
  }
  void AddFile(const std::string& name) {
    const int fd = open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  // The set's entries, as the detail query sees them: the entry's path or the error.
  std::vector<std::string> Walk() {
    DeviceApi& api = SystemDeviceApi();
    NativeHandle set = kInvalidHandle;
    EXPECT_EQ(api.OpenInterfaceSet(kClass, &set), kErrorSuccess);
    UniqueInterfaceSet owner(api, set);
    std::vector<std::string> seen;
    // The loop has no bound of its own: the first enumeration error ends it. An error other than
    // "no more items" is recorded as a failure and still returns, so a broken enumeration cannot
    // spin here.
    for (uint32_t index = 0;; ++index) {
      InterfaceEntry entry;
      const uint32_t error = api.EnumInterface(set, kClass, index, &entry);
      if (error != kErrorSuccess) {
        EXPECT_EQ(error, kErrorNoMoreItems);
        return seen;
      }
      uint32_t required = 0;
      // The size query is expected to fail with "insufficient buffer" while filling in required.
      // Any other result, success included, becomes an "error N" entry and the walk goes on with
      // the next index.
      const uint32_t query = api.QueryInterfaceDetailSize(set, entry, &required);
      if (query != kErrorInsufficientBuffer) {
        seen.push_back("error " + std::to_string(query));
        continue;
      }
      // Whole 64-bit words keep the record aligned, rounded up: a required size of 51 gives (51 +
      // 7) / 8 = 7 words, or 56 bytes.
      std::vector<uint64_t> record((required + 7) / 8);
      // One byte too few must be refused, and the exact size accepted, so the reported size is
      // neither short nor padded.
      EXPECT_EQ(api.ReadInterfaceDetail(set, entry, record.data(), required - 1),
                kErrorInsufficientBuffer);
      EXPECT_EQ(api.ReadInterfaceDetail(set, entry, record.data(), required), kErrorSuccess);
      // The path starts after four leading bytes and is read up to its terminator, which the
      // record therefore has to contain.
      seen.push_back(reinterpret_cast<const char*>(record.data()) + 4);
    }
  }

  // Members are built in this order, and root and folder each derive from the one before, so the
  // order must stay.
  const halvo::testing::TempDirectory temp{"halvo-device-test"};
  const std::string root = temp.Path().string();
  const std::string folder = root + "/" + kClassFolder;
  std::optional<ScopedVariable> variable;
  std::vector<int> sockets;
};

TEST_F(PosixDeviceFolder, AMissingClassFolderIsAnEmptySet) {
  EXPECT_TRUE(Walk().empty());
}

TEST_F(PosixDeviceFolder, EntriesInNameOrderWithoutDotFilesAndNonSocketsWithoutAPath) {
  MakeFolder();
  // Created out of name order, so that a listing in creation order would fail the comparison.
  AddSocket("0002");
  AddFile("0001");
  AddSocket(".0003.binding");
  AddSocket("0000");
  // The plain file keeps its place at index 1 and fails only in the detail query, with Win32's
  // 1168, "element not found". The dot file takes no index at all.
  EXPECT_EQ(Walk(), (std::vector<std::string>{folder + "/0000", "error 1168", folder + "/0002"}));
}

TEST_F(PosixDeviceFolder, OpeningReportsWin32Errors) {
  MakeFolder();
  AddSocket("0000");
  AddSocket("0001", false);  // bound, nobody listening: a daemon that died
  DeviceApi& api = SystemDeviceApi();
  // Builds a detail record by hand: four bytes left at zero, then the path with its terminator.
  // OpenDevice has to find the path at offset 4.
  const auto open = [&](const std::string& path, NativeHandle* device) {
    std::vector<char> record(4 + path.size() + 1);
    std::memcpy(record.data() + 4, path.c_str(), path.size() + 1);
    return api.OpenDevice(record.data(), device);
  };
  NativeHandle device = kInvalidHandle;
  ASSERT_EQ(open(folder + "/0000", &device), kErrorSuccess);
  api.CloseHandle(device);
  EXPECT_EQ(open(folder + "/0001", &device), kErrorConnectionRefused);
  EXPECT_EQ(open(folder + "/gone", &device), kErrorFileNotFound);
  // 200 characters do not fit in sun_path, so the length itself must be reported, not a missing
  // file or a cut-off path.
  EXPECT_EQ(open(std::string(200, 'x'), &device), kErrorFilenameExcedRange);
}

TEST(PosixDefaultRoot, TheRuntimeFolderIsUsedWhenNoRootIsSet) {
  const halvo::testing::TempDirectory temp("halvo-runtime-test");
  const std::string runtime = temp.Path().string();
  const std::string folder = runtime + "/halvo-devices/" + kClassFolder;
  std::filesystem::create_directories(folder);
  const int listener = BindSocket(folder + "/0000", true);
  {
    // Removed explicitly, since the environment running the tests may have a root set, which would
    // hide the fallback to the runtime folder.
    ScopedVariable noRoot("HALVO_DEVICE_ROOT", nullptr);
    ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", runtime.c_str());
    DeviceApi& api = SystemDeviceApi();
    NativeHandle set = kInvalidHandle;
    ASSERT_EQ(api.OpenInterfaceSet(kClass, &set), kErrorSuccess);
    InterfaceEntry entry;
    EXPECT_EQ(api.EnumInterface(set, kClass, 0, &entry), kErrorSuccess);
    // Index 1 ending the set shows that the bound socket is the only entry found.
    EXPECT_EQ(api.EnumInterface(set, kClass, 1, &entry), kErrorNoMoreItems);
    api.CloseInterfaceSet(set);
  }
  close(listener);
}

TEST(PosixDefaultRoot, AFolderUnderTmpThatOthersMayWriteIsRefused) {
  const std::string own = "/tmp/halvo-" + std::to_string(geteuid());
  // The test changes this folder's mode and deletes it afterwards, so it must not touch one that
  // already exists.
  if (std::filesystem::exists(own)) GTEST_SKIP() << own << " is in use";
  ScopedVariable noRoot("HALVO_DEVICE_ROOT", nullptr);
  ScopedVariable noRuntime("XDG_RUNTIME_DIR", nullptr);
  DeviceApi& api = SystemDeviceApi();
  NativeHandle set = kInvalidHandle;
  EXPECT_EQ(api.OpenInterfaceSet(kClass, &set), kErrorSuccess) << "absent: an empty set";
  api.CloseInterfaceSet(set);
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((own + "/devices").c_str(), 0700), 0);
  // The mode is set by chmod because mkdir applies the umask: with 022, asking for 0777 would
  // yield 0755 and others could not write.
  chmod(own.c_str(), 0777);
  EXPECT_EQ(api.OpenInterfaceSet(kClass, &set), kErrorAccessDenied);
  chmod(own.c_str(), 0700);
  // The same folder is accepted once its mode is private again, so the check is made on each
  // opening. The class folder is still absent, which counts as an empty set.
  EXPECT_EQ(api.OpenInterfaceSet(kClass, &set), kErrorSuccess);
  api.CloseInterfaceSet(set);
  // The inner folder goes first, as rmdir removes only empty folders.
  rmdir((own + "/devices").c_str());
  rmdir(own.c_str());
}

// Nothing on this target signals an event, so an event is no kernel object: making, waiting for
// and closing one leave every descriptor as it was.
TEST(PosixEvent, AnEventTakesNoDescriptorAndItsWaitRunsOutItsTime) {
  // dup returns the lowest free number, and closing it frees that number again. If the dup at the
  // end gets the same one, nothing in between kept a descriptor below or at it.
  const int lowestFree = dup(STDERR_FILENO);  // the descriptor the next open would get
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  const NativeHandle first = SystemDeviceApi().CreateAutoResetEvent();
  const NativeHandle second = SystemDeviceApi().CreateAutoResetEvent();
  ASSERT_NE(first, kInvalidHandle);
  ASSERT_NE(second, kInvalidHandle);
  EXPECT_NE(first, second);
  // Descriptors are ints, so a handle above INT_MAX cannot collide with one.
  EXPECT_GT(first, static_cast<NativeHandle>(INT_MAX)) << "never taken for a descriptor";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SystemDeviceApi().WaitEvent(first, 30), kErrorTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(SystemDeviceApi().WaitEvent(static_cast<NativeHandle>(STDERR_FILENO), 0),
            kErrorInvalidHandle)
      << "a descriptor is no event";
  SystemDeviceApi().CloseHandle(first);
  SystemDeviceApi().CloseHandle(second);
  // F_GETFD fails with -1 on a closed descriptor, so this notices if closing an event had closed
  // stderr.
  EXPECT_NE(fcntl(STDERR_FILENO, F_GETFD), -1) << "closing an event closes no descriptor";
  const int next = dup(STDERR_FILENO);
  EXPECT_EQ(next, lowestFree) << "no descriptor was taken meanwhile";
  close(next);
}

// The device handle is opened on a socket of the test's own; the test answers on the accepted end.
// The listener goes once the handle is connected, so that connecting again is refused.
class PosixFraming : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = folder + "/0000";
    const int listener = BindSocket(path, true);
    std::vector<char> record(4 + path.size() + 1);
    std::memcpy(record.data() + 4, path.c_str(), path.size() + 1);
    // Connecting before accept4 works on this single thread because the listener's backlog holds
    // the connection.
    ASSERT_EQ(SystemDeviceApi().OpenDevice(record.data(), &device), kErrorSuccess);
    peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    ASSERT_GE(peer, 0);
    event = SystemDeviceApi().CreateAutoResetEvent();
    ASSERT_NE(event, kInvalidHandle);
    overlapped.event = event;
  }
  void TearDown() override {
    SystemDeviceApi().CloseHandle(device);
    SystemDeviceApi().CloseHandle(event);
    // A test that has closed the peer itself sets it to -1; closing the number twice could hit a
    // descriptor opened since.
    if (peer >= 0) close(peer);
  }
  // A stream may deliver a request in pieces, so this reads until the count is reached. If the
  // other end closes or recv fails, the shorter result is returned and the caller's comparison
  // fails.
  std::vector<uint8_t> ReadPeer(std::size_t bytes) {
    std::vector<uint8_t> data(bytes);
    std::size_t got = 0;
    while (got < bytes) {
      const ssize_t n = recv(peer, data.data() + got, bytes - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
  }
  // MSG_NOSIGNAL turns a vanished reader into a failed assertion instead of a SIGPIPE that would
  // end the test process.
  void WritePeer(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // A timeout of zero only polls, so this returns at once either way.
  bool EventSignalled() { return SystemDeviceApi().WaitEvent(event, 0) == kErrorSuccess; }
  uint32_t Issue(uint32_t code, std::vector<uint8_t>& data) {
    return SystemDeviceApi().IoControl(device, code, header, sizeof header, data.data(),
                                       static_cast<uint32_t>(data.size()), &overlapped);
  }

  // Declared first, so the variable is set before SetUp opens the device and restored after the
  // other members are gone.
  ScopedVariable limit{"HALVO_TIMEOUT_MS", "2000"};
  const halvo::testing::TempDirectory temp{"halvo-framing-test"};
  const std::string folder = temp.Path().string();
  NativeHandle device = kInvalidHandle;
  NativeHandle event = kInvalidHandle;
  int peer = -1;
  OverlappedRecord overlapped;
  // Passed unchanged behind the control code, and not const because a test alters a byte of it.
  uint8_t header[16] = {5, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0, 22, 0, 0, 0};
};

TEST_F(PosixFraming, AQuerySendsTheLengthAndReceivesTheData) {
  // IoControl waits for the answer, so the simulator's side needs a thread of its own.
  std::thread driver([this] {
    // 24 bytes are 4 of code, 16 of header and 4 of data length. A query sends the length 6 but
    // none of its buffer.
    const std::vector<uint8_t> request = ReadPeer(24);
    EXPECT_EQ(request, (std::vector<uint8_t>{0xDA, 0xE5, 0x22, 0, 5,  0, 0, 0, 1, 0, 0, 0,
                                             12,   0,    0,    0, 22, 0, 0, 0, 6, 0, 0, 0}));
    // Four status bytes, zero for success, then exactly the six bytes asked for.
    WritePeer({0, 0, 0, 0, 9, 8, 7, 6, 5, 4});
  });
  std::vector<uint8_t> data(6, 0);
  EXPECT_EQ(Issue(kQuery, data), kErrorSuccess);
  driver.join();
  EXPECT_EQ(data, (std::vector<uint8_t>{9, 8, 7, 6, 5, 4}));
  // The request completed inside IoControl: nothing signals the event, nobody needs to wait.
  EXPECT_FALSE(EventSignalled());
  uint32_t bytes = 0;
  EXPECT_EQ(SystemDeviceApi().OverlappedResult(device, &overlapped, &bytes), kErrorSuccess);
  EXPECT_EQ(bytes, 6u);
}

TEST_F(PosixFraming, ACommandSendsTheDataAndReceivesOnlyTheStatus) {
  std::vector<uint8_t> data = {0, 0, 0, 0, 1, 1};
  header[8] = 13;
  std::thread driver([this] {
    // 30 bytes are the 24 of a query plus the six of data. The comparison skips the first 20, code
    // and header, leaving the length and the data.
    const std::vector<uint8_t> request = ReadPeer(30);
    EXPECT_EQ(std::vector<uint8_t>(request.begin() + 20, request.end()),
              (std::vector<uint8_t>{6, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
    WritePeer({0, 0, 0, 0});
  });
  EXPECT_EQ(Issue(kCommand, data), kErrorSuccess);
  driver.join();
}

TEST_F(PosixFraming, AnErrorStatusFailsAtOnceWithoutSignallingTheEvent) {
  std::thread driver([this] {
    (void)ReadPeer(24);
    // The status is a Win32 error code in little-endian order; 87 is "invalid parameter". No data
    // follows an error status, so reading on for six bytes would stall.
    WritePeer({87, 0, 0, 0});
  });
  // The filler shows that a failed query leaves the caller's buffer as it was.
  std::vector<uint8_t> data(6, 0xAA);
  EXPECT_EQ(Issue(kQuery, data), kErrorInvalidParameter);
  driver.join();
  EXPECT_FALSE(EventSignalled());
  EXPECT_EQ(data, std::vector<uint8_t>(6, 0xAA));
  // The stream is still in step: the next request works.
  std::thread next([this] {
    (void)ReadPeer(24);
    WritePeer({0, 0, 0, 0, 1, 2, 3, 4, 5, 6});
  });
  // The listener is already closed, so this can succeed only on the same connection, with no stray
  // bytes left from the failed answer.
  EXPECT_EQ(Issue(kQuery, data), kErrorSuccess);
  next.join();
}

TEST_F(PosixFraming, ADriverThatGoesAwayMidAnswerBreaksTheHandle) {
  std::thread driver([this] {
    (void)ReadPeer(24);
    WritePeer({0, 0, 0, 0, 1, 2});  // status and part of the data, then gone
    close(peer);
    // Written on the driver's thread and read in TearDown, which the join below puts safely in
    // order.
    peer = -1;
  });
  std::vector<uint8_t> data(6, 0);
  EXPECT_EQ(Issue(kQuery, data), kErrorBrokenPipe);
  driver.join();
  // The next request connects again; nobody listens any more.
  EXPECT_EQ(Issue(kQuery, data), kErrorConnectionRefused);
  uint32_t bytes = 0;
  // The result follows the latest request on this record: the refused connect has replaced the
  // earlier broken pipe.
  EXPECT_EQ(SystemDeviceApi().OverlappedResult(device, &overlapped, &bytes),
            kErrorConnectionRefused);
}

// No thread plays the simulator here, so each call must fail on its arguments alone; a request
// that went out would find no answer.
TEST_F(PosixFraming, BadArgumentsFailWithoutARequest) {
  std::vector<uint8_t> tooLarge(64018);
  EXPECT_EQ(Issue(kCommand, tooLarge), kErrorInvalidParameter);
  std::vector<uint8_t> data(6);
  EXPECT_EQ(
      SystemDeviceApi().IoControl(kInvalidHandle, kQuery, header, 16, data.data(), 6, &overlapped),
      kErrorInvalidHandle);
  // The header must be exactly 16 bytes, so 15 is refused even though the buffer behind it is
  // larger.
  EXPECT_EQ(SystemDeviceApi().IoControl(device, kQuery, header, 15, data.data(), 6, &overlapped),
            kErrorInvalidParameter);
  // A null buffer is refused when its length is not zero.
  EXPECT_EQ(SystemDeviceApi().IoControl(device, kQuery, header, 16, nullptr, 6, &overlapped),
            kErrorInvalidParameter);
}

}  // namespace
}  // namespace halvo::os
