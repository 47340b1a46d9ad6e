#include "commands.h"

#include "name_pattern.h"
#include "params/ParamMap.h"

namespace halvo::halvofx {
namespace {

// Labels the handle's trace lines, so that a viewer of the trace can tell the tool's handles apart.
constexpr char kClientName[] = "halvofx";

}  // namespace

int RunList(CParamMap& renderSet, std::string_view pattern, std::FILE* out, std::FILE* err) {
  size_t shown = 0;
  for (const params::ParamEntry* entry = renderSet.First(); entry != nullptr;
       entry = renderSet.Next()) {
    if (!NameMatches(pattern, entry->narrowName)) continue;
    std::fprintf(out, "%u\t%s\n", entry->id, entry->narrowName);
    ++shown;
  }
  if (shown == 0) {
    std::fprintf(err, "halvofx: no render parameter matches \"%.*s\"\n",
                 static_cast<int>(pattern.size()), pattern.data());
    return kExitFailed;
  }
  return kExitDone;
}

int RunSet(const SessionFunctions& library, const std::vector<ParameterChange>& changes,
           std::FILE* out, std::FILE* err) {
  const HalvoFxHandle handle = library.initialize(kClientName, 0, nullptr);
  if (handle == nullptr) {
    std::fprintf(err,
                 "halvofx: no connection to the effect module (HalvoFX_Initialize gave no handle: "
                 "no DSP device, or the shared engine state could not be mapped)\n");
    return kExitFailed;
  }
  int status = kExitDone;
  for (size_t i = 0; i < changes.size(); ++i) {
    const ParameterChange& change = changes[i];
    if (library.setParameter(handle, change.id, change.value) != 0) {
      std::fprintf(out, "%s (%u) = %g\n", change.name.c_str(), change.id, change.value);
      continue;
    }
    std::fprintf(err, "halvofx: setting %s (%u) to %g failed: the effect module did not take it\n",
                 change.name.c_str(), change.id, change.value);
    if (const size_t rest = changes.size() - i - 1; rest > 0) {
      std::fprintf(err, "halvofx: %u later change%s not sent\n", static_cast<unsigned>(rest),
                   rest == 1 ? " was" : "s were");
    }
    status = kExitFailed;
    break;
  }
  static_cast<void>(library.uninitialize(handle));
  return status;
}

}  // namespace halvo::halvofx
