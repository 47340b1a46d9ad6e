/* The completion status of the driver host's requests. The firmware model answers Win32 error
 * numbers; a driver completes its requests with an NTSTATUS, which the system maps back to a Win32
 * error for the client (RtlNtStatusToDosError). Freestanding C. */
#ifndef ADSPSIM_DRIVER_STATUS_H
#define ADSPSIM_DRIVER_STATUS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ADSPSIM_NTSTATUS_SUCCESS 0x00000000u
/* The status for a Win32 error that has no status of its own: the system hands the low 16 bits
 * back as the error (FACILITY_NTWIN32). */
#define ADSPSIM_NTSTATUS_FROM_WIN32 0xC0070000u

/* The NTSTATUS that the client sees as `win32_error`: the system's own status for the errors the
 * model and the driver give (87 is STATUS_INVALID_PARAMETER, ...), else the FACILITY_NTWIN32 form.
 * An error above 0xFFFF cannot travel and gives STATUS_UNSUCCESSFUL (error 31). */
uint32_t adspsim_ntstatus_of(uint32_t win32_error);

#ifdef __cplusplus
}
#endif

#endif /* ADSPSIM_DRIVER_STATUS_H */
