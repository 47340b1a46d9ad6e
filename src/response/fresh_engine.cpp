/*
 * Sets up a private engine section at the given sample rate and passes parameter changes to the
 * engine's dispatch, reporting only kHandled as success.
 */
#include "response/fresh_engine.h"

#include "engine/dispatch.h"
#include "engine/engine_init.h"

namespace halvo::response {

FreshEngine::FreshEngine(double fs) {
  orvasonic::InitializeEngine(m_section.params, m_section.coefs, m_section.states, fs);
}

bool FreshEngine::Set(uint32_t id, double value) {
  return orvasonic::SetParameter(m_section.params, m_section.coefs, id, value) ==
         orvasonic::SetParameterResult::kHandled;
}

}  // namespace halvo::response
