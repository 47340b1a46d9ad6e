// Parameter dispatch: decodes a render-set identifier, stores the value as its section keeps it and
// recomputes every Coefs word that depends on it before returning.
//
// Never reads or writes the States block. Out-of-range and non-numeric values are limited by the
// section operations, never refused.
#pragma once

#include <cstdint>

#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"

namespace orvasonic {

enum class SetParameterResult : int32_t {
  kHandled = ORVASONIC3CONTROL_OK,              // stored and recomputed
  kNullBlock = 2,                               // params or coefs null: nothing done
  kNotHandled = ORVASONIC3CONTROL_NOT_HANDLED,  // not the engine's: nothing stored or changed
};

// True for the identifiers that SetParameter handles (single identifiers and band parameters).
[[nodiscard]] bool IsHandledParameter(uint32_t id);

// The typed form of Orvasonic3Control_SetParameter. Blocks must have been initialised.
[[nodiscard]] SetParameterResult SetParameter(ParamsBlock& params, CoefsBlock& coefs, uint32_t id,
                                              double value);

}  // namespace orvasonic
