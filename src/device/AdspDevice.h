// The DSP device channel: finds the audio DSP driver's device interface, opens it for overlapped
// I/O and carries one request at a time to the firmware module, each made of a 16-byte request
// header and a data buffer that the driver fills (queries) or reads (commands).
//
// Threading: one request at a time per AdspDevice; calls on one object must not overlap. Separate
// objects are independent. The channel takes no lock and starts no thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "os/device_interface.h"

// Device interface class published by the DSP driver.
inline constexpr halvo::os::Guid kAdspInterfaceClass{
    0x75A73EF4, 0x699E, 0x4E19, {0xAC, 0xAC, 0x86, 0x31, 0xA3, 0x09, 0x5A, 0xD7}};

// I/O control codes: device type 0x22, read and write access, METHOD_OUT_DIRECT. The header is the
// request's input buffer and the data buffer its output buffer, in both directions.
inline constexpr uint32_t AdspIoControlCode(uint32_t function) {
  constexpr uint32_t kDeviceType = 0x22;
  constexpr uint32_t kReadWriteAccess = 3;
  constexpr uint32_t kMethodOutDirect = 2;
  return (kDeviceType << 16) | (kReadWriteAccess << 14) | (function << 2) | kMethodOutDirect;
}
inline constexpr uint32_t kAdspIoctlQuery = 0x22E5DA;    // GetAPIVersion, GetModuleInfo, GetStatus
inline constexpr uint32_t kAdspIoctlCommand = 0x22E5DE;  // SetStatus, SetParameter
static_assert(kAdspIoctlQuery == AdspIoControlCode(0x976) && kAdspIoctlQuery == 2287066);
static_assert(kAdspIoctlCommand == AdspIoControlCode(0x977) && kAdspIoctlCommand == 2287070);

// Command codes of the driver interface.
inline constexpr int32_t kAdspGetAPIVersion = 10;
inline constexpr int32_t kAdspGetModuleInfo = 11;
inline constexpr int32_t kAdspGetStatus = 12;
inline constexpr int32_t kAdspSetStatus = 13;
inline constexpr int32_t kAdspSetParameter = 14;
inline constexpr int32_t kAdspGetParameter = 15;    // never sent by the library
inline constexpr int32_t kAdspRegEventNotify = 16;  // never sent by the library
// The range that Exchange accepts; 17 has no name.
inline constexpr int32_t kAdspFirstCommand = 10;
inline constexpr int32_t kAdspLastCommand = 17;

struct AdspCommandName {
  int32_t code;
  const char* name;
};
inline constexpr std::array<AdspCommandName, 7> kAdspCommandNames{{
    {kAdspGetAPIVersion, "GetAPIVersion"},
    {kAdspGetModuleInfo, "GetModuleInfo"},
    {kAdspGetStatus, "GetStatus"},
    {kAdspSetStatus, "SetStatus"},
    {kAdspSetParameter, "SetParameter"},
    {kAdspGetParameter, "GetParameter"},
    {kAdspRegEventNotify, "RegEventNotify"},
}};

// The driver interface's status names, position 0 to 9. No operation consults them.
inline constexpr std::array<const char*, 10> kAdspStatusNames{
    "ISSTDT_STATUS_SUCCESS",
    "ISSTDT_STATUS_FAILURE",
    "ISSTDT_STATUS_INVALID_OPTION",
    "ISSTDT_STATUS_INVALID_COMMAND",
    "ISSTDT_STATUS_INVALID_ARGUMENT",
    "ISSTDT_STATUS_TOO_FEW_ARGUMENTS",
    "ISSTDT_STATUS_TOO_MANY_ARGUMENTS",
    "ISSTDT_STATUS_DEVICE_OPEN_FAILED",
    "ISSTDT_STATUS_DEVICE_READ_FAILED",
    "ISSTDT_STATUS_DEVICE_WRITE_FAILED",
};

// Results of the channel's operations.
inline constexpr int32_t kAdspSuccess = 0;
inline constexpr int32_t kAdspCommandOutOfRange = 1;  // header.command outside 10..17, nothing sent
inline constexpr int32_t kAdspDeviceNotOpened = 2;    // Open: not found or did not open
inline constexpr int32_t kAdspRequestFailed = 3;      // system error in LastError()

// The request header, four little-endian 32-bit integers.
struct AdspRequestHeader {
  uint32_t moduleId;   // the firmware module addressed: 5 or 161
  uint32_t instance;   // 1
  int32_t command;     // a command code
  uint32_t totalSize;  // data-buffer size + 16, written by Exchange
};
inline constexpr uint32_t kAdspHeaderBytes = 16;
static_assert(sizeof(AdspRequestHeader) == kAdspHeaderBytes);
static_assert(offsetof(AdspRequestHeader, moduleId) == 0 &&
              offsetof(AdspRequestHeader, instance) == 4 &&
              offsetof(AdspRequestHeader, command) == 8 &&
              offsetof(AdspRequestHeader, totalSize) == 12);

#pragma pack(push, 1)
// The module's status record: the GetStatus reply and the SetStatus data.
struct AdspModuleStatus {
  uint32_t Reserved;  // 0 in a SetStatus request
  uint8_t Enabled;    // 0: the effect module is not enabled; other values: enabled
  uint8_t Reserved2;  // 1 in a SetStatus request
};

inline constexpr uint32_t kAdspParameterRequestBytes = 64017;
inline constexpr uint32_t kAdspBlockAreaBytes = kAdspParameterRequestBytes - 17;

// The SetParameter data record: a binary coefficient block (its 8-byte head included) with a
// 17-byte head of its own, zero after the block.
struct AdspParameterRequest {
  uint32_t Reserved;                   // 0
  uint32_t BlockId;                    // the block identifier of the coefficient block
  uint8_t One;                         // 1
  uint32_t Zero;                       // 0
  uint32_t BlockSize;                  // n: the coefficient block's total length in bytes
  uint8_t Block[kAdspBlockAreaBytes];  // the block, then zero
};
#pragma pack(pop)

static_assert(sizeof(AdspModuleStatus) == 6);
static_assert(offsetof(AdspModuleStatus, Enabled) == 4 &&
              offsetof(AdspModuleStatus, Reserved2) == 5);
static_assert(sizeof(AdspParameterRequest) == kAdspParameterRequestBytes);
static_assert(offsetof(AdspParameterRequest, Reserved) == 0 &&
              offsetof(AdspParameterRequest, BlockId) == 4 &&
              offsetof(AdspParameterRequest, One) == 8 &&
              offsetof(AdspParameterRequest, Zero) == 9 &&
              offsetof(AdspParameterRequest, BlockSize) == 13 &&
              offsetof(AdspParameterRequest, Block) == 17);

// The GetAPIVersion and GetModuleInfo replies, stored as they come.
inline constexpr uint32_t kAdspApiVersionBytes = 6;
inline constexpr uint32_t kAdspModuleInfoBytes = 132;
using AdspApiVersion = std::array<uint8_t, kAdspApiVersionBytes>;
using AdspModuleInfo = std::array<uint8_t, kAdspModuleInfoBytes>;
static_assert(sizeof(AdspApiVersion) == 6 && sizeof(AdspModuleInfo) == 132);

// Raised inside Open when a system function fails; never leaves the channel. what() reads
// "WinApiException <function> 0x<code in lower-case hexadecimal>".
class WinApiException : public std::runtime_error {
 public:
  WinApiException(std::string functionName, uint32_t errorCode);

  [[nodiscard]] const char* what() const noexcept override;
  [[nodiscard]] const std::string& FunctionName() const { return m_sFunctionName; }
  [[nodiscard]] uint32_t ErrorCode() const { return m_dwErrorCode; }

 private:
  std::string m_sFunctionName;
  uint32_t m_dwErrorCode;
  mutable std::string m_sText;  // composed on first what()
};

class AdspDevice {
 public:
  // Creates the event (auto-reset, not signalled, unnamed) through the DeviceApi in force; does not
  // open the device.
  AdspDevice();
  AdspDevice(const AdspDevice&) = delete;
  AdspDevice& operator=(const AdspDevice&) = delete;
  ~AdspDevice();  // Close()

  // Finds the first present interface of kAdspInterfaceClass that reports a device path and opens
  // it. 0 on success. 2 when no such interface exists or it does not open; then one line
  // "ERROR: <text>" has been written to standard error and the device handle is invalid. A handle
  // from an earlier Open is closed after the new open was attempted, in either case.
  [[nodiscard]] int32_t Open() noexcept;

  // Carries one request: `header` (its command set by the caller) as input, `data` (`dataSize`
  // bytes) as output buffer. 1 when header.command lies outside 10..17: nothing is touched.
  // Otherwise header.totalSize := dataSize + 16 and the request is issued; one that is under way
  // is waited for at most the client timeout read at Open (os::ClientTimeout(); one that completed
  // at once is not waited for), and one still under way then is cancelled and fails with
  // kErrorTimeout. LastError() := its system error; 0 when that is 0, else 3. A negative dataSize,
  // or a null data with a positive size, fails with kErrorInvalidParameter (3) without a request;
  // so does every request on a channel without a device or an event (kErrorInvalidHandle).
  [[nodiscard]] int32_t Exchange(uint32_t ioControlCode, AdspRequestHeader& header, void* data,
                                 int32_t dataSize) noexcept;

  // Command operations: set header.command, then Exchange with the fixed code and size.
  [[nodiscard]] int32_t GetAPIVersion(AdspRequestHeader& header, AdspApiVersion& reply) noexcept;
  [[nodiscard]] int32_t GetModuleInfo(AdspRequestHeader& header, AdspModuleInfo& reply) noexcept;
  [[nodiscard]] int32_t GetStatus(AdspRequestHeader& header, AdspModuleStatus& reply) noexcept;
  [[nodiscard]] int32_t SetStatus(AdspRequestHeader& header, AdspModuleStatus& data) noexcept;
  [[nodiscard]] int32_t SetParameter(AdspRequestHeader& header,
                                     AdspParameterRequest& data) noexcept;

  // Whether a SetParameter request may write its data record (a driver may write all of a
  // command's output buffer; the simulated driver's sockets never do): a caller that keeps the
  // record from request to request must then take it as changed. A request, also a failed or
  // timed-out one, has let go of its buffers when its operation returns.
  [[nodiscard]] bool SetParameterMayWriteData() const {
    return m_Api.MayWriteOutput(kAdspIoctlCommand);
  }

  // Closes the event, then the device handle, each only when valid; both are invalid afterwards.
  void Close() noexcept;

  // System error code of the last request issued (0 when it succeeded); 0 at construction.
  [[nodiscard]] uint32_t LastError() const { return m_dwLastError; }
  [[nodiscard]] bool IsOpen() const { return m_hDevice.IsValid(); }
  [[nodiscard]] halvo::os::NativeHandle DeviceHandle() const { return m_hDevice.Get(); }
  [[nodiscard]] halvo::os::NativeHandle EventHandle() const { return m_hEvent.Get(); }

 private:
  void OpenOrThrow();
  void IssueAndWait(uint32_t ioControlCode, const AdspRequestHeader& header, void* data,
                    uint32_t dataSize);

  halvo::os::DeviceApi& m_Api;               // the system calls, replaceable in tests
  halvo::os::UniqueHandle m_hDevice;         // invalid until Open succeeds
  halvo::os::UniqueHandle m_hEvent;          // auto-reset; signals the completion of every request
  halvo::os::OverlappedRecord m_Overlapped;  // reused by every request
  uint32_t m_dwLastError = 0;
  uint32_t m_dwTimeoutMs = 0;  // the client timeout, read once per Open (it reads the registry)
};
