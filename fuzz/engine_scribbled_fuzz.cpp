// The engine over blocks another process has scribbled on (the shared section is writable by every
// client of the session): random bytes over initialised Params, Coefs and States, then changes.
// Whatever the blocks hold, every call returns a documented result and writes nothing outside the
// blocks and the block buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine_arena.h"

namespace {

constexpr uint32_t kNearIdentifiers = 1024;
constexpr size_t kMaxPatchBytes = 64;

// A run of bytes written at an offset into one of the three blocks.
void Scribble(FuzzedDataProvider& input, halvo::fuzz::EngineArena& arena) {
  uint8_t* const blocks[] = {arena.params, arena.coefs, arena.states};
  constexpr size_t sizes[] = {orvasonic::kParamsBlockBytes, orvasonic::kCoefsBlockBytes,
                              orvasonic::kStatesBlockBytes};
  const size_t which = input.ConsumeIntegralInRange<size_t>(0, 2);
  const size_t offset = input.ConsumeIntegralInRange<size_t>(0, sizes[which] - 1);
  const size_t length = input.ConsumeIntegralInRange<size_t>(1, kMaxPatchBytes);
  const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(length);
  const size_t count = bytes.size() < sizes[which] - offset ? bytes.size() : sizes[which] - offset;
  if (count != 0) std::memcpy(blocks[which] + offset, bytes.data(), count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  static halvo::fuzz::EngineArena arena;
  arena.Initialise(48000.0);

  while (input.remaining_bytes() > 0) {
    if (input.ConsumeBool()) {
      Scribble(input, arena);
      continue;
    }
    const uint32_t id = input.ConsumeIntegralInRange<uint32_t>(0, kNearIdentifiers - 1);
    const uint64_t bits = input.ConsumeIntegral<uint64_t>();
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    arena.Change(id, value);
  }
  return 0;
}
