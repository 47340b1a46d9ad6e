// The engine's blocks as the end-to-end tests compare them: the words a block carries and values a
// parameter may meet in use. Linked as halvo_test_engine_support (needs the engine).
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "engine/state_blocks.h"

namespace halvo::testing {

using Words = std::vector<int32_t>;

// A block as the engine cuts it: its id and the words after its 8-byte header.
struct EngineBlock {
  uint32_t id = 0;
  Words words;
};

// The block the engine cuts for parameter `id` from a Coefs block, or none.
[[nodiscard]] std::optional<EngineBlock> CutBlock(const orvasonic::CoefsBlock& coefs, uint32_t id);

// A value the parameter may meet in use: flags, selectors, gains, frequencies, percentages.
[[nodiscard]] double RandomParameterValue(std::mt19937& random);

}  // namespace halvo::testing
