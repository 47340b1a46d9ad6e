/* The simulated driver's framing over a stream socket (docs/adspsim.md) and its private control
 * codes. Constants only; shared by the daemon, its tools and tests. */
#ifndef ADSPSIM_PROTOCOL_H
#define ADSPSIM_PROTOCOL_H

#include "adspsim/model/adspsim_model.h"

/* Request: I/O control code (4), header (16), data length n (4), then n data bytes when the code is
 * ADSPSIM_IOCTL_COMMAND. Answer: status (4), then n data bytes when the status is 0 and the code is
 * any other. Integers little-endian. */
#define ADSPSIM_FRAME_PREFIX_BYTES (4u + ADSPSIM_HEADER_BYTES + 4u)
#define ADSPSIM_FRAME_STATUS_BYTES 4u
#define ADSPSIM_FRAME_MAX_DATA_BYTES ADSPSIM_MAX_DATA_BYTES

/* Folder of the device interfaces under the root: the driver's interface class. */
#define ADSPSIM_INTERFACE_FOLDER "{75A73EF4-699E-4E19-ACAC-8631A3095AD7}"
/* Beside that folder under the root: the control socket and the pid file of the running daemon. */
#define ADSPSIM_CONTROL_SOCKET "adspsim.control"
#define ADSPSIM_PID_FILE "adspsim.pid"

/* Control codes, accepted on the control socket only: device type 0x22, read and write access,
 * METHOD_OUT_DIRECT, functions 0x980 and up (the driver interface uses 0x976 and 0x977). The
 * header is 16 zero bytes. */
#define ADSPSIM_CONTROL_DUMP 0x22E602u /* answer: the dump as text, NUL-padded to n bytes */
#define ADSPSIM_CONTROL_STOP                                          \
  0x22E606u /* n = 0; answered after the daemon has removed its files \
             */

#endif /* ADSPSIM_PROTOCOL_H */
