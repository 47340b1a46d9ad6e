/* The completion status of the driver host's requests. Freestanding: see adspsim_driver_status.h.
 */
#include "adspsim/driver/adspsim_driver_status.h"

#include "adspsim/driver/adspsim_driver_protocol.h"
#include "adspsim/model/adspsim_model.h"

#define STATUS_UNSUCCESSFUL_CODE 0xC0000001u
#define ERROR_GEN_FAILURE_CODE 31u

typedef struct status_pair {
  uint32_t win32_error;
  uint32_t ntstatus;
} status_pair;

/* The statuses a real driver completes these requests with. */
static const status_pair kStatuses[] = {
    {ADSPSIM_STATUS_INVALID_FUNCTION, 0xC0000010u},     /* STATUS_INVALID_DEVICE_REQUEST */
    {ERROR_GEN_FAILURE_CODE, STATUS_UNSUCCESSFUL_CODE}, /* STATUS_UNSUCCESSFUL */
    {ADSPSIM_STATUS_NOT_SUPPORTED, 0xC00000BBu},        /* STATUS_NOT_SUPPORTED */
    {ADSPSIM_STATUS_INVALID_PARAMETER, 0xC000000Du},    /* STATUS_INVALID_PARAMETER */
    {ADSPSIM_STATUS_INSUFFICIENT_BUFFER, 0xC0000023u},  /* STATUS_BUFFER_TOO_SMALL */
    {ADSPSIM_STATUS_DEVICE_REMOVED, 0xC00002B6u},       /* STATUS_DEVICE_REMOVED */
};

uint32_t adspsim_ntstatus_of(uint32_t win32_error) {
  size_t i;
  if (win32_error == 0) return ADSPSIM_NTSTATUS_SUCCESS;
  for (i = 0; i < sizeof kStatuses / sizeof kStatuses[0]; ++i) {
    if (kStatuses[i].win32_error == win32_error) return kStatuses[i].ntstatus;
  }
  if (win32_error > ADSPSIM_DRIVER_MAX_FAIL_STATUS) return STATUS_UNSUCCESSFUL_CODE;
  return ADSPSIM_NTSTATUS_FROM_WIN32 | win32_error;
}
