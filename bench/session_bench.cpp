// HalvoFX_SetParameter end to end (library loaded by file name, tracing off, engine update, block,
// the 64017-byte request to the simulated DSP driver and its answer) next to the raw round trip of
// the same request: one sendmsg of the request on the driver's socket and the read of its status,
// nothing around them. Goal: end to end within 1.05 times the raw trip. Each iteration makes one
// change of each kind and then sends the same request raw, alternating between two values, so both
// variants run interleaved on the same inputs; the counters are the means of each and their ratio.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "adspsim/model/adspsim_model.h"
#include "adspsim/model/frame.h"
#include "bench_session.h"
#include "device/AdspDevice.h"
#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"

namespace {

using Clock = std::chrono::steady_clock;
using halvo::bench::TheLibrary;
using halvo::bench::TheSession;

struct ChangeKind {
  const char* name;
  uint32_t id;
  double values[2];
};

// A parameter of each kind of section, with two in-range values.
constexpr ChangeKind kChanges[] = {
    {"mute", 2, {1.0, 0.0}},        // RNDR_MUTE: a 12-byte block
    {"eq_band", 42, {3.0, -3.0}},   // RNDR_BAND1_GAIN: a band's 60-byte block
    {"widener", 10, {67.0, 40.0}},  // RNDR_ZEVO_3D_EFFECT
    {"level", 14, {6.0, -3.0}},     // RNDR_IVOLUME_GAIN
};

// The first interface socket of the driver's class under the session's device root.
std::string DeviceSocket() {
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
  RawChannel() {
    const std::string path = DeviceSocket();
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

  // True when the driver answered success.
  bool Send(const AdspParameterRequest& request) const {
    adspsim::FramePrefix prefix;
    prefix.ioControlCode = ADSPSIM_IOCTL_COMMAND;
    adspsim::StoreU32(prefix.header.data(), 5);  // the default module
    adspsim::StoreU32(prefix.header.data() + 4, 1);
    adspsim::StoreU32(prefix.header.data() + 8, ADSPSIM_COMMAND_SET_PARAMETER);
    adspsim::StoreU32(prefix.header.data() + 12, ADSPSIM_HEADER_BYTES + sizeof request);
    prefix.dataBytes = sizeof request;
    adspsim::PrefixBytes bytes = adspsim::EncodePrefix(prefix);
    iovec parts[] = {{bytes.data(), bytes.size()},
                     {const_cast<AdspParameterRequest*>(&request), sizeof request}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const auto total = static_cast<ssize_t>(bytes.size() + sizeof request);
    if (sendmsg(m_nSocket, &message, MSG_NOSIGNAL) != total) return false;
    uint8_t status[4];
    return recv(m_nSocket, status, sizeof status, MSG_WAITALL) == sizeof status &&
           adspsim::LoadU32(status) == ADSPSIM_STATUS_SUCCESS;
  }

 private:
  int m_nSocket = -1;
};

// The request the library sends for one change, made by a private engine.
std::unique_ptr<AdspParameterRequest> RequestFor(uint32_t id, double value) {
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

double Seconds(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

void BM_SetParameterVersusRawTrip(benchmark::State& state) {
  if (!TheSession().Serving()) return state.SkipWithError("adspsim did not start");
  if (!TheLibrary().Loaded()) return state.SkipWithError("no library");
  const ChangeKind& change = kChanges[state.range(0)];
  state.SetLabel(change.name);
  const std::unique_ptr<AdspParameterRequest> requests[2] = {
      RequestFor(change.id, change.values[0]), RequestFor(change.id, change.values[1])};
  if (!requests[0] || !requests[1]) return state.SkipWithError("no block");
  HalvoFxHandle handle = TheLibrary().initialize(nullptr, 0, nullptr);
  if (handle == nullptr) return state.SkipWithError("no handle");
  const RawChannel raw;
  if (!raw.IsOpen()) return state.SkipWithError("no device socket");

  double endToEnd = 0.0;
  double rawTrip = 0.0;
  size_t turn = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const bool changed = TheLibrary().setParameter(handle, change.id, change.values[turn]) == 1;
    const Clock::time_point middle = Clock::now();
    const bool sent = raw.Send(*requests[turn]);
    const Clock::time_point end = Clock::now();
    if (!changed || !sent) {
      state.SkipWithError("a change or a raw trip failed");
      break;
    }
    endToEnd += Seconds(start, middle);
    rawTrip += Seconds(middle, end);
    state.SetIterationTime(Seconds(start, middle));
    turn ^= 1;
  }
  static_cast<void>(TheLibrary().uninitialize(handle));
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["end_to_end_us"] = endToEnd * 1e6 / iterations;
  state.counters["raw_trip_us"] = rawTrip * 1e6 / iterations;
  state.counters["ratio"] = rawTrip > 0.0 ? endToEnd / rawTrip : 0.0;
}
BENCHMARK(BM_SetParameterVersusRawTrip)
    ->DenseRange(0, static_cast<int>(std::size(kChanges)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
