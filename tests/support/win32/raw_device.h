// The simulated DSP driver's interfaces through bare system calls, as any client would use them:
// SetupAPI enumeration, CreateFileW, overlapped DeviceIoControl. Windows only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvo::wine_device {

// The device paths of the present interfaces of the DSP driver's class, in enumeration order.
std::vector<std::wstring> InterfacePaths();

// How one overlapped request came back.
struct Outcome {
  bool completedAtOnce = false;  // DeviceIoControl returned TRUE
  uint32_t immediateError = 0;   // its last error when it returned FALSE (997: pending)
  bool signalledAtOnce = false;  // the event was set when DeviceIoControl returned
  uint32_t error = 0;            // the request's final error (0: success)
  uint32_t bytes = 0;            // bytes returned
};

// One open handle on an interface, issuing overlapped requests as the library does.
class RawDevice {
 public:
  explicit RawDevice(const std::wstring& path);
  ~RawDevice();
  RawDevice(const RawDevice&) = delete;
  RawDevice& operator=(const RawDevice&) = delete;

  [[nodiscard]] bool IsOpen() const;
  [[nodiscard]] uint32_t OpenError() const { return m_dwOpenError; }

  // `header` as the input buffer, `data` as the output buffer.
  Outcome Call(uint32_t code, const void* header, uint32_t headerBytes, void* data,
               uint32_t dataBytes);
  // A well-formed query or command of module `module` with `data` as its buffer.
  Outcome Query(int32_t command, std::vector<uint8_t>* reply, uint32_t module = 5);
  Outcome Command(int32_t command, std::vector<uint8_t>* data, uint32_t module = 5);

 private:
  Outcome Request(uint32_t code, int32_t command, std::vector<uint8_t>* data, uint32_t module);

  void* m_hDevice;  // HANDLE
  uint32_t m_dwOpenError;
  void* m_hEvent;
};

}  // namespace halvo::wine_device
