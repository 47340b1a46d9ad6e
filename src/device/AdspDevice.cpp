#include "device/AdspDevice.h"

#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "os/client_timeout.h"
#include "os/standard_error.h"

namespace {

using halvo::os::DeviceApi;
using halvo::os::InterfaceEntry;
using halvo::os::NativeHandle;

constexpr char kWinApiExceptionBase[] = "WinApiException";
constexpr char kDeviceNotFound[] = "Failed to find the device";

// The one report a failure inside the channel makes.
void ReportError(const char* text) noexcept {
  halvo::os::WriteStandardErrorLine({"ERROR: ", text});
}

// A detail record as the system wants it: pointer-aligned, of the size the size query reported.
struct DetailRecordDeleter {
  void operator()(void* record) const { ::operator delete (record, std::align_val_t{16}); }
};
using DetailRecord = std::unique_ptr<void, DetailRecordDeleter>;

DetailRecord AllocateDetailRecord(uint32_t bytes) {
  return DetailRecord(::operator new (bytes, std::align_val_t{16}));
}

// Walks the interfaces of the class: the first one whose detail record can be read is taken.
DetailRecord FindFirstInterfaceWithPath(DeviceApi& api, NativeHandle set) {
  for (uint32_t index = 0;; ++index) {
    InterfaceEntry entry;
    if (api.EnumInterface(set, kAdspInterfaceClass, index, &entry) != halvo::os::kErrorSuccess)
      return nullptr;
    uint32_t required = 0;
    const uint32_t query = api.QueryInterfaceDetailSize(set, entry, &required);
    if (query != halvo::os::kErrorSuccess && query != halvo::os::kErrorInsufficientBuffer) continue;
    DetailRecord record = AllocateDetailRecord(required);
    if (api.ReadInterfaceDetail(set, entry, record.get(), required) == halvo::os::kErrorSuccess)
      return record;
  }
}

}  // namespace

WinApiException::WinApiException(std::string functionName, uint32_t errorCode)
    : std::runtime_error(kWinApiExceptionBase),
      m_sFunctionName(std::move(functionName)),
      m_dwErrorCode(errorCode) {}

const char* WinApiException::what() const noexcept {
  if (!m_sText.empty()) return m_sText.c_str();
  try {
    char code[16];
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(m_dwErrorCode));
    m_sText = std::string(std::runtime_error::what()) + " " + m_sFunctionName + " 0x" + code;
    return m_sText.c_str();
  } catch (...) {
    return std::runtime_error::what();
  }
}

AdspDevice::AdspDevice()
    : m_Api(halvo::os::CurrentDeviceApi()),
      m_hEvent(m_Api, m_Api.CreateAutoResetEvent()),
      m_Overlapped{} {}

AdspDevice::~AdspDevice() {
  Close();
}

int32_t AdspDevice::Open() noexcept {
  try {
    OpenOrThrow();
    return kAdspSuccess;
  } catch (const std::exception& error) {
    ReportError(error.what());
  } catch (...) {
    ReportError("unknown exception");
  }
  return kAdspDeviceNotOpened;
}

void AdspDevice::OpenOrThrow() {
  NativeHandle setHandle = halvo::os::kInvalidHandle;
  const uint32_t setError = m_Api.OpenInterfaceSet(kAdspInterfaceClass, &setHandle);
  if (setError != halvo::os::kErrorSuccess) throw WinApiException("SetupDiGetClassDevs", setError);
  DetailRecord record;
  {
    halvo::os::UniqueInterfaceSet set(m_Api, setHandle);
    record = FindFirstInterfaceWithPath(m_Api, set.Get());
  }
  if (!record) throw std::runtime_error(kDeviceNotFound);

  // Read once per connection: the setting comes from the environment and the registry.
  m_dwTimeoutMs = static_cast<uint32_t>(halvo::os::ClientTimeout().count());
  NativeHandle device = halvo::os::kInvalidHandle;
  const uint32_t openError = m_Api.OpenDevice(record.get(), &device);
  record.reset();
  // The previous handle goes only now, after the new open was attempted.
  m_hDevice = halvo::os::UniqueHandle(
      m_Api, openError == halvo::os::kErrorSuccess ? device : halvo::os::kInvalidHandle);
  if (openError != halvo::os::kErrorSuccess) throw WinApiException("CreateFile", openError);
}

int32_t AdspDevice::Exchange(uint32_t ioControlCode, AdspRequestHeader& header, void* data,
                             int32_t dataSize) noexcept {
  if (header.command < kAdspFirstCommand || header.command > kAdspLastCommand)
    return kAdspCommandOutOfRange;
  if (dataSize < 0 || (data == nullptr && dataSize > 0)) {
    m_dwLastError = halvo::os::kErrorInvalidParameter;
    return kAdspRequestFailed;
  }
  header.totalSize = static_cast<uint32_t>(dataSize) + kAdspHeaderBytes;
  try {
    IssueAndWait(ioControlCode, header, data, static_cast<uint32_t>(dataSize));
  } catch (const std::exception& error) {
    ReportError(error.what());
    return kAdspRequestFailed;
  } catch (...) {
    ReportError("unknown exception");
    return kAdspRequestFailed;
  }
  return m_dwLastError == halvo::os::kErrorSuccess ? kAdspSuccess : kAdspRequestFailed;
}

void AdspDevice::IssueAndWait(uint32_t ioControlCode, const AdspRequestHeader& header, void* data,
                              uint32_t dataSize) {
  // A channel without a device or without an event cannot carry a request: it would wait on
  // nothing. The request fails at once instead.
  if (!m_hDevice.IsValid() || !m_hEvent.IsValid()) {
    m_dwLastError = halvo::os::kErrorInvalidHandle;
    return;
  }
  m_Overlapped.event = m_hEvent.Get();
  uint32_t error = m_Api.IoControl(m_hDevice.Get(), ioControlCode, &header, kAdspHeaderBytes, data,
                                   dataSize, &m_Overlapped);
  // A request that completed at once has its result in the record: no wait for its signal.
  if (error == halvo::os::kErrorIoPending &&
      m_Api.WaitEvent(m_hEvent.Get(), m_dwTimeoutMs) == halvo::os::kErrorTimeout) {
    // Past the limit: the request is taken back before its buffers go. One that completed in
    // the meantime keeps its outcome.
    const uint32_t outcome = m_Api.CancelRequest(m_hDevice.Get(), &m_Overlapped);
    m_dwLastError = outcome == halvo::os::kErrorSuccess ? outcome : halvo::os::kErrorTimeout;
    return;
  }
  if (error == halvo::os::kErrorSuccess || error == halvo::os::kErrorIoPending) {
    uint32_t transferred = 0;  // not examined
    error = m_Api.OverlappedResult(m_hDevice.Get(), &m_Overlapped, &transferred);
  }
  m_dwLastError = error;
}

int32_t AdspDevice::GetAPIVersion(AdspRequestHeader& header, AdspApiVersion& reply) noexcept {
  header.command = kAdspGetAPIVersion;
  return Exchange(kAdspIoctlQuery, header, reply.data(), kAdspApiVersionBytes);
}

int32_t AdspDevice::GetModuleInfo(AdspRequestHeader& header, AdspModuleInfo& reply) noexcept {
  header.command = kAdspGetModuleInfo;
  return Exchange(kAdspIoctlQuery, header, reply.data(), kAdspModuleInfoBytes);
}

int32_t AdspDevice::GetStatus(AdspRequestHeader& header, AdspModuleStatus& reply) noexcept {
  header.command = kAdspGetStatus;
  return Exchange(kAdspIoctlQuery, header, &reply, sizeof reply);
}

int32_t AdspDevice::SetStatus(AdspRequestHeader& header, AdspModuleStatus& data) noexcept {
  header.command = kAdspSetStatus;
  return Exchange(kAdspIoctlCommand, header, &data, sizeof data);
}

int32_t AdspDevice::SetParameter(AdspRequestHeader& header, AdspParameterRequest& data) noexcept {
  header.command = kAdspSetParameter;
  return Exchange(kAdspIoctlCommand, header, &data, sizeof data);
}

void AdspDevice::Close() noexcept {
  m_hEvent.Reset();
  m_hDevice.Reset();
}
