// HalvoFX_SetParameter end to end (library loaded by file name, tracing off, engine update, block,
// 64033-byte request to the simulated DSP driver and its answer) next to a bare round trip of the
// same request over the same transport (AdspDevice to adspsim). Goal: at most 1.5 times the bare
// round trip.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OrvasonicIntelHaswell.h"
#include "device/AdspDevice.h"
#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"
#include "os/dynamic_library.h"

extern char** environ;

namespace {

constexpr uint32_t kMute = 2;  // RNDR_MUTE: a 12-byte block

int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private device root served by adspsim, an empty registry (no "Debug": tracing off) and a
// session namespace of its own (no state shared with a live session), for the whole program.
class Session {
 public:
  Session() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvo-bench.XXXXXX").string();
    m_Folder = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    m_Root = m_Folder + "/device";
    const std::string registry = m_Folder + "/halvo.reg";
    std::ofstream(registry) << "Windows Registry Editor Version 5.00\r\n";
    setenv("HALVO_DEVICE_ROOT", m_Root.c_str(), 1);
    setenv("HALVO_REGISTRY", registry.c_str(), 1);
    setenv("HALVO_SESSION", ("bench-" + std::to_string(getpid())).c_str(), 1);
    unsetenv("HALVO_DEBUG_OUTPUT");
    m_bServing = Run({HALVO_BENCH_ADSPSIM, "--root", m_Root}) == 0;
  }
  ~Session() {
    if (m_bServing) Run({HALVO_BENCH_ADSPSIM, "--root", m_Root, "--stop"});
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
  }
  [[nodiscard]] bool Serving() const { return m_bServing; }

 private:
  std::string m_Folder;
  std::string m_Root;
  bool m_bServing = false;
};

Session& TheSession() {
  static Session session;
  return session;
}

void BM_SetParameterEndToEnd(benchmark::State& state) {
  if (!TheSession().Serving()) return state.SkipWithError("adspsim did not start");
  const halvo::os::DynamicLibrary library =
      halvo::os::DynamicLibrary::LoadFromPath(HALVO_BENCH_LIBRARY);
  const auto initialize = library.FindFunction<HalvoFX_InitializeFn>("HalvoFX_Initialize");
  const auto setParameter = library.FindFunction<HalvoFX_SetParameterFn>("HalvoFX_SetParameter");
  const auto uninitialize = library.FindFunction<HalvoFX_UninitializeFn>("HalvoFX_Uninitialize");
  if (!initialize || !setParameter || !uninitialize) return state.SkipWithError("no library");
  HalvoFxHandle handle = initialize(nullptr, 0, nullptr);
  if (handle == nullptr) return state.SkipWithError("no handle");
  double value = 0.0;
  for (auto _ : state) {
    if (setParameter(handle, kMute, value) != 1) {
      state.SkipWithError("SetParameter failed");
      break;
    }
    value = 1.0 - value;
  }
  static_cast<void>(uninitialize(handle));
}
BENCHMARK(BM_SetParameterEndToEnd)->UseRealTime();

// The same 64017-byte request (the mute block the engine makes) sent again and again through the
// device channel: what any delivery costs, without the library around it.
void BM_BareRoundTrip(benchmark::State& state) {
  if (!TheSession().Serving()) return state.SkipWithError("adspsim did not start");
  auto engine = std::make_unique<orvasonic::EngineSection>();
  Orvasonic3Control_Initialize(&engine->params, &engine->coefs, &engine->states, 48000.0);
  static_cast<void>(Orvasonic3Control_SetParameter(&engine->params, &engine->coefs, kMute, 1.0));
  auto request = std::make_unique<AdspParameterRequest>();
  std::memset(request.get(), 0, sizeof *request);
  int32_t size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
  uint8_t block[ORVASONIC3CONTROL_MAX_BLOCK_BYTES];
  if (Orvasonic3Control_CreateBinaryCoefficientsArray(&engine->coefs, kMute, &request->BlockId,
                                                      block, &size) != 0) {
    return state.SkipWithError("no block");
  }
  request->One = 1;
  request->BlockSize = static_cast<uint32_t>(size);
  std::memcpy(request->Block, block, static_cast<size_t>(size));

  AdspDevice device;
  if (device.Open() != kAdspSuccess) return state.SkipWithError("no device");
  AdspRequestHeader header{5, 1, 0, 0};
  for (auto _ : state) {
    if (device.SetParameter(header, *request) != kAdspSuccess) {
      state.SkipWithError("request failed");
      break;
    }
  }
}
BENCHMARK(BM_BareRoundTrip)->UseRealTime();

}  // namespace
