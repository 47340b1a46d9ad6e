// Reading a parameter's current value back from the engine blocks.
//
// The engine keeps most values in the Params block, some only as the integer or flag word it made,
// and a few (the treble frequency, the balance, the two trims) not at all: for those the value is
// decoded from the Coefs words. Every value read back gives the engine the same state again when it
// is set: a kept value reproduces what is kept, a decoded value reproduces the words it was decoded
// from. Reads only; the blocks may be a live shared section.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/state_blocks.h"

namespace orvasonic {

enum class ValueSource : uint8_t {
  kKept,     // the blocks keep the value (or what the engine made of it: a truncated integer,
             // an on/off flag, a magnitude)
  kDecoded,  // not kept: decoded from the words it made
};

struct ReadBackValue {
  double value;
  ValueSource source;
  const char* where;  // where the blocks keep it, e.g. "Params level.gain", "Coefs word 42"
};

// The current value of a handled parameter; nothing for an identifier the engine does not handle.
// For EQ1's right-channel band parameters the right channel's settings are read.
[[nodiscard]] std::optional<ReadBackValue> ReadParameter(const ParamsBlock& params,
                                                         const CoefsBlock& coefs, uint32_t id);

}  // namespace orvasonic
