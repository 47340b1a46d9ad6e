// The host of the fault loop (fault_loop_test.cpp): loads the control library by file name and runs
// a whole session on the device and registry its environment names.
//
//   fault_session LIBRARY PRESET [--clean]
//
// The library's own platform layer reads HALVO_FAULT_INJECTION (os/fault_injection.h) and fails
// one call; when the session met it (the library's line on standard error), a second session runs
// in the same process and must run clean: the fault lies behind it. HALVO_FAULT_ALLOCATION=N (or
// FIRST-LAST, one after the other in this process) fails allocation N through operator new,
// counted from the start of a session, and the next session, which must run clean, follows each
// that made N allocations; the first that did not ends the range. With --clean every call of the
// one session must succeed.
//
// Prints one line per call ("set 3 -12.5: 1"), "allocation N reached" or "allocation N not
// reached" per allocation number, and last "delivered N": the SetParameter calls that answered 1
// and the preset loads that answered S_OK, each of which must have brought the simulated DSP at
// least one block. Exits 0 unless a call answered success with a broken result (a wrong success)
// or a clean session failed: exit 1, with the reason on standard error. This program links no part
// of the platform layer, so that every counted call is the library's.
#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OrvasonicIntelHaswell.h"
#include "support/alloc_hooks.h"

namespace {

struct Exports {
  HalvoFX_InitializeFn initialize;
  HalvoFX_UninitializeFn uninitialize;
  HalvoFX_IsConnectionActiveFn isConnectionActive;
  HalvoFX_SetParameterFn setParameter;
  HalvoFX_GetParameterFn getParameter;
  LoadParametersFromFileFn loadParametersFromFile;
};

// The changes of a session: RNDR_BALANCE (3), RNDR_BAND1_GAIN (40) and RNDR_IVOLUME_GAIN (1).
struct Change {
  uint32_t id;
  double value;
};
constexpr Change kChanges[] = {{3, -12.5}, {40, 4.5}, {1, -6.0}};
// What the preset file of the test sets: RNDR_BALANCE = 7.
constexpr uint32_t kPresetId = 3;
constexpr double kPresetValue = 7.0;
constexpr int kWrongSuccess = 1;
constexpr char kFaultMark[] = "halvo fault injected:";

template <typename Fn>
bool Resolve(void* library, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(dlsym(library, name));
  return *out != nullptr;
}

[[noreturn]] void Fail(const char* session, const char* what) {
  std::fprintf(stderr, "%s session: %s\n", session, what);
  std::exit(kWrongSuccess);
}

// One session; with `mustSucceed` every call must answer success. Returns nothing: a wrong
// success or a failure of a clean session ends the program.
void RunSession(const Exports& api, const char16_t* preset, bool mustSucceed, const char* name,
                int& delivered) {
  HalvoFxHandle handle = api.initialize(nullptr, 0, nullptr);
  std::printf("%s initialize: %d\n", name, handle != nullptr ? 1 : 0);
  if (handle == nullptr) {
    if (mustSucceed) Fail(name, "HalvoFX_Initialize answered null");
    return;
  }
  const int32_t active = api.isConnectionActive(handle);
  std::printf("%s active: %d\n", name, active);
  if (mustSucceed && active != 1) Fail(name, "HalvoFX_IsConnectionActive answered 0");

  for (const Change& change : kChanges) {
    const int32_t set = api.setParameter(handle, change.id, change.value);
    std::printf("%s set %u %g: %d\n", name, change.id, change.value, set);
    if (set != 0 && set != 1) Fail(name, "HalvoFX_SetParameter answered neither 0 nor 1");
    delivered += set;
    if (mustSucceed && set != 1) Fail(name, "HalvoFX_SetParameter answered 0");
    double value = NAN;
    const int32_t got = api.getParameter(handle, change.id, &value);
    std::printf("%s get %u: %d %g\n", name, change.id, got, value);
    if (got != 0 && got != 1) Fail(name, "HalvoFX_GetParameter answered neither 0 nor 1");
    // A change the library took is the value it then reports.
    if (set == 1 && got == 1 && value != change.value)
      Fail(name, "HalvoFX_GetParameter reports another value than the change it took");
  }

  const int32_t loaded = api.loadParametersFromFile(preset, 0, nullptr);
  std::printf("%s load: %s\n", name, loaded == HALVOFX_S_OK ? "S_OK" : "E_FAIL");
  if (mustSucceed && loaded != HALVOFX_S_OK) Fail(name, "LoadParametersFromFile failed");
  if (loaded == HALVOFX_S_OK) {
    ++delivered;
    double value = NAN;
    const int32_t got = api.getParameter(handle, kPresetId, &value);
    if (got == 1 && value != kPresetValue)
      Fail(name, "LoadParametersFromFile answered S_OK but the preset's value is not in force");
  }

  const int32_t closed = api.uninitialize(handle);
  std::printf("%s uninitialize: %d\n", name, closed);
  if (mustSucceed && closed != 1) Fail(name, "HalvoFX_Uninitialize answered 0");
}

// Standard error of a stretch of the program kept in a file, and handed on when the stretch ends,
// so that the program can see whether the library reported its fault.
class CapturedStandardError {
 public:
  CapturedStandardError() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    if (file_ != nullptr && saved_ >= 0) dup2(fileno(file_), STDERR_FILENO);
  }
  // Restores standard error, copies the text to it and answers whether it holds `mark`.
  bool EndAndFind(const char* mark) {
    if (file_ == nullptr || saved_ < 0) return false;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::rewind(file_);
    char line[4096];
    bool found = false;
    while (std::fgets(line, sizeof line, file_) != nullptr) {
      found = found || std::strstr(line, mark) != nullptr;
      std::fputs(line, stderr);
    }
    std::fclose(file_);
    return found;
  }

 private:
  std::FILE* file_;
  int saved_;
};

// HALVO_FAULT_ALLOCATION: "N", or "FIRST-LAST" for one session per allocation number in turn.
struct AllocationRange {
  int first = 0;  // 0: no allocation fails
  int last = 0;
};

AllocationRange ReadAllocationRange(const char* text) {
  AllocationRange range;
  if (text == nullptr || text[0] == '\0') return range;
  char* end = nullptr;
  range.first = static_cast<int>(std::strtol(text, &end, 10));
  range.last = *end == '-' ? static_cast<int>(std::strtol(end + 1, nullptr, 10)) : range.first;
  if (range.first <= 0 || range.last < range.first) range = {};
  return range;
}

// The preset's file name as UTF-16 (ASCII paths only: the test's own folder).
void Widen(const char* text, char16_t* out, size_t capacity) {
  size_t i = 0;
  for (; text[i] != '\0' && i + 1 < capacity; ++i) out[i] = static_cast<char16_t>(text[i]);
  out[i] = u'\0';
}

}  // namespace

int main(int argc, char** argv) {
  const bool clean = argc == 4 && std::strcmp(argv[3], "--clean") == 0;
  if (argc != 3 && !clean) {
    std::fprintf(stderr, "usage: fault_session LIBRARY PRESET [--clean]\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  Exports api{};
  if (library == nullptr || !Resolve(library, "HalvoFX_Initialize", &api.initialize) ||
      !Resolve(library, "HalvoFX_Uninitialize", &api.uninitialize) ||
      !Resolve(library, "HalvoFX_IsConnectionActive", &api.isConnectionActive) ||
      !Resolve(library, "HalvoFX_SetParameter", &api.setParameter) ||
      !Resolve(library, "HalvoFX_GetParameter", &api.getParameter) ||
      !Resolve(library, "LoadParametersFromFile", &api.loadParametersFromFile)) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  char16_t preset[4096];
  Widen(argv[2], preset, sizeof preset / sizeof preset[0]);

  int delivered = 0;
  const AllocationRange allocations = ReadAllocationRange(std::getenv("HALVO_FAULT_ALLOCATION"));
  if (allocations.first == 0) {
    CapturedStandardError captured;
    RunSession(api, preset, clean, clean ? "clean" : "faulted", delivered);
    std::fflush(stdout);
    if (captured.EndAndFind(kFaultMark)) RunSession(api, preset, true, "next", delivered);
  }
  for (int n = allocations.first; n != 0 && n <= allocations.last; ++n) {
    halvo::testing::StartCountingAllocations();
    halvo::testing::FailAllocation(n);
    RunSession(api, preset, false, "faulted", delivered);
    halvo::testing::FailAllocation(0);
    halvo::testing::StopCountingAllocations();
    if (halvo::testing::CountedAllocations() < n) {
      std::printf("allocation %d not reached\n", n);
      break;
    }
    std::printf("allocation %d reached\n", n);
    RunSession(api, preset, true, "next", delivered);
  }
  std::printf("delivered %d\n", delivered);
  std::fflush(stdout);
  dlclose(library);
  return 0;
}
