// Engine initialisation: the typed form of Orvasonic3Control_Initialize.
#pragma once

#include <cstdint>

#include "engine/state_blocks.h"

namespace orvasonic {

// Params engine state once every section is initialised.
inline constexpr int32_t kEngineInitialised = 2;
// Orvasonic3Control_MemorySize's answer to a null pointer (its caller only tells 0 from non-zero).
inline constexpr int32_t kMemorySizeNullPointer = 2;

// Resets the three blocks to the chain's initial state at fs, whatever they held: clears the
// content bytes, initialises crossover, bass, treble, EQ1 ... EQ3, widener, merges the widener's
// corners into the crossover, initialises centre and level, then writes the engine-wide words and
// marks the engine initialised. Coefs word 661 and the last 4 States bytes are not touched.
void InitializeEngine(ParamsBlock& params, CoefsBlock& coefs, StatesBlock& states, double fs);

}  // namespace orvasonic
