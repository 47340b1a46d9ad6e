// The engine over sequences of (identifier, any double) on initialised blocks: documented results,
// no write outside the blocks, the States block untouched, and no Coefs word of -2^31.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine_arena.h"

namespace {

constexpr double kSampleRates[] = {48000.0, 44100.0, 96000.0, 192000.0, 8000.0};
constexpr int kCoefsContentWords = static_cast<int>(orvasonic::kCoefsContentBytes / 4);
// Most draws pick an identifier near the handled ones (all below 1000), some any 32-bit value.
constexpr uint32_t kNearIdentifiers = 1024;

uint32_t DrawIdentifier(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) return input.ConsumeIntegral<uint32_t>();
  return input.ConsumeIntegralInRange<uint32_t>(0, kNearIdentifiers - 1);
}

double DrawValue(FuzzedDataProvider& input) {
  const uint64_t bits = input.ConsumeIntegral<uint64_t>();
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  static halvo::fuzz::EngineArena arena;
  static uint8_t statesAtInit[orvasonic::kStatesBlockBytes];
  arena.Initialise(input.PickValueInArray(kSampleRates));
  std::memcpy(statesAtInit, arena.states, sizeof statesAtInit);

  while (input.remaining_bytes() > 0) {
    const uint32_t id = DrawIdentifier(input);
    arena.Change(id, DrawValue(input));
    if (std::memcmp(arena.states, statesAtInit, sizeof statesAtInit) != 0) std::abort();
    int32_t word = 0;
    for (int i = 0; i < kCoefsContentWords; ++i) {
      std::memcpy(&word, arena.coefs + 4 * i, sizeof word);
      if (word == std::numeric_limits<int32_t>::min()) std::abort();
    }
  }
  return 0;
}
