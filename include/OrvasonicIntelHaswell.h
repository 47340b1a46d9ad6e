/* The six C functions of the Orvasonic Intel Haswell control library, for hosts.
 *
 * A host loads OrvasonicIntelHaswell.dll (Windows) or libOrvasonicIntelHaswell.so.1 (Linux) and
 * either links against these declarations or looks the functions up by name; the HalvoFX_*Fn
 * types below are the pointer types for the second way. The parameter identifiers are named in
 * halvo/parameters.h, installed beside this header.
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

/* The UTF-16 code unit of LoadParametersFromFile's texts: char16_t where the language has it (C++11
 * and later; C11 and later through <uchar.h>), else the unsigned 16-bit type it stands for, so
 * that C89/C99 and C++98 hosts compile this header too. Both are the same 16-bit unsigned units
 * in memory and in the call. */
#if defined(__cplusplus) && __cplusplus >= 201103L
typedef char16_t HalvoFxChar16;
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#include <uchar.h>
typedef char16_t HalvoFxChar16;
#else
typedef uint_least16_t HalvoFxChar16;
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

/* Hands a parameter (preset) file to the shell module, which applies it through this library's
 * HalvoFX_SetParameter; HALVOFX_S_OK when the whole file was applied, HALVOFX_E_FAIL on every
 * failure (the shell writes the reason on standard error). Needs no handle.
 *
 *   first   the file's path, NUL-terminated UTF-16; absolute, or relative to the current
 *           directory. Null or empty fails.
 *   number  not interpreted: it only appears in the call's trace line. Pass 0.
 *   third   the section to apply besides the lines before the first section, NUL-terminated
 *           UTF-16; null or empty applies every line of the file.
 *
 * Both texts are converted to the ANSI code page before the shell sees them (Windows: the calling
 * thread's code page, so a path needs characters it can show; POSIX: UTF-8 always, whatever the
 * locale). A POSIX host holding a UTF-8 path converts it to UTF-16 first (iconv "UTF-8" to
 * "UTF-16LE" on little-endian machines, mbrtoc16 in a UTF-8 locale, or std::u16string in C++);
 * the library turns it back into the same UTF-8 bytes. A text that cannot be converted fails the
 * call rather than being read as no section. */
HALVOFX_EXPORT int32_t LoadParametersFromFile(const HalvoFxChar16* first, uint32_t number,
                                              const HalvoFxChar16* third);

typedef HalvoFxHandle (*HalvoFX_InitializeFn)(const char*, uint32_t, const char*);
typedef int32_t (*HalvoFX_UninitializeFn)(HalvoFxHandle);
typedef int32_t (*HalvoFX_IsConnectionActiveFn)(HalvoFxHandle);
typedef int32_t (*HalvoFX_SetParameterFn)(HalvoFxHandle, uint32_t, double);
typedef int32_t (*HalvoFX_GetParameterFn)(HalvoFxHandle, uint32_t, double*);
typedef int32_t (*LoadParametersFromFileFn)(const HalvoFxChar16*, uint32_t, const HalvoFxChar16*);

#ifdef __cplusplus
}
#endif

#endif /* ORVASONIC_INTEL_HASWELL_H */
