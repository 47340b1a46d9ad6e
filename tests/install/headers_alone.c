/* The public headers as a host meets them: both included alone, in either order, with every
 * warning the compiler has, in every C and C++ standard a host may use (this file is compiled as
 * C and as C++). The checks hold at compile time, so they hold in C89 too. */
#include "OrvasonicIntelHaswell.h"
#include "halvo/parameters.h"

#define HALVO_CHECK(name, condition) typedef char name[(condition) ? 1 : -1]

HALVO_CHECK(mute_is_2, HALVOFX_RNDR_MUTE == 2u);
HALVO_CHECK(last_name, HALVOFX_RNDR_NR_EXP_RLS_MAX == 2026u);
HALVO_CHECK(band_macro,
            HALVOFX_RNDR_BAND(3, HALVOFX_RNDR_BAND_FIELD_GAIN) == HALVOFX_RNDR_BAND3_GAIN);
HALVO_CHECK(section_macro,
            HALVOFX_RNDR_PROCESS_TIME_SECTION(6, HALVOFX_RNDR_PROCESS_TIME_SECTION_FIELD_ENABLE) ==
                HALVOFX_RNDR_PROCESS_TIME_SECTION_06_ENABLE);
HALVO_CHECK(text_unit, sizeof(HalvoFxChar16) == 2);
HALVO_CHECK(results, HALVOFX_E_FAIL != HALVOFX_S_OK);

/* The function types and the declarations agree. */
struct halvo_functions {
  HalvoFX_InitializeFn initialize;
  HalvoFX_UninitializeFn uninitialize;
  HalvoFX_IsConnectionActiveFn is_connection_active;
  HalvoFX_SetParameterFn set_parameter;
  HalvoFX_GetParameterFn get_parameter;
  LoadParametersFromFileFn load_parameters_from_file;
};

const struct halvo_functions* halvo_headers_alone(void);
const struct halvo_functions* halvo_headers_alone(void) {
  static const struct halvo_functions functions = {
      HalvoFX_Initialize,   HalvoFX_Uninitialize, HalvoFX_IsConnectionActive,
      HalvoFX_SetParameter, HalvoFX_GetParameter, LoadParametersFromFile};
  return &functions;
}
