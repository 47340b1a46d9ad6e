// The raw round trip of a SetParameter request to the simulated driver (the request on its socket
// in one sendmsg, the status word back, nothing else) and the requests of the benchmarked changes,
// for session_bench and syscall_probe.
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "adspsim/model/adspsim_model.h"
#include "adspsim/model/frame.h"
#include "device/AdspDevice.h"
#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"
#include "os/device_interface.h"

namespace halvo::bench {

struct ChangeKind {
  const char* name;
  uint32_t id;
  double values[2];
};

// A parameter of each kind of section, with two in-range values.
inline constexpr ChangeKind kChanges[] = {
    {"mute", 2, {1.0, 0.0}},        // RNDR_MUTE: a 12-byte block
    {"eq_band", 42, {3.0, -3.0}},   // RNDR_BAND1_GAIN: a band's 60-byte block
    {"widener", 10, {67.0, 40.0}},  // RNDR_ZEVO_3D_EFFECT: the costliest design
    {"level", 14, {6.0, -3.0}},     // RNDR_IVOLUME_GAIN
};
inline constexpr const ChangeKind& kWidenerChange = kChanges[2];

// The first interface socket of the driver's class under the session's device root.
inline std::string DeviceSocket() {
  char guid[halvo::os::kGuidTextLength + 1];
  halvo::os::FormatGuid(kAdspInterfaceClass, guid);
  const char* root = std::getenv("HALVO_DEVICE_ROOT");
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(root != nullptr ? root : "") / guid, error)) {
    if (entry.is_socket(error)) return entry.path().string();
  }
  return {};
}

// The driver's socket spoken to directly: the request's prefix and data in one sendmsg, then the
// status word back.
class RawChannel {
 public:
  RawChannel() : RawChannel(DeviceSocket()) {}
  explicit RawChannel(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_nSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nSocket >= 0 &&
        connect(m_nSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(m_nSocket);
      m_nSocket = -1;
    }
  }
  ~RawChannel() {
    if (m_nSocket >= 0) close(m_nSocket);
  }
  RawChannel(const RawChannel&) = delete;
  RawChannel& operator=(const RawChannel&) = delete;

  [[nodiscard]] bool IsOpen() const { return m_nSocket >= 0; }

  // A query of the default module (its API version, information or status) answered with a
  // record of answerBytes: true when the driver answered success and the whole record.
  bool Query(uint32_t command, uint32_t answerBytes) const {
    if (answerBytes > ADSPSIM_MODULE_INFO_BYTES) return false;
    adspsim::FramePrefix prefix;
    prefix.ioControlCode = ADSPSIM_IOCTL_QUERY;
    StoreDefaultModuleHeader(prefix, command, answerBytes);
    const adspsim::PrefixBytes bytes = adspsim::EncodePrefix(prefix);
    if (send(m_nSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size())) {
      return false;
    }
    uint8_t answer[kStatusBytes + ADSPSIM_MODULE_INFO_BYTES];  // room for the largest record
    const auto expected = static_cast<ssize_t>(kStatusBytes + answerBytes);
    return recv(m_nSocket, answer, static_cast<size_t>(expected), MSG_WAITALL) == expected &&
           adspsim::LoadU32(answer) == ADSPSIM_STATUS_SUCCESS;
  }

  // True when the driver answered success.
  bool Send(const AdspParameterRequest& request) const {
    adspsim::FramePrefix prefix;
    prefix.ioControlCode = ADSPSIM_IOCTL_COMMAND;
    StoreDefaultModuleHeader(prefix, ADSPSIM_COMMAND_SET_PARAMETER, sizeof request);
    adspsim::PrefixBytes bytes = adspsim::EncodePrefix(prefix);
    iovec parts[] = {{bytes.data(), bytes.size()},
                     {const_cast<AdspParameterRequest*>(&request), sizeof request}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const auto total = static_cast<ssize_t>(bytes.size() + sizeof request);
    if (sendmsg(m_nSocket, &message, MSG_NOSIGNAL) != total) return false;
    uint8_t status[kStatusBytes];
    return recv(m_nSocket, status, sizeof status, MSG_WAITALL) == sizeof status &&
           adspsim::LoadU32(status) == ADSPSIM_STATUS_SUCCESS;
  }

 private:
  static constexpr size_t kStatusBytes = 4;  // the status word that begins every answer

  // The request header for the default module's first instance, and the data's length.
  static void StoreDefaultModuleHeader(adspsim::FramePrefix& prefix, uint32_t command,
                                       uint32_t dataBytes) {
    adspsim::StoreU32(prefix.header.data(), 5);  // the default module
    adspsim::StoreU32(prefix.header.data() + 4, 1);
    adspsim::StoreU32(prefix.header.data() + 8, command);
    adspsim::StoreU32(prefix.header.data() + 12, ADSPSIM_HEADER_BYTES + dataBytes);
    prefix.dataBytes = dataBytes;
  }

  int m_nSocket = -1;
};

// The request the library sends for one change, made by a private engine.
inline std::unique_ptr<AdspParameterRequest> RequestFor(uint32_t id, double value) {
  auto engine = std::make_unique<orvasonic::EngineSection>();
  Orvasonic3Control_Initialize(&engine->params, &engine->coefs, &engine->states, 48000.0);
  auto request = std::make_unique<AdspParameterRequest>();
  std::memset(request.get(), 0, sizeof *request);
  if (Orvasonic3Control_SetParameter(&engine->params, &engine->coefs, id, value) != 0) {
    return nullptr;
  }
  int32_t size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
  if (Orvasonic3Control_CreateBinaryCoefficientsArray(&engine->coefs, id, &request->BlockId,
                                                      request->Block, &size) != 0) {
    return nullptr;
  }
  request->One = 1;
  request->BlockSize = static_cast<uint32_t>(size);
  return request;
}

// The request for each of the change's two values.
inline std::array<std::unique_ptr<AdspParameterRequest>, 2> RequestsFor(const ChangeKind& change) {
  return {RequestFor(change.id, change.values[0]), RequestFor(change.id, change.values[1])};
}

}  // namespace halvo::bench
