// Device interfaces: enumerate the present interfaces of a device-interface class, read an
// interface's device path, open it for overlapped I/O and carry I/O control requests with an event,
// each within a time limit.
//
// Win32 body: SetupAPI (SetupDiGetClassDevsW, SetupDiEnumDeviceInterfaces,
// SetupDiGetDeviceInterfaceDetailW), CreateFileW, DeviceIoControl, WaitForSingleObject and
// GetOverlappedResult. POSIX body: the simulated DSP driver's Unix-domain sockets, one per
// interface, under $HALVO_DEVICE_ROOT/{class GUID}/ (docs/adspsim.md has the framing). There a
// request completes, fails or runs out of time (os/client_timeout.h) inside IoControl.
//
// Every call goes through a `DeviceApi` object that a test can replace (`ScopedDeviceApi`), so
// that any single system call can be made to fail. Calls report Win32-style system error numbers on
// both targets (0 = success, the `kError...` constants below); the POSIX body translates errno in
// one place. No call throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvo::os {

// A system handle as an integer wide enough for a pointer (HANDLE, HDEVINFO, a file descriptor).
using NativeHandle = std::uintptr_t;
// The invalid handle value: all bits set, as INVALID_HANDLE_VALUE.
inline constexpr NativeHandle kInvalidHandle = ~NativeHandle{0};

// Win32 system error numbers, reported by both bodies.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorInvalidFunction = 1;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorTooManyOpenFiles = 4;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorInvalidData = 13;
inline constexpr uint32_t kErrorNotReady = 21;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorNotSupported = 50;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorBrokenPipe = 109;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorBusy = 170;
inline constexpr uint32_t kErrorFilenameExcedRange = 206;
inline constexpr uint32_t kErrorNoMoreItems = 259;
inline constexpr uint32_t kErrorOperationAborted = 995;
inline constexpr uint32_t kErrorIoPending = 997;
inline constexpr uint32_t kErrorNotFound = 1168;
inline constexpr uint32_t kErrorConnectionRefused = 1225;
inline constexpr uint32_t kErrorTimeout = 1460;

// A GUID with the field layout of the system's GUID.
struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16);
static_assert(offsetof(Guid, data1) == 0 && offsetof(Guid, data2) == 4 &&
              offsetof(Guid, data3) == 6 && offsetof(Guid, data4) == 8);

// Length of the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" without its terminator.
inline constexpr std::size_t kGuidTextLength = 38;
// Writes the registry form of `guid` (upper-case hexadecimal, braces) and a terminating NUL.
void FormatGuid(const Guid& guid, char (&text)[kGuidTextLength + 1]);

// The system's overlapped-I/O record, field for field (OVERLAPPED). All zero when constructed.
struct OverlappedRecord {
  std::uintptr_t internal = 0;      // status of the request, written by the system
  std::uintptr_t internalHigh = 0;  // bytes transferred, written by the system
  uint32_t offset = 0;              // file position: unused for devices
  uint32_t offsetHigh = 0;
  NativeHandle event = kInvalidHandle;  // signalled when the request completes
};
static_assert(offsetof(OverlappedRecord, internal) == 0);
static_assert(offsetof(OverlappedRecord, internalHigh) == sizeof(std::uintptr_t));
static_assert(offsetof(OverlappedRecord, offset) == 2 * sizeof(std::uintptr_t));
static_assert(offsetof(OverlappedRecord, offsetHigh) == 2 * sizeof(std::uintptr_t) + 4);
static_assert(offsetof(OverlappedRecord, event) == 2 * sizeof(std::uintptr_t) + 8);
static_assert(sizeof(OverlappedRecord) == 3 * sizeof(std::uintptr_t) + 8);

// One entry of an interface set (SP_DEVICE_INTERFACE_DATA), filled by `EnumInterface`.
struct InterfaceEntry {
  uint32_t size = sizeof(InterfaceEntry);  // set by the caller before the enumeration call
  Guid interfaceClass{};
  uint32_t flags = 0;
  std::uintptr_t reserved = 0;  // the body's own reference to the interface
};
static_assert(offsetof(InterfaceEntry, size) == 0 &&
              offsetof(InterfaceEntry, interfaceClass) == 4 &&
              offsetof(InterfaceEntry, flags) == 20 && offsetof(InterfaceEntry, reserved) == 24);
static_assert(sizeof(InterfaceEntry) == 24 + sizeof(std::uintptr_t));

// The operating system's device-interface calls. Every member reports 0 on success or a Win32
// system error number, writes its out parameters only on success, and never throws.
class DeviceApi {
 public:
  DeviceApi() = default;
  DeviceApi(const DeviceApi&) = delete;
  DeviceApi& operator=(const DeviceApi&) = delete;
  virtual ~DeviceApi() = default;

  // The set of present interfaces of `interfaceClass` (present devices only, no enumerator, no
  // window). An empty set is a success. Release it with `CloseInterfaceSet`.
  [[nodiscard]] virtual uint32_t OpenInterfaceSet(const Guid& interfaceClass,
                                                  NativeHandle* set) = 0;
  virtual void CloseInterfaceSet(NativeHandle set) = 0;

  // Fills `entry` (its `size` member set by the caller) for the interface at `index` of the set.
  // kErrorNoMoreItems when no interface has that index.
  [[nodiscard]] virtual uint32_t EnumInterface(NativeHandle set, const Guid& interfaceClass,
                                               uint32_t index, InterfaceEntry* entry) = 0;

  // Size query for the interface's detail record, the record that holds its device path. As the
  // system does, a successful query usually reports kErrorInsufficientBuffer with *requiredBytes
  // set; any other error means the interface cannot report its path.
  [[nodiscard]] virtual uint32_t QueryInterfaceDetailSize(NativeHandle set,
                                                          const InterfaceEntry& entry,
                                                          uint32_t* requiredBytes) = 0;
  // Fills the detail record (`recordBytes` bytes at `record`, suitably aligned for a pointer),
  // setting its size member as the system requires first. Fails without writing when the record is
  // too small for the path.
  [[nodiscard]] virtual uint32_t ReadInterfaceDetail(NativeHandle set, const InterfaceEntry& entry,
                                                     void* record, uint32_t recordBytes) = 0;

  // Opens the device path held by a detail record that `ReadInterfaceDetail` filled: read and write
  // access, no sharing, CREATE_ALWAYS, normal attributes, overlapped I/O.
  [[nodiscard]] virtual uint32_t OpenDevice(const void* detailRecord, NativeHandle* device) = 0;

  // An unnamed auto-reset event, not signalled; kInvalidHandle when it cannot be created.
  [[nodiscard]] virtual NativeHandle CreateAutoResetEvent() = 0;
  // Closes a device or event handle.
  virtual void CloseHandle(NativeHandle handle) = 0;

  // Issues an I/O control request with `overlapped` (its event member set by the caller).
  // 0: completed at once; kErrorIoPending: under way, its completion signals the event; any other
  // number: the request failed at once and the event is not signalled.
  [[nodiscard]] virtual uint32_t IoControl(NativeHandle device, uint32_t ioControlCode,
                                           const void* input, uint32_t inputBytes, void* output,
                                           uint32_t outputBytes, OverlappedRecord* overlapped) = 0;
  // Waits for `event` at most `timeoutMs` milliseconds: 0 when it was signalled, kErrorTimeout
  // when the time ran out, any other number when the wait failed.
  [[nodiscard]] virtual uint32_t WaitEvent(NativeHandle event, uint32_t timeoutMs) = 0;
  // Cancels a request issued with `overlapped` that is still under way and waits until the system
  // has let go of it (its buffers and record are the caller's again). The request's own outcome:
  // 0 when it completed before the cancellation took hold, else its system error number
  // (kErrorOperationAborted for a cancelled one). POSIX: the connection is dropped, and connected
  // again by the next request.
  [[nodiscard]] virtual uint32_t CancelRequest(NativeHandle device,
                                               OverlappedRecord* overlapped) = 0;
  // The outcome of a request issued with `overlapped`, waiting for its completion: 0 when it
  // succeeded (`*bytes` transferred), else its system error number.
  [[nodiscard]] virtual uint32_t OverlappedResult(NativeHandle device, OverlappedRecord* overlapped,
                                                  uint32_t* bytes) = 0;

  // Whether a request with `ioControlCode` may write anywhere in its output buffer, also when it
  // fails. Yes unless a body knows better: a driver may write all of a METHOD_OUT_DIRECT buffer,
  // and a fake may do anything. A caller that keeps a buffer from request to request must then
  // take it as wholly changed.
  [[nodiscard]] virtual bool MayWriteOutput(uint32_t /*ioControlCode*/) const { return true; }
};

// The operating system's own calls (never replaced).
[[nodiscard]] DeviceApi& SystemDeviceApi();
// The calls in force: SystemDeviceApi() unless a test has put another in place.
[[nodiscard]] DeviceApi& CurrentDeviceApi();

// Puts `replacement` in force for its lifetime and restores the previous one afterwards. For tests;
// not thread-safe: install before the code under test runs.
class ScopedDeviceApi {
 public:
  explicit ScopedDeviceApi(DeviceApi& replacement);
  ScopedDeviceApi(const ScopedDeviceApi&) = delete;
  ScopedDeviceApi& operator=(const ScopedDeviceApi&) = delete;
  ~ScopedDeviceApi();

 private:
  DeviceApi* m_pPrevious;
};

// A DeviceApi that passes every call on to `target`; derive from it to change a few calls.
// MayWriteOutput keeps the conservative answer: a derived class may change what a request does.
class ForwardingDeviceApi : public DeviceApi {
 public:
  explicit ForwardingDeviceApi(DeviceApi& target = SystemDeviceApi()) : m_Target(target) {}

  uint32_t OpenInterfaceSet(const Guid& interfaceClass, NativeHandle* set) override;
  void CloseInterfaceSet(NativeHandle set) override;
  uint32_t EnumInterface(NativeHandle set, const Guid& interfaceClass, uint32_t index,
                         InterfaceEntry* entry) override;
  uint32_t QueryInterfaceDetailSize(NativeHandle set, const InterfaceEntry& entry,
                                    uint32_t* requiredBytes) override;
  uint32_t ReadInterfaceDetail(NativeHandle set, const InterfaceEntry& entry, void* record,
                               uint32_t recordBytes) override;
  uint32_t OpenDevice(const void* detailRecord, NativeHandle* device) override;
  NativeHandle CreateAutoResetEvent() override;
  void CloseHandle(NativeHandle handle) override;
  uint32_t IoControl(NativeHandle device, uint32_t ioControlCode, const void* input,
                     uint32_t inputBytes, void* output, uint32_t outputBytes,
                     OverlappedRecord* overlapped) override;
  uint32_t WaitEvent(NativeHandle event, uint32_t timeoutMs) override;
  uint32_t CancelRequest(NativeHandle device, OverlappedRecord* overlapped) override;
  uint32_t OverlappedResult(NativeHandle device, OverlappedRecord* overlapped,
                            uint32_t* bytes) override;

 protected:
  DeviceApi& Target() { return m_Target; }

 private:
  DeviceApi& m_Target;
};

// Owns a device or event handle; closes it through the DeviceApi that was in force when it was
// taken. Move-only; assigning a new handle closes the old one after the new one is in hand.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  UniqueHandle(DeviceApi& api, NativeHandle handle) : m_pApi(&api), m_hHandle(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept;
  UniqueHandle& operator=(UniqueHandle&& other) noexcept;
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  [[nodiscard]] NativeHandle Get() const { return m_hHandle; }
  [[nodiscard]] bool IsValid() const { return m_hHandle != kInvalidHandle; }
  // Closes the handle when it is valid; afterwards it is invalid.
  void Reset();

 private:
  DeviceApi* m_pApi = nullptr;
  NativeHandle m_hHandle = kInvalidHandle;
};

// Owns an interface set; releases it through the DeviceApi that built it.
class UniqueInterfaceSet {
 public:
  UniqueInterfaceSet(DeviceApi& api, NativeHandle set) : m_Api(api), m_hSet(set) {}
  UniqueInterfaceSet(const UniqueInterfaceSet&) = delete;
  UniqueInterfaceSet& operator=(const UniqueInterfaceSet&) = delete;
  ~UniqueInterfaceSet() { Reset(); }

  [[nodiscard]] NativeHandle Get() const { return m_hSet; }
  void Reset();

 private:
  DeviceApi& m_Api;
  NativeHandle m_hSet;
};

// Where a search for the interfaces of interfaceClass looks, and how to provide one, as one line
// for a user who found none. POSIX: the interface folder under the device root (and which setting
// chose the root) and that the simulated driver serves one there; Win32: the class searched for.
[[nodiscard]] std::string DescribeInterfaceSearch(const Guid& interfaceClass);

}  // namespace halvo::os
