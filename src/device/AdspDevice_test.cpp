/*
 * Drives the device channel against an in-memory system that records the calls it receives and
 * answers from scripted results. A test sets up interfaces and result queues, runs an operation of
 * the channel, and then compares the return code, LastError, the text on standard error and the
 * recorded calls. The fake has to be in force before a channel is constructed, because the channel
 * takes its system calls and creates its event in the constructor. The tests go from construction
 * and opening through requests and their outcomes to closing, and end with the exception text.
 */
#include "device/AdspDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/client_timeout.h"

namespace {

namespace os = halvo::os;
using ::testing::ElementsAre;

// The three kinds of handle start at different values, so a handle in a recorded list shows what
// was closed. The call texts print them in decimal: the first device handle, 0x100, appears as
// "CloseHandle 256".
constexpr os::NativeHandle kSetHandle = 0x5E7;
constexpr os::NativeHandle kFirstDeviceHandle = 0x100;
constexpr os::NativeHandle kFirstEventHandle = 0xE00;

// A driver and its system calls, in memory. Every call is recorded in `calls` as a short text.
class FakeSystem : public os::DeviceApi {
 public:
  // One device interface as the fake driver offers it, with an answer for each of the three steps
  // that Open takes on it. The defaults describe an interface that opens; the tests fill the
  // members by position, so their order matters.
  struct Interface {
    uint32_t sizeQueryError = os::kErrorInsufficientBuffer;  // the usual answer of a size query
    uint32_t readError = os::kErrorSuccess;
    uint32_t openError = os::kErrorSuccess;
  };
  // What one IoControl call received. The header is copied, because the caller's header is reused
  // and rewritten by later requests; the data buffer is kept only as an address, to compare
  // identity and not content.
  struct Request {
    uint32_t code;
    AdspRequestHeader header;
    const void* data;
    uint32_t dataBytes;
    os::NativeHandle event;
  };

  uint32_t setError = os::kErrorSuccess;
  std::vector<Interface> interfaces;
  bool eventCreationFails = false;
  // What each request does at issue and at completion; once a queue is empty, success.
  std::deque<uint32_t> issueResults;
  // Taken only by OverlappedResult. A request that fails at issue or ends in a cancellation leaves
  // its entry here for the next request, unless the test clears the queue.
  std::deque<uint32_t> completionResults;
  std::deque<uint32_t> waitResults;    // once empty: signalled in time
  std::deque<uint32_t> cancelResults;  // once empty: cancelled
  std::function<void()> onIoControl;   // e.g. to throw

  std::vector<std::string> calls;
  std::vector<Request> requests;
  std::vector<os::NativeHandle> closed;
  int waits = 0;
  std::vector<uint32_t> waitLimits;
  int cancels = 0;
  // Sets opened less sets closed: 0 after Open means that the set was released, on the failing
  // paths too.
  int setsOpen = 0;

  uint32_t OpenInterfaceSet(const os::Guid& interfaceClass, os::NativeHandle* set) override {
    EXPECT_EQ(std::memcmp(&interfaceClass, &kAdspInterfaceClass, sizeof interfaceClass), 0);
    calls.push_back("OpenInterfaceSet");
    // A failed call hands out no set, so it must not raise the count that CloseInterfaceSet
    // lowers.
    if (setError != os::kErrorSuccess) return setError;
    ++setsOpen;
    *set = kSetHandle;
    return os::kErrorSuccess;
  }
  void CloseInterfaceSet(os::NativeHandle set) override {
    EXPECT_EQ(set, kSetHandle);
    calls.push_back("CloseInterfaceSet");
    --setsOpen;
  }
  uint32_t EnumInterface(os::NativeHandle, const os::Guid&, uint32_t index,
                         os::InterfaceEntry* entry) override {
    // The caller has to pass an entry whose size is already filled in; the channel relies on a
    // default-constructed entry for that.
    EXPECT_EQ(entry->size, sizeof(os::InterfaceEntry));
    calls.push_back("EnumInterface " + std::to_string(index));
    // The walk in Open has no count to go by and stops at the first enumeration error, so this
    // answer is what ends it.
    if (index >= interfaces.size()) return os::kErrorNoMoreItems;
    // The index travels in the entry, so the two detail calls can tell which interface they are
    // asked about.
    entry->reserved = index;
    return os::kErrorSuccess;
  }
  uint32_t QueryInterfaceDetailSize(os::NativeHandle, const os::InterfaceEntry& entry,
                                    uint32_t* requiredBytes) override {
    const Interface& item = interfaces.at(entry.reserved);
    // The channel goes on to read the detail record after either of these answers, so both have to
    // report a size. The record is just the 4-byte index of the interface.
    if (item.sizeQueryError == os::kErrorSuccess ||
        item.sizeQueryError == os::kErrorInsufficientBuffer)
      *requiredBytes = sizeof(uint32_t);
    return item.sizeQueryError;
  }
  uint32_t ReadInterfaceDetail(os::NativeHandle, const os::InterfaceEntry& entry, void* record,
                               uint32_t recordBytes) override {
    EXPECT_EQ(recordBytes, sizeof(uint32_t));
    const Interface& item = interfaces.at(entry.reserved);
    if (item.readError != os::kErrorSuccess) return item.readError;
    const auto index = static_cast<uint32_t>(entry.reserved);
    // Stands in for the device path: OpenDevice reads the index back, so the text "OpenDevice 1"
    // proves that the record of the second interface reached the open call.
    std::memcpy(record, &index, sizeof index);
    return os::kErrorSuccess;
  }
  uint32_t OpenDevice(const void* detailRecord, os::NativeHandle* device) override {
    uint32_t index = 0;
    std::memcpy(&index, detailRecord, sizeof index);
    // Recorded before the outcome is decided, so a refused open shows up in the calls as well.
    calls.push_back("OpenDevice " + std::to_string(index));
    if (interfaces.at(index).openError != os::kErrorSuccess) return interfaces[index].openError;
    *device = kFirstDeviceHandle + m_nOpened++;
    return os::kErrorSuccess;
  }
  os::NativeHandle CreateAutoResetEvent() override {
    calls.push_back("CreateAutoResetEvent");
    // Successive events get successive handles; a failed creation uses up none.
    return eventCreationFails ? os::kInvalidHandle : kFirstEventHandle + m_nEvents++;
  }
  void CloseHandle(os::NativeHandle handle) override {
    calls.push_back("CloseHandle " + std::to_string(handle));
    closed.push_back(handle);
  }
  uint32_t IoControl(os::NativeHandle, uint32_t code, const void* input, uint32_t inputBytes,
                     void* output, uint32_t outputBytes,
                     os::OverlappedRecord* overlapped) override {
    EXPECT_EQ(inputBytes, sizeof(AdspRequestHeader));
    // Runs before the request is recorded, so a hook that throws leaves `requests` without an
    // entry for it.
    if (onIoControl) onIoControl();
    Request request{code, {}, output, outputBytes, overlapped->event};
    std::memcpy(&request.header, input, sizeof request.header);
    requests.push_back(request);
    return Next(issueResults);
  }
  uint32_t WaitEvent(os::NativeHandle, uint32_t timeoutMs) override {
    ++waits;
    waitLimits.push_back(timeoutMs);
    return Next(waitResults);
  }
  uint32_t CancelRequest(os::NativeHandle, os::OverlappedRecord*) override {
    ++cancels;
    // The default differs from the other queues because success has a special meaning here: it
    // says that the request completed before it could be cancelled, and the channel then reports
    // success.
    return cancelResults.empty() ? os::kErrorOperationAborted : Next(cancelResults);
  }
  uint32_t OverlappedResult(os::NativeHandle, os::OverlappedRecord*, uint32_t* bytes) override {
    *bytes = 0;
    return Next(completionResults);
  }

 private:
  // Takes the oldest scripted result, or gives success once the script has run out, so a test only
  // lists the answers that matter to it.
  static uint32_t Next(std::deque<uint32_t>& results) {
    if (results.empty()) return os::kErrorSuccess;
    const uint32_t result = results.front();
    results.pop_front();
    return result;
  }
  os::NativeHandle m_nOpened = 0;
  os::NativeHandle m_nEvents = 0;
};

// The order of the members carries the lifetimes. The channel keeps a reference to the fake and
// closes its handles through it when destroyed, so m_pDevice is declared last and goes first, then
// the scope, then the fake itself.
class AdspDeviceTest : public ::testing::Test {
 protected:
  // The device is made after the fake is in force, as the session makes it.
  AdspDevice& Device() {
    // Created on first use, so a test can still change the fake beforehand, for example to make
    // the creation of the event fail.
    if (!m_pDevice) m_pDevice = std::make_unique<AdspDevice>();
    return *m_pDevice;
  }
  AdspDevice& OpenedDevice() {
    // Leaves exactly one interface: a default one that opens when none was set up, or the first of
    // those already there.
    system.interfaces.resize(1);
    EXPECT_EQ(Device().Open(), kAdspSuccess);
    return Device();
  }
  // Open with standard error captured; returns what was written there.
  std::string OpenCapturingStderr(int32_t expected) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Device().Open(), expected);
    return ::testing::internal::GetCapturedStderr();
  }
  void DestroyDevice() { m_pDevice.reset(); }

  FakeSystem system;
  os::ScopedDeviceApi scope{system};
  AdspRequestHeader header{5, 1, 0, 0};

 private:
  std::unique_ptr<AdspDevice> m_pDevice;
};

TEST_F(AdspDeviceTest, ConstructionCreatesTheEventAndOpensNothing) {
  AdspDevice& device = Device();
  // ElementsAre compares the whole list, so this also shows that construction made no other system
  // call.
  EXPECT_THAT(system.calls, ElementsAre("CreateAutoResetEvent"));
  EXPECT_EQ(device.EventHandle(), kFirstEventHandle);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.DeviceHandle(), os::kInvalidHandle);
  EXPECT_EQ(device.LastError(), 0u);
}

TEST_F(AdspDeviceTest, NoDeviceGivesTwoAndExactlyOneErrorLine) {
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened), "ERROR: Failed to find the device\n");
  EXPECT_FALSE(Device().IsOpen());
  EXPECT_EQ(system.setsOpen, 0) << "the device set is released";
}

TEST_F(AdspDeviceTest, ADeviceSetThatCannotBeBuiltNamesTheCall) {
  system.setError = os::kErrorAccessDenied;
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened),
            "ERROR: WinApiException SetupDiGetClassDevs 0x5\n");
}

// Each row builds its own fake, because the channel must be made under the system it is to use. An
// interface is passed over when its size query fails with an unexpected error or its record cannot
// be read. For {noPath, detailFails, ok, ok} indexes 0 and 1 are skipped, 2 is opened and 3 is not
// reached.
TEST_F(AdspDeviceTest, TheWalkTakesTheFirstInterfaceThatReportsItsPath) {
  struct Row {
    const char* name;
    std::vector<FakeSystem::Interface> interfaces;
    const char* opened;  // null: none found
  };
  const FakeSystem::Interface ok{};
  const FakeSystem::Interface noPath{os::kErrorInvalidData, 0, 0};
  // A size query that succeeds outright is as good as one that reports a short buffer, since both
  // deliver the size.
  const FakeSystem::Interface sizeQuerySucceeds{os::kErrorSuccess, 0, 0};
  const FakeSystem::Interface detailFails{os::kErrorInsufficientBuffer, os::kErrorNotFound, 0};
  const std::vector<Row> rows = {
      {"one interface", {ok}, "OpenDevice 0"},
      {"first without a path", {noPath, ok}, "OpenDevice 1"},
      {"first whose detail record cannot be filled", {detailFails, ok}, "OpenDevice 1"},
      {"a size query that succeeds", {sizeQuerySucceeds, ok}, "OpenDevice 0"},
      {"two without a path", {noPath, detailFails, ok, ok}, "OpenDevice 2"},
      {"none with a path", {noPath, detailFails}, nullptr},
  };
  for (const Row& row : rows) {
    FakeSystem fake;
    fake.interfaces = row.interfaces;
    // Declared after the fake and before the device, so at the end of the row the device closes
    // its handles while the fake still exists.
    os::ScopedDeviceApi rowScope(fake);
    AdspDevice device;
    ::testing::internal::CaptureStderr();
    const int32_t result = device.Open();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> opens;
    for (const std::string& call : fake.calls) {
      // Only the open calls matter here; the number of enumeration steps differs from row to row.
      if (call.starts_with("OpenDevice")) opens.push_back(call);
    }
    if (row.opened != nullptr) {
      EXPECT_EQ(result, kAdspSuccess) << row.name;
      EXPECT_THAT(opens, ElementsAre(row.opened)) << row.name;
      EXPECT_EQ(errors, "") << row.name;
    } else {
      EXPECT_EQ(result, kAdspDeviceNotOpened) << row.name;
      EXPECT_TRUE(opens.empty()) << row.name;
      EXPECT_EQ(errors, "ERROR: Failed to find the device\n") << row.name;
    }
    EXPECT_EQ(fake.setsOpen, 0) << row.name;
  }
}

TEST_F(AdspDeviceTest, TheDeviceSetIsReleasedBeforeTheDeviceIsOpened) {
  OpenedDevice();
  // The order is the point: the detail record is the channel's own memory, so the set can be given
  // back before the path in it is used.
  EXPECT_THAT(system.calls, ElementsAre("CreateAutoResetEvent", "OpenInterfaceSet",
                                        "EnumInterface 0", "CloseInterfaceSet", "OpenDevice 0"));
}

TEST_F(AdspDeviceTest, APathThatDoesNotOpenGivesTwoAndTheCreateFileText) {
  system.interfaces = {{os::kErrorInsufficientBuffer, 0, os::kErrorAccessDenied}};
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened), "ERROR: WinApiException CreateFile 0x5\n");
  EXPECT_FALSE(Device().IsOpen());
}

TEST_F(AdspDeviceTest, ReopeningClosesThePreviousHandleAfterTheNewOpen) {
  AdspDevice& device = OpenedDevice();
  // Drops the creation of the event and the first opening, so the list below holds the second Open
  // alone.
  system.calls.clear();
  ASSERT_EQ(device.Open(), kAdspSuccess);
  EXPECT_THAT(system.calls,
              ElementsAre("OpenInterfaceSet", "EnumInterface 0", "CloseInterfaceSet",
                          "OpenDevice 0", "CloseHandle " + std::to_string(kFirstDeviceHandle)));
  // The fake numbers its opens, so the second one yields 0x101; the old 0x100 is the handle closed
  // above.
  EXPECT_EQ(device.DeviceHandle(), kFirstDeviceHandle + 1);
}

TEST_F(AdspDeviceTest, AFailedReopenStillClosesThePreviousHandle) {
  AdspDevice& device = OpenedDevice();
  // The interface is still found but now refuses to open. The channel takes over an invalid handle
  // in place of the old one, which closes the old one even though nothing replaces it.
  system.interfaces[0].openError = os::kErrorFileNotFound;
  EXPECT_EQ(OpenCapturingStderr(kAdspDeviceNotOpened), "ERROR: WinApiException CreateFile 0x2\n");
  EXPECT_THAT(system.closed, ElementsAre(kFirstDeviceHandle));
  EXPECT_FALSE(device.IsOpen());
}

TEST_F(AdspDeviceTest, AnExceptionInsideOpenBecomesTheErrorLine) {
  // Fails in the middle of the walk, while the device set is open. Open is noexcept, so the
  // exception has to become a result inside it, and the set has to be released as the stack
  // unwinds.
  struct ThrowingSystem : FakeSystem {
    uint32_t EnumInterface(os::NativeHandle, const os::Guid&, uint32_t,
                           os::InterfaceEntry*) override {
      throw std::runtime_error("enumeration broke");
    }
  } throwing;
  os::ScopedDeviceApi throwingScope(throwing);
  AdspDevice device;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(device.Open(), kAdspDeviceNotOpened);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: enumeration broke\n");
  EXPECT_EQ(throwing.setsOpen, 0);
}

TEST_F(AdspDeviceTest, CommandsOutsideTenToSeventeenAreNotSent) {
  AdspDevice& device = OpenedDevice();
  // Plants a known LastError through a request that fails at issue. The rejected commands below
  // must leave this value standing, which a LastError of 0 could not show as clearly.
  system.issueResults = {os::kErrorGenFailure};
  header.command = 12;
  uint8_t data[6] = {};
  ASSERT_EQ(device.Exchange(kAdspIoctlQuery, header, data, 6), kAdspRequestFailed);
  for (int32_t command : {9, 18, 0, -1, INT_MIN, INT_MAX}) {
    header.command = command;
    // A value that Exchange would not compute for 6 bytes (that would be 22), so it shows that the
    // header was left untouched.
    header.totalSize = 0xDEADBEEF;
    EXPECT_EQ(device.Exchange(kAdspIoctlQuery, header, data, 6), kAdspCommandOutOfRange) << command;
    EXPECT_EQ(header.totalSize, 0xDEADBEEFu) << command;
    EXPECT_EQ(device.LastError(), os::kErrorGenFailure) << command;
  }
  // The one request is the planted failure; none of the six rejected commands reached the system.
  EXPECT_EQ(system.requests.size(), 1u);
}

TEST_F(AdspDeviceTest, CommandSeventeenIsSent) {
  AdspDevice& device = OpenedDevice();
  // The upper end of the accepted range has no operation of its own, so Exchange is called
  // directly. The total is 3 data bytes + 16 header bytes = 19.
  header.command = 17;
  uint8_t data[3] = {};
  EXPECT_EQ(device.Exchange(kAdspIoctlCommand, header, data, 3), kAdspSuccess);
  ASSERT_EQ(system.requests.size(), 1u);
  EXPECT_EQ(system.requests[0].header.command, 17);
  EXPECT_EQ(system.requests[0].header.totalSize, 19u);
}

TEST_F(AdspDeviceTest, EachCommandOperationSendsItsCodeCommandAndSize) {
  AdspDevice& device = OpenedDevice();
  AdspApiVersion version{};
  AdspModuleInfo info{};
  AdspModuleStatus status{};
  // On the heap because the record takes 64017 bytes.
  auto request = std::make_unique<AdspParameterRequest>();
  struct Row {
    std::function<int32_t()> call;
    uint32_t code;
    int32_t command;
    const void* data;
    uint32_t bytes;
  };
  const std::vector<Row> rows = {
      {[&] { return device.GetAPIVersion(header, version); }, kAdspIoctlQuery, 10, &version, 6},
      {[&] { return device.GetModuleInfo(header, info); }, kAdspIoctlQuery, 11, &info, 132},
      {[&] { return device.GetStatus(header, status); }, kAdspIoctlQuery, 12, &status, 6},
      {[&] { return device.SetStatus(header, status); }, kAdspIoctlCommand, 13, &status, 6},
      {[&] { return device.SetParameter(header, *request); }, kAdspIoctlCommand, 14, request.get(),
       64017},
  };
  for (const Row& row : rows) {
    system.requests.clear();
    EXPECT_EQ(row.call(), kAdspSuccess) << row.command;
    ASSERT_EQ(system.requests.size(), 1u) << row.command;
    const FakeSystem::Request& sent = system.requests[0];
    EXPECT_EQ(sent.code, row.code) << row.command;
    EXPECT_EQ(sent.header.moduleId, 5u);
    EXPECT_EQ(sent.header.instance, 1u);
    EXPECT_EQ(sent.header.command, row.command);
    // The total covers the header too: 6 + 16 = 22 for a status, 64017 + 16 = 64033 for a
    // parameter request.
    EXPECT_EQ(sent.header.totalSize, row.bytes + 16) << row.command;
    EXPECT_EQ(sent.data, row.data) << row.command;
    EXPECT_EQ(sent.dataBytes, row.bytes) << row.command;
    EXPECT_EQ(sent.event, device.EventHandle()) << "the overlapped record carries the event";
  }
  // Exchange writes the total into the caller's own header, which still holds the value of the
  // last row.
  EXPECT_EQ(header.totalSize, 64017u + 16u);
}

// Each row scripts one result for every stage a request can pass and states which stages should be
// reached. Only a pending request is waited for, and only a wait that ends in kErrorTimeout leads
// to a cancellation. After that, a cancel outcome of 31 is still reported as a timeout, while
// success counts as a completed request. A wait that fails with 6 is no timeout, so the result is
// fetched as usual.
TEST_F(AdspDeviceTest, OutcomesOfARequest) {
  struct Row {
    const char* name;
    uint32_t issued;
    uint32_t waited;
    uint32_t cancelled;
    uint32_t completed;
    int32_t result;
    uint32_t lastError;
    int waits;
    int cancels;
  };
  constexpr uint32_t kOk = os::kErrorSuccess;
  constexpr uint32_t kPending = os::kErrorIoPending;
  constexpr uint32_t kTimeout = os::kErrorTimeout;
  constexpr uint32_t kAborted = os::kErrorOperationAborted;
  const std::vector<Row> rows = {
      // A request that completed at once has its result already: no wait for the signal.
      {"completed at once", kOk, kOk, kAborted, 0, kAdspSuccess, 0, 0, 0},
      {"pending, then success", kPending, kOk, kAborted, 0, kAdspSuccess, 0, 1, 0},
      {"pending, then a failure", kPending, kOk, kAborted, 1167, kAdspRequestFailed, 1167, 1, 0},
      {"completed at once, result an error", kOk, kOk, kAborted, 31, kAdspRequestFailed, 31, 0, 0},
      {"failed at once: no wait", 31, kOk, kAborted, 0, kAdspRequestFailed, 31, 0, 0},
      {"refused as invalid at once", 87, kOk, kAborted, 0, kAdspRequestFailed, 87, 0, 0},
      {"pending past the limit: cancelled", kPending, kTimeout, kAborted, 0, kAdspRequestFailed,
       kTimeout, 1, 1},
      {"past the limit, failed before the cancellation", kPending, kTimeout, 31, 0,
       kAdspRequestFailed, kTimeout, 1, 1},
      {"past the limit, completed before the cancellation", kPending, kTimeout, kOk, 0,
       kAdspSuccess, 0, 1, 1},
      {"a failed wait is passed over", kPending, 6, kAborted, 0, kAdspSuccess, 0, 1, 0},
  };
  AdspDevice& device = OpenedDevice();
  AdspModuleStatus status{};
  for (const Row& row : rows) {
    // Assigning replaces what the previous row left: a request that fails at issue, for example,
    // uses none of its wait, cancel and completion results.
    system.issueResults = {row.issued};
    system.waitResults = {row.waited};
    system.cancelResults = {row.cancelled};
    system.completionResults = {row.completed};
    system.waits = 0;
    system.cancels = 0;
    EXPECT_EQ(device.GetStatus(header, status), row.result) << row.name;
    EXPECT_EQ(device.LastError(), row.lastError) << row.name;
    EXPECT_EQ(system.waits, row.waits) << row.name;
    EXPECT_EQ(system.cancels, row.cancels) << row.name;
    // A row that stopped before OverlappedResult still has its completion entry queued. With it
    // gone, the follow-up request runs on the default answers and succeeds at once.
    system.completionResults.clear();
    // The next successful request clears the error.
    EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess) << row.name;
    EXPECT_EQ(device.LastError(), 0u) << row.name;
  }
}

TEST_F(AdspDeviceTest, EveryWaitHasTheHostsLimit) {
  AdspDevice& device = OpenedDevice();
  AdspModuleStatus status{};
  // The request has to stay pending, because one that completes at issue is not waited for and
  // would record no limit.
  system.issueResults = {os::kErrorIoPending};
  system.waitLimits.clear();
  EXPECT_EQ(device.GetStatus(header, status), kAdspSuccess);
  // The braces make a vector with one element, the limit itself, so this also checks that there
  // was exactly one wait. The channel read that limit during Open.
  EXPECT_EQ(system.waitLimits,
            std::vector<uint32_t>{static_cast<uint32_t>(os::ClientTimeout().count())});
}

TEST_F(AdspDeviceTest, ABadDataBufferFailsWithoutARequest) {
  AdspDevice& device = OpenedDevice();
  // The command has to lie in the accepted range, because that check comes first and would answer
  // kAdspCommandOutOfRange before the buffer is looked at.
  header.command = 12;
  header.totalSize = 7;
  uint8_t data[6] = {};
  EXPECT_EQ(device.Exchange(kAdspIoctlQuery, header, data, -1), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), os::kErrorInvalidParameter);
  EXPECT_EQ(device.Exchange(kAdspIoctlQuery, header, nullptr, 6), kAdspRequestFailed);
  // Both refusals come before the total is written, so the 7 is still there.
  EXPECT_EQ(header.totalSize, 7u);
  EXPECT_TRUE(system.requests.empty());
  // A null buffer is accepted when its size is 0; the request then consists of the header alone,
  // with a total of 0 + 16 = 16.
  EXPECT_EQ(device.Exchange(kAdspIoctlQuery, header, nullptr, 0), kAdspSuccess);
  EXPECT_EQ(header.totalSize, 16u);
}

TEST_F(AdspDeviceTest, ARequestOnANeverOpenedDeviceFailsAtOnce) {
  AdspModuleStatus status{};
  EXPECT_EQ(Device().GetStatus(header, status), kAdspRequestFailed);
  EXPECT_EQ(Device().LastError(), os::kErrorInvalidHandle);
  // The total, 6 + 16 = 22, is written before the missing device is noticed, so it changes
  // although nothing is sent.
  EXPECT_EQ(header.totalSize, 22u);
  EXPECT_TRUE(system.requests.empty());
}

TEST_F(AdspDeviceTest, AChannelWithoutAnEventCarriesNoRequest) {
  // Has to be set before the device is first used, since the constructor creates the event.
  system.eventCreationFails = true;
  AdspDevice& device = OpenedDevice();
  AdspModuleStatus status{};
  EXPECT_EQ(device.GetStatus(header, status), kAdspRequestFailed);
  EXPECT_EQ(device.LastError(), os::kErrorInvalidHandle);
  EXPECT_TRUE(system.requests.empty());
  device.Close();
  // The event handle was invalid from the start, so closing leaves only the device handle to give
  // back.
  EXPECT_THAT(system.closed, ElementsAre(kFirstDeviceHandle));
}

TEST_F(AdspDeviceTest, AnExceptionDuringARequestGivesThreeAndTheErrorLine) {
  AdspDevice& device = OpenedDevice();
  // Thrown from inside the issue call. Exchange and the command operations are noexcept, so
  // without the catch in Exchange this would end the program.
  system.onIoControl = [] { throw std::runtime_error("driver gone"); };
  AdspModuleStatus status{};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(device.GetStatus(header, status), kAdspRequestFailed);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: driver gone\n");
}

TEST_F(AdspDeviceTest, CloseOnANeverOpenedDeviceClosesOnlyTheEventAndOnce) {
  AdspDevice& device = Device();
  device.Close();
  EXPECT_THAT(system.closed, ElementsAre(kFirstEventHandle));
  EXPECT_EQ(device.EventHandle(), os::kInvalidHandle);
  // The handles are invalid after the first Close, so neither this second call nor the destructor
  // closes the event again.
  device.Close();
  DestroyDevice();
  EXPECT_THAT(system.closed, ElementsAre(kFirstEventHandle));
}

TEST_F(AdspDeviceTest, CloseClosesTheEventThenTheDevice) {
  OpenedDevice();
  // Close is not called here; the destructor does it, and the list shows the event going before
  // the device.
  DestroyDevice();
  EXPECT_THAT(system.closed, ElementsAre(kFirstEventHandle, kFirstDeviceHandle));
}

TEST(WinApiException, TextNamesTheCallAndTheErrorInLowerCaseHex) {
  struct Row {
    const char* function;
    uint32_t code;
    const char* text;
  };
  for (const Row& row : std::vector<Row>{
           {"CreateFile", 5, "WinApiException CreateFile 0x5"},
           {"SetupDiGetClassDevs", 0xE000020B, "WinApiException SetupDiGetClassDevs 0xe000020b"},
           {"CreateFile", 0, "WinApiException CreateFile 0x0"},
           {"CreateFile", 0xFFFFFFFF, "WinApiException CreateFile 0xffffffff"},
       }) {
    const WinApiException error(row.function, row.code);
    EXPECT_STREQ(error.what(), row.text);
    // The first call composes the text and stores it; the second returns the stored one.
    EXPECT_STREQ(error.what(), row.text) << "asked twice";
    EXPECT_EQ(error.FunctionName(), row.function);
    EXPECT_EQ(error.ErrorCode(), row.code);
    const std::runtime_error& base = error;
    // Open catches by reference to std::exception, so the full text has to come through a base
    // reference and not only through the class itself.
    EXPECT_STREQ(base.what(), row.text);
  }
}

}  // namespace
