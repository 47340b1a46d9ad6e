/*
 * Finds the driver's interfaces with SetupAPI and sends requests to one of them. A path from
 * InterfacePaths opens a RawDevice; Query and Command build a header through Request, and Call
 * issues it and waits for the end. Call can also be used directly, with a header and lengths of
 * the caller's choice.
 */
#include "support/win32/raw_device.h"

#include <windows.h>

#include <setupapi.h>

#include "adspsim/model/adspsim_model.h"

namespace halvo::wine_device {
namespace {

constexpr GUID kInterfaceClass = {
    0x75A73EF4, 0x699E, 0x4E19, {0xAC, 0xAC, 0x86, 0x31, 0xA3, 0x09, 0x5A, 0xD7}};

}  // namespace

// A failed listing gives an empty result, and an entry whose details cannot be read is left out.
std::vector<std::wstring> InterfacePaths() {
  std::vector<std::wstring> paths;
  HDEVINFO set = SetupDiGetClassDevsW(&kInterfaceClass, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return paths;
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA entry{};
    // SetupAPI goes by this size to recognise the structure and rejects the call when it is not
    // set.
    entry.cbSize = sizeof entry;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &kInterfaceClass, index, &entry)) break;
    DWORD required = 0;
    // Called without a buffer to learn the size; it is expected to fail, so its result is not
    // looked at.
    SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &required, nullptr);
    std::vector<uint8_t> record(required);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(record.data());
    // The size of the fixed structure, not of the whole record, which also holds the path.
    detail->cbSize = sizeof *detail;
    if (SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, required, nullptr, nullptr))
      paths.emplace_back(detail->DevicePath);
  }
  SetupDiDestroyDeviceInfoList(set);
  return paths;
}

// The members are initialised in the order of their declaration, so the open error is read before
// CreateEventW can replace it. The event resets itself and starts clear.
RawDevice::RawDevice(const std::wstring& path)
    : m_hDevice(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr)),
      m_dwOpenError(m_hDevice == INVALID_HANDLE_VALUE ? GetLastError() : 0),
      m_hEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

RawDevice::~RawDevice() {
  if (IsOpen()) CloseHandle(m_hDevice);
  if (m_hEvent != nullptr) CloseHandle(m_hEvent);
}

bool RawDevice::IsOpen() const {
  return m_hDevice != INVALID_HANDLE_VALUE;
}

// Issues one request and returns once it has ended, recording both the immediate answer and the
// final one.
Outcome RawDevice::Call(uint32_t code, const void* header, uint32_t headerBytes, void* data,
                        uint32_t dataBytes) {
  // Lives on the stack, so the function must not return while the request is pending; the waiting
  // GetOverlappedResult below sees to that.
  OVERLAPPED overlapped{};
  overlapped.hEvent = m_hEvent;
  Outcome outcome;
  outcome.completedAtOnce = DeviceIoControl(m_hDevice, code, const_cast<void*>(header), headerBytes,
                                            data, dataBytes, nullptr, &overlapped);
  if (!outcome.completedAtOnce) outcome.immediateError = GetLastError();
  // A wait of zero just polls. It also takes the signal of the self-resetting event, which does no
  // harm: GetOverlappedResult waits only while the request's status is pending.
  outcome.signalledAtOnce = WaitForSingleObject(m_hEvent, 0) == WAIT_OBJECT_0;
  if (!outcome.completedAtOnce && outcome.immediateError != ERROR_IO_PENDING) {
    outcome.error = outcome.immediateError;  // failed at once: the event stays clear
    return outcome;
  }
  DWORD bytes = 0;
  if (!GetOverlappedResult(m_hDevice, &overlapped, &bytes, TRUE)) outcome.error = GetLastError();
  outcome.bytes = bytes;
  return outcome;
}

Outcome RawDevice::Request(uint32_t code, int32_t command, std::vector<uint8_t>* data,
                           uint32_t module) {
  // The last word is the length of data and header together, so 8 bytes of data give 8 +
  // ADSPSIM_HEADER_BYTES. The vector keeps its size whatever comes back; the count is in
  // Outcome::bytes.
  const uint32_t header[4] = {module, 1, static_cast<uint32_t>(command),
                              static_cast<uint32_t>(data->size() + ADSPSIM_HEADER_BYTES)};
  return Call(code, header, sizeof header, data->data(), static_cast<uint32_t>(data->size()));
}

// Differs from Command just in the control code.
Outcome RawDevice::Query(int32_t command, std::vector<uint8_t>* reply, uint32_t module) {
  return Request(ADSPSIM_IOCTL_QUERY, command, reply, module);
}

Outcome RawDevice::Command(int32_t command, std::vector<uint8_t>* data, uint32_t module) {
  return Request(ADSPSIM_IOCTL_COMMAND, command, data, module);
}

}  // namespace halvo::wine_device
