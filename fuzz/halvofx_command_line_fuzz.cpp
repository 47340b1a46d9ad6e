// halvofx's command line over arbitrary arguments: every accepted change names a parameter of the
// render set with a finite value, every refusal has a one-line reason.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "command_line.h"
#include "fuzz_arguments.h"
#include "params/ParamMap.h"
#include "params/param_names.h"

namespace {

const CParamMap& RenderSet() {
  static CParamMap* renderSet = [] {
    auto* map = new CParamMap(halvo::params::kRenderSet);
    if (!map->Build()) std::abort();
    return map;
  }();
  return *renderSet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const halvo::fuzz::FuzzArguments arguments(data, size, "halvofx");
  const halvo::halvofx::ParseResult parsed =
      halvo::halvofx::ParseCommandLine(arguments.argc(), arguments.argv(), RenderSet());
  if (!parsed.ok) {
    if (parsed.error.empty() || parsed.error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  for (const halvo::halvofx::ParameterChange& change : parsed.command.changes) {
    if (!std::isfinite(change.value) || RenderSet().FindById(change.id) == nullptr) std::abort();
  }
  return 0;
}
