// A scripted DSP for tests of the session: replaces the device interface calls (install it with
// halvo::os::ScopedDeviceApi before the session object is constructed), offers one interface,
// records every request as the driver would see it and answers as scripted. Needs no driver, so
// the session's requests and bytes can be checked on both targets.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "device/AdspDevice.h"
#include "os/device_interface.h"

namespace halvo::fake {

struct SentRequest {
  uint32_t ioControlCode = 0;
  AdspRequestHeader header{};
  std::vector<uint8_t> data;  // as the driver saw it
};

// One DSP with one interface: records every request and answers as scripted.
class ScriptedDsp : public os::DeviceApi {
 public:
  static constexpr os::NativeHandle kDevice = 0x100;
  static constexpr os::NativeHandle kEvent = 0x200;

  bool present = true;
  uint8_t enabled = 1;                   // the status reply's Enabled byte
  std::map<int32_t, uint32_t> failures;  // command -> system error it completes with
  std::vector<SentRequest> requests;
  int devicesOpened = 0;
  std::vector<os::NativeHandle> closed;

  uint32_t OpenInterfaceSet(const os::Guid&, os::NativeHandle* set) override {
    *set = 0x10;
    return 0;
  }
  void CloseInterfaceSet(os::NativeHandle) override {}
  uint32_t EnumInterface(os::NativeHandle, const os::Guid&, uint32_t index,
                         os::InterfaceEntry*) override {
    return present && index == 0 ? 0 : os::kErrorNoMoreItems;
  }
  uint32_t QueryInterfaceDetailSize(os::NativeHandle, const os::InterfaceEntry&,
                                    uint32_t* requiredBytes) override {
    *requiredBytes = 16;
    return os::kErrorInsufficientBuffer;
  }
  uint32_t ReadInterfaceDetail(os::NativeHandle, const os::InterfaceEntry&, void*,
                               uint32_t) override {
    return 0;
  }
  uint32_t OpenDevice(const void*, os::NativeHandle* device) override {
    ++devicesOpened;
    *device = kDevice;
    return 0;
  }
  os::NativeHandle CreateAutoResetEvent() override { return kEvent; }
  void CloseHandle(os::NativeHandle handle) override { closed.push_back(handle); }
  uint32_t IoControl(os::NativeHandle, uint32_t code, const void* input, uint32_t inputBytes,
                     void* output, uint32_t outputBytes, os::OverlappedRecord*) override {
    SentRequest request;
    request.ioControlCode = code;
    if (inputBytes != sizeof(AdspRequestHeader)) return os::kErrorInvalidParameter;
    std::memcpy(&request.header, input, sizeof request.header);
    auto* bytes = static_cast<uint8_t*>(output);
    if (request.header.command == kAdspGetStatus && outputBytes == sizeof(AdspModuleStatus)) {
      const AdspModuleStatus reply{0, enabled, 0};
      std::memcpy(bytes, &reply, sizeof reply);
    }
    request.data.assign(bytes, bytes + outputBytes);
    const auto failure = failures.find(request.header.command);
    m_nPendingError = failure == failures.end() ? 0 : failure->second;
    requests.push_back(std::move(request));
    return os::kErrorIoPending;
  }
  uint32_t WaitEvent(os::NativeHandle, uint32_t) override { return 0; }
  uint32_t CancelRequest(os::NativeHandle, os::OverlappedRecord*) override { return 0; }
  uint32_t OverlappedResult(os::NativeHandle, os::OverlappedRecord*, uint32_t* bytes) override {
    *bytes = 0;
    return m_nPendingError;
  }

  std::vector<int32_t> Commands() const {
    std::vector<int32_t> commands;
    for (const SentRequest& r : requests) commands.push_back(r.header.command);
    return commands;
  }

 private:
  uint32_t m_nPendingError = 0;
};

}  // namespace halvo::fake
