// An engine of its own, initialised at a given rate, for reading what a set of parameter changes
// would make without touching any session's state.
#pragma once

#include <cstdint>

#include "engine/state_blocks.h"

namespace halvo::response {

class FreshEngine {
 public:
  explicit FreshEngine(double fs);

  // Applies one render-set parameter change; false when the engine does not handle `id`.
  [[nodiscard]] bool Set(uint32_t id, double value);

  [[nodiscard]] const orvasonic::ParamsBlock& Params() const { return m_section.params; }
  [[nodiscard]] const orvasonic::CoefsBlock& Coefs() const { return m_section.coefs; }
  [[nodiscard]] const orvasonic::EngineSection& Section() const { return m_section; }

 private:
  orvasonic::EngineSection m_section{};
};

}  // namespace halvo::response
