// LoadParametersFromFile: hands a parameter file to the external shell module. Until the shell
// path is in place every call fails with E_FAIL, with its entry and exit trace lines.
#include "OrvasonicIntelHaswell.h"

#include "trace/trace.h"

namespace {

constexpr int32_t kFailed = HALVOFX_E_FAIL;

}  // namespace

extern "C" HALVOFX_EXPORT int32_t LoadParametersFromFile(const char16_t* first, uint32_t number,
                                                         const char16_t* third) {
  HALVO_TRACE(3, u"LoadParametersFromFile(\"%s\", %u, \"%s\")", first, number, third);
  const int32_t result = kFailed;
  HALVO_TRACE(7, u"%s(...)=0x%x", u"LoadParametersFromFile", static_cast<uint32_t>(result));
  return result;
}
