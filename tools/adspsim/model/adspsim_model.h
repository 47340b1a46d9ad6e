/* The simulated DSP's firmware model: request checks, module state, coefficient memory and the
 * state dump of the effect modules 5 and 161.
 *
 * Freestanding C: no OS call, no allocation, nothing from the C runtime beyond <stddef.h> and
 * <stdint.h>, so that the same unit runs in the Linux daemon and in a Windows kernel-mode driver.
 * The host owns an adspsim_model (about 10 KiB), hands every request to adspsim_model_request and
 * carries the status it returns back to the client. The model is not thread-safe: a host that
 * serves several clients at once serialises the calls.
 *
 * Statuses are Win32 system error numbers (0 = success); docs/adspsim.md lists which check gives
 * which. A request that breaks a rule changes nothing but the count of rejected requests. */
#ifndef ADSPSIM_MODEL_H
#define ADSPSIM_MODEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ADSPSIM_STATUS_SUCCESS 0u
#define ADSPSIM_STATUS_INVALID_FUNCTION 1u   /* an I/O control code the driver does not know */
#define ADSPSIM_STATUS_NOT_SUPPORTED 50u     /* a command code the module does not carry out */
#define ADSPSIM_STATUS_INVALID_PARAMETER 87u /* every other broken rule */

/* I/O control codes: device type 0x22, read and write access, METHOD_OUT_DIRECT. */
#define ADSPSIM_IOCTL_QUERY                                                                        \
  0x22E5DAu                             /* function 0x976: GetAPIVersion, GetModuleInfo, GetStatus \
                                         */
#define ADSPSIM_IOCTL_COMMAND 0x22E5DEu /* function 0x977: SetStatus, SetParameter */

#define ADSPSIM_HEADER_BYTES 16u
#define ADSPSIM_MAX_DATA_BYTES 64017u /* the SetParameter record, the largest data buffer */

#define ADSPSIM_COMMAND_GET_API_VERSION 10
#define ADSPSIM_COMMAND_GET_MODULE_INFO 11
#define ADSPSIM_COMMAND_GET_STATUS 12
#define ADSPSIM_COMMAND_SET_STATUS 13
#define ADSPSIM_COMMAND_SET_PARAMETER 14
#define ADSPSIM_FIRST_COMMAND 10
#define ADSPSIM_COMMAND_COUNT 5 /* 10 .. 14 */

#define ADSPSIM_API_VERSION_BYTES 6u
#define ADSPSIM_MODULE_INFO_BYTES 132u
#define ADSPSIM_STATUS_BYTES 6u

/* The SetParameter record: zero word, block id, the byte 1, zero word, block size, block, zeros. */
#define ADSPSIM_RECORD_BLOCK_ID_OFFSET 4u
#define ADSPSIM_RECORD_ONE_OFFSET 8u
#define ADSPSIM_RECORD_ZERO_OFFSET 9u
#define ADSPSIM_RECORD_BLOCK_SIZE_OFFSET 13u
#define ADSPSIM_RECORD_BLOCK_OFFSET 17u
#define ADSPSIM_BLOCK_HEAD_BYTES 8u   /* block identifier, payload length */
#define ADSPSIM_MAX_BLOCK_BYTES 4096u /* the largest block the engine declares */

#define ADSPSIM_MODULE_COUNT 2       /* modules 5 and 161 */
#define ADSPSIM_BLOCK_KINDS 56       /* block identifiers with a payload layout */
#define ADSPSIM_MAX_PAYLOAD_WORDS 22 /* block 13: 88 bytes */

/* Capacity that always holds the whole dump, whatever the state (tested). */
#define ADSPSIM_DUMP_CAPACITY 32768u

typedef struct adspsim_header {
  uint32_t module_id;
  uint32_t instance;
  int32_t command;
  uint32_t total_size;
} adspsim_header;

typedef struct adspsim_config {
  /* Nonzero: modules 5 and 161 start disabled. */
  int start_disabled;
  /* Per command 10..14: 0, or the system error that a well-formed request completes with. */
  uint32_t fail_status[ADSPSIM_COMMAND_COUNT];
} adspsim_config;

typedef struct adspsim_module {
  uint32_t id;
  uint32_t enabled;                       /* 0 or 1 */
  uint32_t counts[ADSPSIM_COMMAND_COUNT]; /* requests carried out, per command 10..14 */
  uint32_t received[ADSPSIM_BLOCK_KINDS]; /* nonzero once the block has arrived */
  int32_t words[ADSPSIM_BLOCK_KINDS][ADSPSIM_MAX_PAYLOAD_WORDS]; /* last payload per block */
} adspsim_module;

typedef struct adspsim_model {
  adspsim_config config; /* the host may change it between requests */
  adspsim_module modules[ADSPSIM_MODULE_COUNT];
  uint32_t rejected; /* requests answered with a check's error status */
} adspsim_model;

/* Fresh state: modules enabled unless config->start_disabled, no block received, no count.
 * config may be null (no failures, enabled). */
void adspsim_model_init(adspsim_model* model, const adspsim_config* config);

/* Host configuration between requests (a driver host's private control code, a test).
 * adspsim_model_set_failure: command 10..14 completes with `status` from now on (0: normally).
 * adspsim_model_set_enabled: the enabled state of module 5 or 161.
 * Both return 1, or 0 (and change nothing) for a command or module that does not exist. */
int adspsim_model_set_failure(adspsim_model* model, int32_t command, uint32_t status);
int adspsim_model_set_enabled(adspsim_model* model, uint32_t module_id, int enabled);

/* Carries out one request: `header` (header_bytes, 16 when well-formed) and the data buffer
 * (data_bytes), which the model reads for ADSPSIM_IOCTL_COMMAND and writes for a successful query.
 * A failed request writes nothing to data. Returns the status. */
uint32_t adspsim_model_request(adspsim_model* model, uint32_t ioctl_code, const uint8_t* header,
                               size_t header_bytes, uint8_t* data, size_t data_bytes);

/* Writes the state as JSON text into out (capacity bytes, always NUL-terminated when capacity > 0,
 * cut when it does not fit). Returns the length of the whole text without its terminator: a
 * result >= capacity means the text was cut. */
size_t adspsim_model_dump(const adspsim_model* model, char* out, size_t capacity);

/* Reads the four little-endian fields of a 16-byte header. Returns 0 when header_bytes is not 16.
 */
int adspsim_read_header(const uint8_t* header, size_t header_bytes, adspsim_header* out);

/* Payload bytes of the layout that a block identifier has; 0 when it has none. */
uint32_t adspsim_block_payload_bytes(uint32_t block_id);

/* The driver interface's name of a command code 10..14, or null. */
const char* adspsim_command_name(int32_t command);

/* The module state for a module identifier (5 or 161), or null. */
const adspsim_module* adspsim_find_module(const adspsim_model* model, uint32_t module_id);

/* Position of a block identifier in the coefficient memory (ascending identifiers), or -1. */
int adspsim_block_slot(uint32_t block_id);
/* The block identifier at a position 0 .. ADSPSIM_BLOCK_KINDS - 1. */
uint32_t adspsim_block_id_at(int slot);

#ifdef __cplusplus
}
#endif

#endif /* ADSPSIM_MODEL_H */
