/* Checks of the driver host's control records. Freestanding: see adspsim_driver_protocol.h. */
#include "adspsim/driver/adspsim_driver_protocol.h"

/* Zero interfaces is a valid setting, but then broken_first must be zero as well, because it
   describes the first published one. */
int adspsim_driver_interfaces_valid(const adspsim_driver_interfaces* interfaces) {
  if (interfaces == 0 || interfaces->count > ADSPSIM_DRIVER_MAX_INTERFACES) return 0;
  return interfaces->broken_first == 0 || interfaces->count > 0;
}

int adspsim_driver_options_valid(const adspsim_driver_options* options) {
  size_t i;
  /* The size is compared before any other field is read, so a record of another layout is refused
     without interpreting it. */
  if (options == 0 || options->record_bytes != sizeof *options) return 0;
  if (!adspsim_driver_interfaces_valid(&options->interfaces)) return 0;
  for (i = 0; i < ADSPSIM_COMMAND_COUNT; ++i) {
    if (options->fail_status[i] > ADSPSIM_DRIVER_MAX_FAIL_STATUS) return 0;
  }
  if (options->delay_ms > ADSPSIM_DRIVER_MAX_DELAY_MS) return 0;
  return options->completion == ADSPSIM_COMPLETE_AT_ONCE ||
         options->completion == ADSPSIM_COMPLETE_PENDING;
}
