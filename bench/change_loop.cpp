// A loop of changes for counting system calls from outside (bench/syscalls_per_change): COUNT
// HalvoFX_SetParameter changes (mute on and off) through the library, or with "raw" COUNT round
// trips of the request such a change sends, through the device channel alone. The device root,
// the registry and the session come from the environment the caller prepared; the simulator is
// the caller's, so that a trace of this program holds the client's calls only.
//
//   change_loop COUNT [raw]    exit status 0 when every change succeeded
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "OrvasonicIntelHaswell.h"
#include "device/AdspDevice.h"
#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"
#include "os/dynamic_library.h"

namespace {

constexpr uint32_t kMute = 2;  // RNDR_MUTE

int Fail(const char* what) {
  std::fprintf(stderr, "change_loop: %s\n", what);
  return 1;
}

int LibraryChanges(long count) {
  const halvo::os::DynamicLibrary library =
      halvo::os::DynamicLibrary::LoadFromPath(HALVO_BENCH_LIBRARY);
  const auto initialize = library.FindFunction<HalvoFX_InitializeFn>("HalvoFX_Initialize");
  const auto setParameter = library.FindFunction<HalvoFX_SetParameterFn>("HalvoFX_SetParameter");
  const auto uninitialize = library.FindFunction<HalvoFX_UninitializeFn>("HalvoFX_Uninitialize");
  if (!initialize || !setParameter || !uninitialize) return Fail("the library does not load");
  HalvoFxHandle handle = initialize(nullptr, 0, nullptr);
  if (handle == nullptr) return Fail("no handle");
  double value = 1.0;
  for (long i = 0; i < count; ++i) {
    if (setParameter(handle, kMute, value) != 1) return Fail("a change failed");
    value = 1.0 - value;
  }
  static_cast<void>(uninitialize(handle));
  return 0;
}

// The request of the mute change, as the engine makes it.
std::unique_ptr<AdspParameterRequest> MuteRequest() {
  auto engine = std::make_unique<orvasonic::EngineSection>();
  Orvasonic3Control_Initialize(&engine->params, &engine->coefs, &engine->states, 48000.0);
  static_cast<void>(Orvasonic3Control_SetParameter(&engine->params, &engine->coefs, kMute, 1.0));
  auto request = std::make_unique<AdspParameterRequest>();
  std::memset(request.get(), 0, sizeof *request);
  int32_t size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
  auto block = std::make_unique<uint8_t[]>(ORVASONIC3CONTROL_MAX_BLOCK_BYTES);
  if (Orvasonic3Control_CreateBinaryCoefficientsArray(&engine->coefs, kMute, &request->BlockId,
                                                      block.get(), &size) != 0)
    return nullptr;
  request->One = 1;
  request->BlockSize = static_cast<uint32_t>(size);
  std::memcpy(request->Block, block.get(), static_cast<size_t>(size));
  return request;
}

int RawRoundTrips(long count) {
  const std::unique_ptr<AdspParameterRequest> request = MuteRequest();
  if (!request) return Fail("no block");
  AdspDevice device;
  if (device.Open() != kAdspSuccess) return Fail("no device");
  AdspRequestHeader header{5, 1, 0, 0};
  for (long i = 0; i < count; ++i) {
    if (device.SetParameter(header, *request) != kAdspSuccess) return Fail("a request failed");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const long count = argc >= 2 ? std::strtol(argv[1], &end, 10) : -1;
  const bool raw = argc == 3 && std::strcmp(argv[2], "raw") == 0;
  if (count < 0 || end == argv[1] || *end != '\0' || argc > 3 || (argc == 3 && !raw)) {
    std::fprintf(stderr, "usage: change_loop COUNT [raw]\n");
    return 2;
  }
  return raw ? RawRoundTrips(count) : LibraryChanges(count);
}
