// Portable parts of the device-interface concern: the replaceable call table, the forwarding
// base for fakes, the handle owners and the GUID text form.
#include "os/device_interface.h"

#include <atomic>
#include <utility>

namespace halvo::os {
namespace {

std::atomic<DeviceApi*> g_pCurrentDeviceApi{nullptr};  // null: the system's calls

// Fills out[0] to out[digits - 1] from the right, four bits a step, so short values get leading
// zeros: 0x1A with 4 digits gives 001A. It writes no terminator, and digits beyond the width are
// dropped.
void PutHex(char* out, uint32_t value, int digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = kDigits[value & 0xF];
    value >>= 4;
  }
}

}  // namespace

// The text takes 1 + 8 + 1 + 4 + 1 + 4 + 1 + 4 + 1 + 12 + 1 = 38 characters, and the NUL fills the
// array exactly. PutHex does not move p, so each call is followed by a step of the same width.
void FormatGuid(const Guid& guid, char (&text)[kGuidTextLength + 1]) {
  char* p = text;
  *p++ = '{';
  PutHex(p, guid.data1, 8);
  p += 8;
  *p++ = '-';
  PutHex(p, guid.data2, 4);
  p += 4;
  *p++ = '-';
  PutHex(p, guid.data3, 4);
  p += 4;
  *p++ = '-';
  for (int i = 0; i < 8; ++i) {
    // The dash after two bytes splits data4 into groups of 4 and 12 digits. The bytes are written
    // in array order, so the machine's byte order plays no part.
    if (i == 2) *p++ = '-';
    PutHex(p, guid.data4[i], 2);
    p += 2;
  }
  *p++ = '}';
  *p = '\0';
}

// A caller that keeps the returned reference goes on using that object even after a
// ScopedDeviceApi changes the calls in force.
DeviceApi& CurrentDeviceApi() {
  return g_pCurrentDeviceApi != nullptr ? *g_pCurrentDeviceApi : SystemDeviceApi();
}

// The previous pointer is saved before the body overwrites it, which lets scopes nest; a saved
// null stands for the system's calls. Only the address of the replacement is stored, so it must
// outlive the scope.
ScopedDeviceApi::ScopedDeviceApi(DeviceApi& replacement) : m_pPrevious(g_pCurrentDeviceApi) {
  g_pCurrentDeviceApi = &replacement;
}

// Puts the saved pointer back without looking at what is in force now, so nested scopes must end
// in the reverse order of their start.
ScopedDeviceApi::~ScopedDeviceApi() {
  g_pCurrentDeviceApi = m_pPrevious;
}

// This and the forwarders below pass arguments and results through unchanged. A call that the
// target makes on itself does not come back to an override in the derived class.
uint32_t ForwardingDeviceApi::OpenInterfaceSet(const Guid& interfaceClass, NativeHandle* set) {
  return m_Target.OpenInterfaceSet(interfaceClass, set);
}
void ForwardingDeviceApi::CloseInterfaceSet(NativeHandle set) {
  m_Target.CloseInterfaceSet(set);
}
uint32_t ForwardingDeviceApi::EnumInterface(NativeHandle set, const Guid& interfaceClass,
                                            uint32_t index, InterfaceEntry* entry) {
  return m_Target.EnumInterface(set, interfaceClass, index, entry);
}
uint32_t ForwardingDeviceApi::QueryInterfaceDetailSize(NativeHandle set,
                                                       const InterfaceEntry& entry,
                                                       uint32_t* requiredBytes) {
  return m_Target.QueryInterfaceDetailSize(set, entry, requiredBytes);
}
uint32_t ForwardingDeviceApi::ReadInterfaceDetail(NativeHandle set, const InterfaceEntry& entry,
                                                  void* record, uint32_t recordBytes) {
  return m_Target.ReadInterfaceDetail(set, entry, record, recordBytes);
}
uint32_t ForwardingDeviceApi::OpenDevice(const void* detailRecord, NativeHandle* device) {
  return m_Target.OpenDevice(detailRecord, device);
}
NativeHandle ForwardingDeviceApi::CreateAutoResetEvent() {
  return m_Target.CreateAutoResetEvent();
}
void ForwardingDeviceApi::CloseHandle(NativeHandle handle) {
  m_Target.CloseHandle(handle);
}
uint32_t ForwardingDeviceApi::IoControl(NativeHandle device, uint32_t ioControlCode,
                                        const void* input, uint32_t inputBytes, void* output,
                                        uint32_t outputBytes, OverlappedRecord* overlapped) {
  return m_Target.IoControl(device, ioControlCode, input, inputBytes, output, outputBytes,
                            overlapped);
}
uint32_t ForwardingDeviceApi::WaitEvent(NativeHandle event, uint32_t timeoutMs) {
  return m_Target.WaitEvent(event, timeoutMs);
}
uint32_t ForwardingDeviceApi::CancelRequest(NativeHandle device, OverlappedRecord* overlapped) {
  return m_Target.CancelRequest(device, overlapped);
}
uint32_t ForwardingDeviceApi::OverlappedResult(NativeHandle device, OverlappedRecord* overlapped,
                                               uint32_t* bytes) {
  return m_Target.OverlappedResult(device, overlapped, bytes);
}

// The source keeps its api pointer but is left with kInvalidHandle, so its destructor closes
// nothing.
UniqueHandle::UniqueHandle(UniqueHandle&& other) noexcept
    : m_pApi(other.m_pApi), m_hHandle(std::exchange(other.m_hHandle, kInvalidHandle)) {}

UniqueHandle& UniqueHandle::operator=(UniqueHandle&& other) noexcept {
  if (this != &other) {
    // The incoming handle is already in hand; only now is the old one let go.
    DeviceApi* api = other.m_pApi;
    NativeHandle handle = std::exchange(other.m_hHandle, kInvalidHandle);
    // Must run before m_pApi changes: the old handle is closed through its own api, which may
    // differ from the incoming one.
    Reset();
    m_pApi = api;
    m_hHandle = handle;
  }
  return *this;
}

void UniqueHandle::Reset() {
  if (m_hHandle != kInvalidHandle && m_pApi != nullptr) m_pApi->CloseHandle(m_hHandle);
  // Marking the handle invalid is what makes a second Reset, or the destructor after a Reset, do
  // nothing.
  m_hHandle = kInvalidHandle;
}

void UniqueInterfaceSet::Reset() {
  // The api is a reference bound at construction, so it needs no null test but must outlive this
  // object.
  if (m_hSet != kInvalidHandle) m_Api.CloseInterfaceSet(m_hSet);
  m_hSet = kInvalidHandle;
}

}  // namespace halvo::os
