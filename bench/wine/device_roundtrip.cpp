// Under Wine, against the simulated DSP driver (adspsim.sys): HalvoFX_SetParameter end to end
// (library loaded by file name, tracing off, engine update, block, 64033-byte request to the
// driver and its completion) next to the same request issued by the device channel (AdspDevice)
// and by a bare overlapped DeviceIoControl on the same interface, in one run. Google Benchmark is
// not built for MinGW, so this program times itself: batches of the three take turns, every call
// is timed alone, and the medians are compared. A benchmark, not a test: it prints, it does not
// judge.
//
//   wine_device_roundtrip [--calls N] [--pending]
//     N calls of each kind (default 5000), in batches of 100; --pending lets the driver complete
//     every request from its worker thread.
#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvasonicIntelHaswell.h"
#include "adspsim/driver/driver_client.h"
#include "device/AdspDevice.h"
#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"
#include "os/dynamic_library.h"

namespace {

constexpr uint32_t kMute = 2;  // RNDR_MUTE: a 12-byte block
constexpr uint32_t kModule = 5;
// Also the smallest N that --calls accepts, so each kind has at least one full batch of samples
// when Percentile runs.
constexpr int kBatch = 100;
constexpr int kWarmUpCalls = 200;
constexpr GUID kInterfaceClass = {
    0x75A73EF4, 0x699E, 0x4E19, {0xAC, 0xAC, 0x86, 0x31, 0xA3, 0x09, 0x5A, 0xD7}};

// Always returns 1, so main can print and leave in one statement; a usage mistake leaves with 2
// instead.
int Fail(const char* what) {
  std::fprintf(stderr, "wine_device_roundtrip: %s\n", what);
  return 1;
}

// The folder keeps its trailing backslash: "C:\b\x.exe" gives "C:\b\". A path cut off at MAX_PATH
// is reported with length MAX_PATH and is dropped. The result is then empty, because npos + 1 is
// 0, and the caller is left with a bare file name.
std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string file(path, length < MAX_PATH ? length : 0);
  return file.substr(0, file.find_last_of('\\') + 1);
}

// Takes the interface at index 0 and ignores further ones. An empty string means that no interface
// was found or its details could not be read; main notices this when BareDevice fails to open.
std::wstring FirstInterfacePath() {
  std::wstring path;
  HDEVINFO set = SetupDiGetClassDevsW(&kInterfaceClass, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return path;
  SP_DEVICE_INTERFACE_DATA entry{};
  // SetupAPI checks cbSize to tell the structure's version, so it has to be set before the
  // enumeration call.
  entry.cbSize = sizeof entry;
  DWORD required = 0;
  if (SetupDiEnumDeviceInterfaces(set, nullptr, &kInterfaceClass, 0, &entry)) {
    // Asked without a buffer, this call is expected to fail; it is made for the byte count it
    // leaves in required, as the path has no fixed length.
    SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &required, nullptr);
    std::vector<uint8_t> record(required);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(record.data());
    // The size of the fixed structure, not of the whole record; SetupAPI refuses the call if it is
    // given the record's length here.
    detail->cbSize = sizeof *detail;
    if (SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, required, nullptr, nullptr))
      path = detail->DevicePath;
  }
  SetupDiDestroyDeviceInfoList(set);
  return path;
}

// The request the library sends for a mute change: the engine's block in the 64017-byte record.
std::unique_ptr<AdspParameterRequest> MuteRequest() {
  auto engine = std::make_unique<orvasonic::EngineSection>();
  Orvasonic3Control_Initialize(&engine->params, &engine->coefs, &engine->states, 48000.0);
  static_cast<void>(Orvasonic3Control_SetParameter(&engine->params, &engine->coefs, kMute, 1.0));
  auto request = std::make_unique<AdspParameterRequest>();
  std::memset(request.get(), 0, sizeof *request);
  // Goes in as the room in block and comes back as the bytes written, which is 12 for the mute
  // block. BlockSize and the copy below both use the returned value.
  int32_t size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
  uint8_t block[ORVASONIC3CONTROL_MAX_BLOCK_BYTES];
  if (Orvasonic3Control_CreateBinaryCoefficientsArray(&engine->coefs, kMute, &request->BlockId,
                                                      block, &size) != 0)
    return nullptr;
  request->One = 1;
  request->BlockSize = static_cast<uint32_t>(size);
  std::memcpy(request->Block, block, static_cast<size_t>(size));
  return request;
}

// The same request as a client would issue it with no library around it.
class BareDevice {
 public:
  // The two calls report failure differently, INVALID_HANDLE_VALUE for the file and null for the
  // event, so IsOpen and the destructor test each handle its own way. The event resets itself and
  // starts unsignalled.
  explicit BareDevice(const std::wstring& path)
      : m_hDevice(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr)),
        m_hEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~BareDevice() {
    if (m_hDevice != INVALID_HANDLE_VALUE) CloseHandle(m_hDevice);
    if (m_hEvent != nullptr) CloseHandle(m_hEvent);
  }
  BareDevice(const BareDevice&) = delete;
  BareDevice& operator=(const BareDevice&) = delete;
  [[nodiscard]] bool IsOpen() const { return m_hDevice != INVALID_HANDLE_VALUE && m_hEvent; }

  // Blocks until the driver has completed the request. The record travels as the output buffer of
  // the control code, and totalSize counts both parts: 64017 + 16 = 64033 bytes. The single event
  // is shared by all calls, so only one request may be in flight per object.
  bool Send(AdspRequestHeader& header, AdspParameterRequest& request) {
    header.command = kAdspSetParameter;
    header.totalSize = sizeof request + kAdspHeaderBytes;
    // May live on the stack only because Send does not return while the request is still pending.
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_hEvent;
    if (DeviceIoControl(m_hDevice, kAdspIoctlCommand, &header, sizeof header, &request,
                        sizeof request, nullptr, &overlapped))
      return true;
    // A pending request is the normal course with --pending; any other error means that nothing
    // was queued and there is nothing to wait for.
    if (GetLastError() != ERROR_IO_PENDING) return false;
    DWORD bytes = 0;
    return GetOverlappedResult(m_hDevice, &overlapped, &bytes, TRUE) != FALSE;
  }

 private:
  HANDLE m_hDevice;
  HANDLE m_hEvent;
};

// Microseconds from an arbitrary start, so only differences mean anything. The counter's frequency
// is fixed while the system runs and is read once: at 10 MHz there are 10 ticks per microsecond,
// and 50 ticks make 5.
double Now() {
  static const double ticksPerMicrosecond = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1e6;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / ticksPerMicrosecond;
}

struct Kind {
  const char* name;
  std::function<bool()> call;
  std::vector<double> microseconds;
};

// Sorts its own copy, leaving the caller's samples in order of measurement. The index is rounded
// down without interpolation: for 5000 samples, 0.5 gives 2499.5 and so element 2499. The samples
// must not be empty, or size() - 1 wraps around.
double Percentile(std::vector<double> samples, double fraction) {
  std::sort(samples.begin(), samples.end());
  const auto at = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1));
  return samples[at];
}

// The whole number text must be consumed, so "500x" is refused, as is 99 for being below kBatch. A
// final "--calls" without a number falls through to the refusal.
bool ParseArguments(int argc, char** argv, int* calls, bool* pending) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--pending") {
      *pending = true;
    } else if (word == "--calls" && i + 1 < argc) {
      const std::string_view text = argv[++i];
      const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), *calls);
      if (result != std::errc() || end != text.data() + text.size() || *calls < kBatch)
        return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int calls = 5000;
  bool pending = false;
  if (!ParseArguments(argc, argv, &calls, &pending)) {
    std::fprintf(stderr, "usage: wine_device_roundtrip [--calls N (at least %d)] [--pending]\n",
                 kBatch);
    return 2;
  }

  adspsim::DriverControl driver;
  if (!driver.IsOpen()) return Fail("the simulated DSP driver is not running in this prefix");
  adspsim_driver_options options = adspsim_driver_default_options();
  if (pending) options.completion = ADSPSIM_COMPLETE_PENDING;
  // The completion mode is handed over with the restart, so this comes before the library and both
  // device handles are opened.
  if (driver.Restart(options) != 0) return Fail("the driver refused to restart");
  // No "Debug" value: tracing off, as in use.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvo Audio");

  const halvo::os::DynamicLibrary library = halvo::os::DynamicLibrary::LoadFromPath(
      (ProgramFolder() + "OrvasonicIntelHaswell.dll").c_str());
  const auto initialize = library.FindFunction<HalvoFX_InitializeFn>("HalvoFX_Initialize");
  const auto setParameter = library.FindFunction<HalvoFX_SetParameterFn>("HalvoFX_SetParameter");
  const auto uninitialize = library.FindFunction<HalvoFX_UninitializeFn>("HalvoFX_Uninitialize");
  if (!initialize || !setParameter || !uninitialize) return Fail("the library does not load");
  HalvoFxHandle handle = initialize(nullptr, 0, nullptr);
  if (handle == nullptr) return Fail("HalvoFX_Initialize gave no handle");

  std::unique_ptr<AdspParameterRequest> request = MuteRequest();
  if (!request) return Fail("the engine made no mute block");
  AdspDevice channel;
  BareDevice bare(FirstInterfacePath());
  if (channel.Open() != kAdspSuccess || !bare.IsOpen()) return Fail("the device does not open");
  // Each path has its own header because Send writes into the one it is given; the request record
  // is shared.
  AdspRequestHeader channelHeader{kModule, 1, 0, 0};
  AdspRequestHeader bareHeader{kModule, 1, 0, 0};

  // Flips between 1.0 and 0.0, so no library call repeats the value before it.
  double value = 0.0;
  // The ratio at the end picks entries 0 and 2 by position, so a new or moved kind must keep those
  // places.
  std::vector<Kind> kinds = {
      {"HalvoFX_SetParameter, end to end",
       [&] {
         value = 1.0 - value;
         return setParameter(handle, kMute, value) == 1;
       },
       {}},
      {"AdspDevice::SetParameter",
       [&] { return channel.SetParameter(channelHeader, *request) == 0; },
       {}},
      {"bare DeviceIoControl", [&] { return bare.Send(bareHeader, *request); }, {}},
  };
  // These calls are not timed, which keeps first-call costs out of the samples. Reserving here
  // spares the timed loop from growing the vectors.
  for (Kind& kind : kinds) {
    for (int i = 0; i < kWarmUpCalls; ++i) {
      if (!kind.call()) return Fail("a request failed while warming up");
    }
    kind.microseconds.reserve(static_cast<size_t>(calls));
  }
  // Taking turns spreads any drift in machine load over all three kinds; 5000 calls make 50
  // rounds.
  for (int done = 0; done < calls; done += kBatch) {
    for (Kind& kind : kinds) {
      for (int i = 0; i < kBatch; ++i) {
        const double start = Now();
        const bool ok = kind.call();
        // The clock is read before push_back runs, so storing the sample is not part of the
        // measured time.
        kind.microseconds.push_back(Now() - start);
        if (!ok) return Fail("a request failed");
      }
    }
  }
  static_cast<void>(uninitialize(handle));

  std::printf(
      "64033-byte SetParameter request to adspsim.sys under Wine, completion %s, %d calls "
      "each\n",
      pending ? "pending (worker thread)" : "at once", calls);
  std::printf("%-36s %12s %12s %12s\n", "", "median us", "p10 us", "p90 us");
  for (const Kind& kind : kinds) {
    std::printf("%-36s %12.1f %12.1f %12.1f\n", kind.name, Percentile(kind.microseconds, 0.5),
                Percentile(kind.microseconds, 0.1), Percentile(kind.microseconds, 0.9));
  }
  const double endToEnd = Percentile(kinds[0].microseconds, 0.5);
  const double bareMedian = Percentile(kinds[2].microseconds, 0.5);
  // Medians of 30 and 20 microseconds would print 1.50. The goal is only shown; the exit status
  // does not depend on it.
  std::printf("ratio of medians, end to end / bare DeviceIoControl: %.2f (goal: at most 1.5)\n",
              endToEnd / bareMedian);
  return 0;
}
