// Loops for bench/syscalls.sh to count system calls of under strace: the library's
// HalvoFX_SetParameter, the raw round trip of the same request, or a first client's
// HalvoFX_Initialize with the HalvoFX_Uninitialize that ends its session. Not a benchmark itself.
//
//   syscall_probe library|raw|initialize COUNT
//
// Sets the session up (simulated driver, empty registry, tracing off) and, for `library`, opens
// a handle before the loop and closes it after, so that the difference between two counts is the
// cost of the loop's steps alone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_session.h"
#include "raw_channel.h"

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "library" && mode != "raw" && mode != "initialize") {
    std::fprintf(stderr, "usage: syscall_probe library|raw|initialize COUNT\n");
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  if (!halvo::bench::TheSession().Serving() || !halvo::bench::TheLibrary().Loaded()) return 1;
  const halvo::bench::ChangeKind& change = halvo::bench::kWidenerChange;
  if (mode == "initialize") {
    for (long i = 0; i < count; ++i) {
      HalvoFxHandle handle = halvo::bench::TheLibrary().initialize(nullptr, 0, nullptr);
      if (handle == nullptr) return 1;
      static_cast<void>(halvo::bench::TheLibrary().uninitialize(handle));
    }
    return 0;
  }
  if (mode == "library") {
    HalvoFxHandle handle = halvo::bench::TheLibrary().initialize(nullptr, 0, nullptr);
    if (handle == nullptr) return 1;
    for (long i = 0; i < count; ++i) {
      if (halvo::bench::TheLibrary().setParameter(handle, change.id, change.values[i & 1]) != 1) {
        return 1;
      }
    }
    static_cast<void>(halvo::bench::TheLibrary().uninitialize(handle));
    return 0;
  }
  const halvo::bench::RawChannel raw;
  const auto requests = halvo::bench::RequestsFor(change);
  if (!raw.IsOpen() || !requests[0] || !requests[1]) return 1;
  for (long i = 0; i < count; ++i) {
    if (!raw.Send(*requests[i & 1])) return 1;
  }
  return 0;
}
