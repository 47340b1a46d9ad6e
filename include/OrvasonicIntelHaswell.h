/* The six C functions of the Orvasonic Intel Haswell control library, for hosts.
 *
 * A host loads OrvasonicIntelHaswell.dll (Windows) or libOrvasonicIntelHaswell.so (Linux) and
 * either links against these declarations or looks the functions up by name; the HalvoFX_*Fn
 * types below are the pointer types for the second way.
 *
 * Handles: HalvoFX_Initialize hands out an opaque handle, or null when no DSP device could be
 * opened or the shared engine state could not be mapped. The host owns the handle until it passes
 * it once to HalvoFX_Uninitialize. Every handle of one session (one Windows logon session, one
 * user on Linux) works on one shared engine state. Calls on one handle must not overlap; different
 * handles may be used from different threads.
 *
 * Results: the boolean results are 0 (false) or 1 (true). A null handle gives 0 and does nothing
 * else. No call lets an exception or an allocation failure escape to the host.
 */
#ifndef ORVASONIC_INTEL_HASWELL_H
#define ORVASONIC_INTEL_HASWELL_H

#include <stdint.h>

#ifndef __cplusplus
#include <uchar.h>
#endif

/* Set by the library's own build to mark the six functions for export; hosts leave it empty. */
#ifndef HALVOFX_EXPORT
#define HALVOFX_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An opaque control handle; null means that no control object exists. */
typedef void* HalvoFxHandle;

/* Text-or-identifier arguments of HalvoFX_Initialize: null stands for the empty text, a value from
 * 1 to 0xFFFF (HALVOFX_TEXT_ID) names a string resource of the library and is never read as a
 * pointer, anything else points to a NUL-terminated text in the calling thread's ANSI code page
 * on Windows, in UTF-8 on Linux whatever the locale says (ill-formed sequences show as U+FFFD).
 * The texts only label the call's trace line. */
#define HALVOFX_MAX_TEXT_ID 0xFFFFu
#define HALVOFX_TEXT_ID(id) ((const char*)(uintptr_t)(id))

/* LoadParametersFromFile results. */
#define HALVOFX_S_OK ((int32_t)0)
#define HALVOFX_E_FAIL ((int32_t)0x80004005u)

/* Opens a control handle: opens the DSP device, enables the effect module when it is disabled and
 * joins (or creates and seeds) the shared engine state. Null on failure. */
HALVOFX_EXPORT HalvoFxHandle HalvoFX_Initialize(const char* first, uint32_t number,
                                                const char* third);

/* Destroys the handle; 1 when it was not null. The handle no longer exists afterwards. */
HALVOFX_EXPORT int32_t HalvoFX_Uninitialize(HalvoFxHandle handle);

/* 1 while the handle is connected to the shared engine state. */
HALVOFX_EXPORT int32_t HalvoFX_IsConnectionActive(HalvoFxHandle handle);

/* Sets one parameter (identifier from the parameter table, value in its natural unit) and delivers
 * the resulting coefficient block to the effect module; 1 when the block reached the module. The
 * shared engine state keeps the new value even when the delivery fails. */
HALVOFX_EXPORT int32_t HalvoFX_SetParameter(HalvoFxHandle handle, uint32_t id, double value);

/* Reading parameters back is not supported: answers 0 and leaves *value as it was. */
HALVOFX_EXPORT int32_t HalvoFX_GetParameter(HalvoFxHandle handle, uint32_t id, double* value);

/* Hands a parameter file to the external shell module; HALVOFX_S_OK or HALVOFX_E_FAIL. */
HALVOFX_EXPORT int32_t LoadParametersFromFile(const char16_t* first, uint32_t number,
                                              const char16_t* third);

typedef HalvoFxHandle (*HalvoFX_InitializeFn)(const char*, uint32_t, const char*);
typedef int32_t (*HalvoFX_UninitializeFn)(HalvoFxHandle);
typedef int32_t (*HalvoFX_IsConnectionActiveFn)(HalvoFxHandle);
typedef int32_t (*HalvoFX_SetParameterFn)(HalvoFxHandle, uint32_t, double);
typedef int32_t (*HalvoFX_GetParameterFn)(HalvoFxHandle, uint32_t, double*);
typedef int32_t (*LoadParametersFromFileFn)(const char16_t*, uint32_t, const char16_t*);

#ifdef __cplusplus
}
#endif

#endif /* ORVASONIC_INTEL_HASWELL_H */
