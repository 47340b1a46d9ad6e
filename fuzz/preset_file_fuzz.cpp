// The preset reader over arbitrary text and section names: either every change with a finite value
// of the render set, or one fault with a line inside the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "params/ParamMap.h"
#include "params/param_names.h"
#include "preset_file.h"

namespace {

const CParamMap& RenderSet() {
  static CParamMap* renderSet = [] {
    auto* map = new CParamMap(halvo::params::kRenderSet);
    if (!map->Build()) std::abort();
    return map;
  }();
  return *renderSet;
}

uint32_t LineCount(std::string_view text) {
  uint32_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first line names the section, the rest is the file.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string_view section = split == std::string_view::npos ? "" : input.substr(0, split);
  const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);

  const halvo::shell::PresetParse parse = halvo::shell::ParsePreset(text, section, RenderSet());
  const uint32_t lines = LineCount(text);
  if (parse.ok) {
    uint32_t previous = 0;
    for (const halvo::shell::PresetChange& change : parse.changes) {
      if (!std::isfinite(change.value) || change.line < previous || change.line > lines ||
          RenderSet().FindById(change.id) == nullptr)
        std::abort();
      previous = change.line;
    }
  } else {
    if (parse.fault.line > lines || parse.fault.reason.empty() ||
        parse.fault.reason.find('\n') != std::string::npos)
      std::abort();
    (void)halvo::shell::DescribeFault("preset.txt", parse.fault);
  }
  return 0;
}
