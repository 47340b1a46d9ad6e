// The Win32 body's bounded wait and cancellation on a request that really stays under way: a
// named pipe transaction (FSCTL_PIPE_TRANSCEIVE, an I/O control request like the driver's) whose
// server does not answer until the test lets it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "os/device_interface.h"

namespace halvo::os {
namespace {

constexpr uint32_t kPipeTransceive = 0x0011C017;  // FSCTL_PIPE_TRANSCEIVE
// Long enough to measure, short enough to keep the test quick.
constexpr uint32_t kLimitMs = 200;

// Holds both ends of one pipe in a single process, with the client end standing in for the device.
// A test calls Issue, which leaves the request pending because the server is silent, and then
// either lets the wait run out or calls Answer. The record and buffers are members so that they
// outlive the pending request.
class PendingRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side from meeting on one name.
    const std::wstring name =
        L"\\\\.\\pipe\\halvo-timeout-test-" + std::to_wstring(GetCurrentProcessId());
    // One instance is allowed, so TearDown must close this end before the next test can create it.
    // Message type is needed for a pipe transaction.
    m_hServer =
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(m_hServer, INVALID_HANDLE_VALUE);
    // Opening the client end also connects the waiting instance, so the server needs no separate
    // connect step.
    m_hClient = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(m_hClient, INVALID_HANDLE_VALUE);
    // A client handle starts in byte-read mode, in which a transaction is refused.
    DWORD mode = PIPE_READMODE_MESSAGE;
    ASSERT_TRUE(SetNamedPipeHandleState(m_hClient, &mode, nullptr, nullptr));
    m_hEvent = Api().CreateAutoResetEvent();
    ASSERT_NE(m_hEvent, kInvalidHandle);
    // Completion signals this event, the same one the tests pass to WaitEvent.
    m_Overlapped.event = m_hEvent;
  }
  void TearDown() override {
    if (m_hEvent != kInvalidHandle) Api().CloseHandle(m_hEvent);
    if (m_hClient != INVALID_HANDLE_VALUE) CloseHandle(m_hClient);
    if (m_hServer != INVALID_HANDLE_VALUE) CloseHandle(m_hServer);
  }
  static DeviceApi& Api() { return SystemDeviceApi(); }
  NativeHandle Client() const { return reinterpret_cast<NativeHandle>(m_hClient); }
  uint32_t Issue() {
    return Api().IoControl(Client(), kPipeTransceive, m_Request, sizeof m_Request, m_Reply,
                           sizeof m_Reply, &m_Overlapped);
  }
  // The server takes the request and answers `bytes` bytes.
  void Answer(DWORD bytes) {
    char request[sizeof m_Request];
    DWORD got = 0;
    OVERLAPPED read{};
    // One manual-reset event serves the read and then the write, since each operation resets it
    // when it starts.
    read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ReadFile(m_hServer, request, sizeof request, &got, &read)) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
      // Waits to the end, because the system writes to locals of this function until the read
      // completes.
      ASSERT_TRUE(GetOverlappedResult(m_hServer, &read, &got, TRUE));
    }
    // The rest of the array is zero; bytes may be at most 16.
    const char answer[16] = "answer";
    DWORD written = 0;
    OVERLAPPED write{};
    write.hEvent = read.hEvent;
    if (!WriteFile(m_hServer, answer, bytes, &written, &write)) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
      ASSERT_TRUE(GetOverlappedResult(m_hServer, &write, &written, TRUE));
    }
    CloseHandle(read.hEvent);
  }

  HANDLE m_hServer = INVALID_HANDLE_VALUE;
  HANDLE m_hClient = INVALID_HANDLE_VALUE;
  NativeHandle m_hEvent = kInvalidHandle;
  OverlappedRecord m_Overlapped;
  uint8_t m_Request[16] = {1, 2, 3};
  uint8_t m_Reply[16] = {};
};

TEST_F(PendingRequest, AWaitPastTheLimitEndsAndTheCancelledRequestLetsGoOfItsBuffers) {
  ASSERT_EQ(Issue(), kErrorIoPending);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Api().WaitEvent(m_hEvent, kLimitMs), kErrorTimeout);
  const auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound is 180 ms, as a wait can end slightly early on a clock tick; the upper bound
  // of 2200 ms leaves room for a busy machine.
  EXPECT_GE(waited, std::chrono::milliseconds(kLimitMs - 20));
  EXPECT_LT(waited, std::chrono::milliseconds(kLimitMs + 2000));
  // The aborted status comes from the completed request, so the members may be destroyed after
  // this.
  EXPECT_EQ(Api().CancelRequest(Client(), &m_Overlapped), kErrorOperationAborted);
}

TEST_F(PendingRequest, ARequestAnsweredInTimeCompletes) {
  ASSERT_EQ(Issue(), kErrorIoPending);
  Answer(6);
  EXPECT_EQ(Api().WaitEvent(m_hEvent, 5000), kErrorSuccess);
  uint32_t bytes = 0;
  EXPECT_EQ(Api().OverlappedResult(Client(), &m_Overlapped, &bytes), kErrorSuccess);
  EXPECT_EQ(bytes, 6u);
  // Only six letters arrive; the terminator comes from the zeros m_Reply started with.
  EXPECT_STREQ(reinterpret_cast<const char*>(m_Reply), "answer");
}

TEST_F(PendingRequest, ACancellationThatComesTooLateKeepsTheRequestsOutcome) {
  ASSERT_EQ(Issue(), kErrorIoPending);
  Answer(6);
  EXPECT_EQ(Api().WaitEvent(m_hEvent, 5000), kErrorSuccess);
  // The earlier wait has already consumed the event, yet this does not block: the record no longer
  // reads as pending.
  EXPECT_EQ(Api().CancelRequest(Client(), &m_Overlapped), kErrorSuccess);
}

}  // namespace
}  // namespace halvo::os
