// Win32 body of the device-interface concern: SetupAPI enumeration, CreateFileW with overlapped
// I/O, DeviceIoControl with an event and GetOverlappedResult.
#include <windows.h>

#include <setupapi.h>

#include <cstring>

#include "os/device_interface.h"
#include "os/fault_injection.h"

namespace halvo::os {
namespace {

// A Guid is copied to and from a GUID byte by byte, so the sizes must agree.
static_assert(sizeof(Guid) == sizeof(GUID));
// The entry's own size member is handed to SetupAPI as cbSize, so both structures must have the
// same size even though their fields are copied one by one.
static_assert(sizeof(InterfaceEntry) == sizeof(SP_DEVICE_INTERFACE_DATA));
static_assert(offsetof(InterfaceEntry, interfaceClass) ==
              offsetof(SP_DEVICE_INTERFACE_DATA, InterfaceClassGuid));
static_assert(offsetof(InterfaceEntry, flags) == offsetof(SP_DEVICE_INTERFACE_DATA, Flags));
static_assert(offsetof(InterfaceEntry, reserved) == offsetof(SP_DEVICE_INTERFACE_DATA, Reserved));
// The system writes the overlapped record while a request is under way, so it is handed over as
// it is; the two layouts are the same field for field.
static_assert(sizeof(OverlappedRecord) == sizeof(OVERLAPPED));
// The caller's record is used in place through a cast, so it must also be aligned as the system
// expects.
static_assert(alignof(OverlappedRecord) == alignof(OVERLAPPED));
static_assert(offsetof(OverlappedRecord, internal) == offsetof(OVERLAPPED, Internal));
static_assert(offsetof(OverlappedRecord, internalHigh) == offsetof(OVERLAPPED, InternalHigh));
static_assert(offsetof(OverlappedRecord, event) == offsetof(OVERLAPPED, hEvent));
#ifdef _WIN64
// The detail record's size member on 64-bit Windows: the DWORD and one WCHAR, padded.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8);
#endif

HANDLE ToHandle(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}
NativeHandle FromHandle(HANDLE handle) {
  return reinterpret_cast<NativeHandle>(handle);
}
HDEVINFO ToDeviceSet(NativeHandle set) {
  return reinterpret_cast<HDEVINFO>(set);
}

// Copying the bytes avoids reading a Guid through a pointer to an unrelated type.
GUID ToGuid(const Guid& guid) {
  GUID systemGuid;
  std::memcpy(&systemGuid, &guid, sizeof systemGuid);
  return systemGuid;
}

// A failed call whose last error reads 0 is still reported as a failure.
uint32_t LastSystemError() {
  // Must run straight after the failed call, before another system call can replace the last
  // error.
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? static_cast<uint32_t>(error) : kErrorGenFailure;
}

// The entry's size must already be set by the caller: it becomes cbSize, which SetupAPI checks
// before it accepts the structure.
SP_DEVICE_INTERFACE_DATA ToSystemEntry(const InterfaceEntry& entry) {
  SP_DEVICE_INTERFACE_DATA data;
  data.cbSize = entry.size;
  data.InterfaceClassGuid = ToGuid(entry.interfaceClass);
  data.Flags = entry.flags;
  data.Reserved = entry.reserved;
  return data;
}

void FromSystemEntry(const SP_DEVICE_INTERFACE_DATA& data, InterfaceEntry* entry) {
  entry->size = data.cbSize;
  std::memcpy(&entry->interfaceClass, &data.InterfaceClassGuid, sizeof entry->interfaceClass);
  entry->flags = data.Flags;
  entry->reserved = data.Reserved;
}

// The calls are used in order: open a set, enumerate its entries, ask for an entry's detail size,
// read the detail, open the device from it. Requests then go through IoControl, WaitEvent and
// OverlappedResult, or CancelRequest after a timeout. Methods report a system error code and write
// their outputs only when there is something to report. The two close methods ignore injected
// faults, so handles are still released while failures are being simulated.
class Win32DeviceApi final : public DeviceApi {
 public:
  uint32_t OpenInterfaceSet(const Guid& interfaceClass, NativeHandle* set) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    const GUID systemGuid = ToGuid(interfaceClass);
    // DIGCF_DEVICEINTERFACE makes the GUID count as an interface class, not a setup class;
    // DIGCF_PRESENT leaves out devices that are not there now.
    HDEVINFO devices =
        SetupDiGetClassDevsW(&systemGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE) return LastSystemError();
    *set = FromHandle(devices);
    return kErrorSuccess;
  }

  void CloseInterfaceSet(NativeHandle set) override {
    // An invalid handle is skipped, so a caller may close without knowing whether the open
    // succeeded.
    if (set != kInvalidHandle) SetupDiDestroyDeviceInfoList(ToDeviceSet(set));
  }

  // The caller raises index from 0 until an error comes back; SetupAPI marks the end of the set
  // with ERROR_NO_MORE_ITEMS, which is passed on like any other error. The system fills a local
  // copy, so a failed call leaves the entry as it was.
  uint32_t EnumInterface(NativeHandle set, const Guid& interfaceClass, uint32_t index,
                         InterfaceEntry* entry) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    if (entry == nullptr) return kErrorInvalidParameter;
    const GUID systemGuid = ToGuid(interfaceClass);
    SP_DEVICE_INTERFACE_DATA data = ToSystemEntry(*entry);
    if (!SetupDiEnumDeviceInterfaces(ToDeviceSet(set), nullptr, &systemGuid, index, &data))
      return LastSystemError();
    FromSystemEntry(data, entry);
    return kErrorSuccess;
  }

  uint32_t QueryInterfaceDetailSize(NativeHandle set, const InterfaceEntry& entry,
                                    uint32_t* requiredBytes) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    SP_DEVICE_INTERFACE_DATA data = ToSystemEntry(entry);
    DWORD required = 0;
    // With no buffer the call normally fails with ERROR_INSUFFICIENT_BUFFER and sets required, so
    // that error is the usual answer here and comes with a valid size.
    if (SetupDiGetDeviceInterfaceDetailW(ToDeviceSet(set), &data, nullptr, 0, &required, nullptr)) {
      *requiredBytes = required;
      return kErrorSuccess;
    }
    const uint32_t error = LastSystemError();
    // After any other error required says nothing, and the caller's value is left alone.
    if (error == kErrorInsufficientBuffer) *requiredBytes = required;
    return error;
  }

  // The record should have the size QueryInterfaceDetailSize reported; it receives the fixed part
  // and, right after it, the device path that OpenDevice reads.
  uint32_t ReadInterfaceDetail(NativeHandle set, const InterfaceEntry& entry, void* record,
                               uint32_t recordBytes) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    // The fixed part must fit before cbSize can be written into it.
    if (record == nullptr || recordBytes < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
      return kErrorInsufficientBuffer;
    SP_DEVICE_INTERFACE_DATA data = ToSystemEntry(entry);
    auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(record);
    // This is the size of the fixed structure, not of the whole record: on 64-bit Windows it is 8
    // even when recordBytes is 200. SetupAPI refuses other values.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(ToDeviceSet(set), &data, detail, recordBytes, nullptr,
                                          nullptr))
      return LastSystemError();
    return kErrorSuccess;
  }

  // Takes a record filled by ReadInterfaceDetail and uses only its path, which must be terminated.
  uint32_t OpenDevice(const void* detailRecord, NativeHandle* device) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    if (detailRecord == nullptr) return kErrorInvalidParameter;
    const auto* detail = static_cast<const SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailRecord);
    // FILE_FLAG_OVERLAPPED lets a request stay pending, so that it can be waited for with a limit.
    // Share mode 0 asks for a handle that no other open shares.
    HANDLE file = CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, while CreateEventW below reports it
    // with null; each needs its own test.
    if (file == INVALID_HANDLE_VALUE) return LastSystemError();
    *device = FromHandle(file);
    return kErrorSuccess;
  }

  NativeHandle CreateAutoResetEvent() override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kInvalidHandle;
    // The second argument FALSE makes the event auto-reset, the third leaves it unsignalled at
    // first.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event != nullptr ? FromHandle(event) : kInvalidHandle;
  }

  void CloseHandle(NativeHandle handle) override {
    if (handle != kInvalidHandle) ::CloseHandle(ToHandle(handle));
  }

  // Starts a request. After kErrorIoPending the record and both buffers belong to the system and
  // must stay alive and in place until OverlappedResult or CancelRequest has seen the request
  // complete.
  uint32_t IoControl(NativeHandle device, uint32_t ioControlCode, const void* input,
                     uint32_t inputBytes, void* output, uint32_t outputBytes,
                     OverlappedRecord* overlapped) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    if (overlapped == nullptr) return kErrorInvalidParameter;
    // The byte count pointer may be null because a record is given; the count is read later
    // through OverlappedResult.
    if (DeviceIoControl(ToHandle(device), ioControlCode, const_cast<void*>(input), inputBytes,
                        output, outputBytes, nullptr, reinterpret_cast<OVERLAPPED*>(overlapped)))
      return kErrorSuccess;
    return LastSystemError();  // kErrorIoPending included
  }

  // A successful wait consumes the signal of an auto-reset event. A timeout ends only the wait:
  // the request is still under way and must be cancelled before its buffers are released.
  uint32_t WaitEvent(NativeHandle event, uint32_t timeoutMs) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    if (event == kInvalidHandle) return kErrorInvalidHandle;
    switch (WaitForSingleObject(ToHandle(event), timeoutMs)) {
      case WAIT_OBJECT_0:
        return kErrorSuccess;
      case WAIT_TIMEOUT:
        return kErrorTimeout;
      default:
        return LastSystemError();
    }
  }

  // The request's buffers stay the system's until it completes, so the wait after the
  // cancellation has no limit: a driver completes a cancelled request at once.
  uint32_t CancelRequest(NativeHandle device, OverlappedRecord* overlapped) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    if (overlapped == nullptr) return kErrorInvalidParameter;
    auto* systemRecord = reinterpret_cast<OVERLAPPED*>(overlapped);
    // The result is not checked: when the request has already completed there is nothing to
    // cancel, and the call below reports the outcome in either case.
    CancelIoEx(ToHandle(device), systemRecord);
    DWORD transferred = 0;
    // Gives the request's final state: ERROR_OPERATION_ABORTED when the cancellation took effect,
    // success when the request had finished first.
    if (!GetOverlappedResult(ToHandle(device), systemRecord, &transferred, TRUE))
      return LastSystemError();
    return kErrorSuccess;
  }

  // Blocks without a limit while the request is pending, so a caller that needs one calls
  // WaitEvent first.
  uint32_t OverlappedResult(NativeHandle device, OverlappedRecord* overlapped,
                            uint32_t* bytes) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    if (overlapped == nullptr) return kErrorInvalidParameter;
    DWORD transferred = 0;
    // Success is read from the call's result, not from a last error that may be left over from
    // the ERROR_IO_PENDING before it.
    if (!GetOverlappedResult(ToHandle(device), reinterpret_cast<OVERLAPPED*>(overlapped),
                             &transferred, TRUE))
      return LastSystemError();
    // The count is optional, and is stored only after success.
    if (bytes != nullptr) *bytes = transferred;
    return kErrorSuccess;
  }
};

}  // namespace

DeviceApi& SystemDeviceApi() {
  // Built on the first call, which C++ makes safe when several threads arrive together; later
  // calls return the same object.
  static Win32DeviceApi api;
  return api;
}

std::string DescribeInterfaceSearch(const Guid& interfaceClass) {
  // The extra element is for the terminator that the string concatenation relies on.
  char guidText[kGuidTextLength + 1];
  FormatGuid(interfaceClass, guidText);
  return std::string("looked for a present device interface of class ") + guidText +
         "; none is there: is the audio DSP driver installed and running?";
}

}  // namespace halvo::os
