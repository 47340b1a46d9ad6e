/* The simulated DSP's Windows kernel-mode driver: its names and its private control interface
 * (docs/adspsim-driver.md). Constants and fixed records only, shared by the driver (C, kernel
 * mode) and the tools and tests that configure it (C++, user mode).
 *
 * The driver publishes the DSP driver's device interface on every device node it is attached to;
 * those interfaces answer the two codes of the driver interface (0x976, 0x977) and nothing else.
 * Configuration and state travel over a separate control device, \\.\AdspsimControl, which
 * answers the codes below (functions 0x980 and up, as the Linux daemon's control socket). Every
 * control code is METHOD_OUT_DIRECT: the record the driver reads is the input buffer, the bytes it
 * answers fill the output buffer. All integers are little-endian. */
#ifndef ADSPSIM_DRIVER_PROTOCOL_H
#define ADSPSIM_DRIVER_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#include "adspsim/model/adspsim_model.h"
#include "adspsim/model/adspsim_protocol.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The service that the install fixture registers, and the root device nodes it creates. */
#define ADSPSIM_DRIVER_SERVICE "adspsim"
#define ADSPSIM_DRIVER_FILE "adspsim.sys"
#define ADSPSIM_DRIVER_CONTROL_DEVICE L"\\Device\\AdspsimControl"
#define ADSPSIM_DRIVER_CONTROL_LINK L"\\DosDevices\\AdspsimControl"
#define ADSPSIM_DRIVER_CONTROL_PATH L"\\\\.\\AdspsimControl"

/* Device nodes (interfaces) the driver serves at most; the install fixture creates two. */
#define ADSPSIM_DRIVER_MAX_INTERFACES 4u
/* The longest delay a request may be given, as the daemon's --delay-ms. */
#define ADSPSIM_DRIVER_MAX_DELAY_MS 60000u
/* An injected failure travels as an NTSTATUS that carries the Win32 error in its low 16 bits. */
#define ADSPSIM_DRIVER_MAX_FAIL_STATUS 0xFFFFu
/* The status that requests on a handle opened before its interface was removed complete with:
 * ERROR_DEVICE_REMOVED, as a device that was unplugged under its open handles. */
#define ADSPSIM_STATUS_DEVICE_REMOVED 1617u
/* A control answer that does not fit the output buffer: ERROR_INSUFFICIENT_BUFFER. */
#define ADSPSIM_STATUS_INSUFFICIENT_BUFFER 122u

/* Control codes: device type 0x22, read and write access, METHOD_OUT_DIRECT. */
#define ADSPSIM_DRIVER_CONTROL_CODE(function) (0x220000u | 0xC000u | ((function) << 2) | 2u)
/* Input: none. Output: the state dump (adspsim_model_dump), NUL-padded to the output length; the
 * same answer as the daemon's ADSPSIM_CONTROL_DUMP. */
#define ADSPSIM_DRIVER_DUMP ADSPSIM_CONTROL_DUMP
/* Input: adspsim_driver_options. A fresh module state, an empty journal, then the interfaces as
 * the options say: what starting the daemon with the same options gives. No output. */
#define ADSPSIM_DRIVER_RESTART ADSPSIM_DRIVER_CONTROL_CODE(0x982u)
/* Input: adspsim_driver_interfaces. Publishes or removes interfaces; the module keeps its state.
 * No output. */
#define ADSPSIM_DRIVER_SET_INTERFACES ADSPSIM_DRIVER_CONTROL_CODE(0x983u)
/* Input: uint32 first sequence number wanted. Output: adspsim_journal_head, then as many whole
 * entries (adspsim_journal.h) from that sequence on as fit. */
#define ADSPSIM_DRIVER_READ_JOURNAL ADSPSIM_DRIVER_CONTROL_CODE(0x984u)
/* Input: none. Output: adspsim_driver_info. */
#define ADSPSIM_DRIVER_INFO ADSPSIM_DRIVER_CONTROL_CODE(0x985u)

/* How a request on an interface completes. */
#define ADSPSIM_COMPLETE_AT_ONCE \
  0u /* in the dispatch routine: DeviceIoControl returns the result */
#define ADSPSIM_COMPLETE_PENDING 1u /* from the driver's worker thread: ERROR_IO_PENDING first */

typedef struct adspsim_driver_interfaces {
  /* Interfaces published, the first `count` device nodes in the order the system attached them. */
  uint32_t count;
  /* Nonzero: the first of them is listed but cannot be opened (its device path leads nowhere). */
  uint32_t broken_first;
} adspsim_driver_interfaces;

typedef struct adspsim_driver_options {
  uint32_t record_bytes; /* sizeof(adspsim_driver_options) */
  adspsim_driver_interfaces interfaces;
  uint32_t start_disabled;                     /* nonzero: modules 5 and 161 start disabled */
  uint32_t fail_status[ADSPSIM_COMMAND_COUNT]; /* per command 10..14: 0 or a Win32 error */
  uint32_t delay_ms;                           /* every request waits this long (at most 60000) */
  uint32_t completion;                         /* ADSPSIM_COMPLETE_AT_ONCE or _PENDING */
} adspsim_driver_options;

typedef struct adspsim_driver_info {
  uint32_t record_bytes;          /* sizeof(adspsim_driver_info) */
  uint32_t interfaces_attached;   /* device nodes the system gave the driver (AddDevice) */
  uint32_t interfaces_started;    /* of those, started (IRP_MN_START_DEVICE) */
  uint32_t interfaces_published;  /* interfaces listed now, the broken one included */
  uint32_t requests;              /* requests served on the interfaces since the last restart */
  uint32_t next_sequence;         /* the journal's next sequence number */
  adspsim_driver_options options; /* in force */
} adspsim_driver_info;

#ifdef __cplusplus
#define ADSPSIM_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define ADSPSIM_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif
ADSPSIM_STATIC_ASSERT(sizeof(adspsim_driver_interfaces) == 8);
ADSPSIM_STATIC_ASSERT(sizeof(adspsim_driver_options) == 44);
ADSPSIM_STATIC_ASSERT(offsetof(adspsim_driver_options, interfaces) == 4);
ADSPSIM_STATIC_ASSERT(offsetof(adspsim_driver_options, start_disabled) == 12);
ADSPSIM_STATIC_ASSERT(offsetof(adspsim_driver_options, fail_status) == 16);
ADSPSIM_STATIC_ASSERT(offsetof(adspsim_driver_options, delay_ms) == 36);
ADSPSIM_STATIC_ASSERT(offsetof(adspsim_driver_options, completion) == 40);
ADSPSIM_STATIC_ASSERT(sizeof(adspsim_driver_info) == 68);
ADSPSIM_STATIC_ASSERT(offsetof(adspsim_driver_info, options) == 24);

/* What starting the daemon without options gives: one interface, modules enabled, no failure,
 * no delay, completion at once. The driver boots with these. */
static inline adspsim_driver_options adspsim_driver_default_options(void) {
  adspsim_driver_options options;
  size_t i;
  options.record_bytes = (uint32_t)sizeof options;
  options.interfaces.count = 1;
  options.interfaces.broken_first = 0;
  options.start_disabled = 0;
  for (i = 0; i < ADSPSIM_COMMAND_COUNT; ++i) options.fail_status[i] = 0;
  options.delay_ms = 0;
  options.completion = ADSPSIM_COMPLETE_AT_ONCE;
  return options;
}

/* Nonzero when the options can be put in force: the record size, at most
 * ADSPSIM_DRIVER_MAX_INTERFACES interfaces, a broken first one only with at least one interface,
 * failures that fit 16 bits, the delay bound and a known completion. */
int adspsim_driver_options_valid(const adspsim_driver_options* options);
int adspsim_driver_interfaces_valid(const adspsim_driver_interfaces* interfaces);

#ifdef __cplusplus
}
#endif

#endif /* ADSPSIM_DRIVER_PROTOCOL_H */
