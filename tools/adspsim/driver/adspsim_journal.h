/* The driver host's request journal: what the Linux daemon writes to its --log file, kept in
 * memory by the Windows driver and read through its control device (ADSPSIM_DRIVER_READ_JOURNAL),
 * so that tests see the exact bytes every request carried.
 *
 * Freestanding C like the firmware model: no OS call, no allocation. The journal keeps the last
 * ADSPSIM_JOURNAL_ENTRIES requests; sequence numbers start at 1 and tell a reader whether it missed
 * any. Not thread-safe: the host serialises the calls. */
#ifndef ADSPSIM_JOURNAL_H
#define ADSPSIM_JOURNAL_H

#include <stddef.h>
#include <stdint.h>

#include "adspsim/model/adspsim_model.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ADSPSIM_JOURNAL_ENTRIES 256u
/* Data bytes kept per request: a SetParameter record's head and the largest block. The record's
 * zero tail is not kept but known: every byte past the kept ones is zero unless the entry is cut.
 */
#define ADSPSIM_JOURNAL_KEPT_BYTES (ADSPSIM_RECORD_BLOCK_OFFSET + ADSPSIM_MAX_BLOCK_BYTES)

/* Entry flags. As the daemon's log: the data of a command request is what the client sent, the
 * data of any other request that succeeded is what the driver answered; otherwise none is kept. */
#define ADSPSIM_JOURNAL_SENT 1u
#define ADSPSIM_JOURNAL_ANSWERED 2u
#define ADSPSIM_JOURNAL_CUT 4u /* nonzero bytes lie past the kept ones */

typedef struct adspsim_journal_entry {
  uint32_t sequence;
  uint32_t interface_index; /* the interface that carried the request, 0 for the first */
  uint32_t ioctl_code;
  uint32_t status;                      /* the Win32 status the request completed with */
  uint32_t header_bytes;                /* the header's length as it arrived */
  uint8_t header[ADSPSIM_HEADER_BYTES]; /* its first 16 bytes, zero after a shorter one */
  uint32_t data_bytes;                  /* the data buffer's length */
  uint32_t flags;
  uint32_t kept_bytes; /* up to the last nonzero byte, at most ADSPSIM_JOURNAL_KEPT_BYTES */
  uint8_t data[ADSPSIM_JOURNAL_KEPT_BYTES];
} adspsim_journal_entry;

typedef struct adspsim_journal {
  uint32_t next_sequence; /* the sequence number the next request gets */
  adspsim_journal_entry entries[ADSPSIM_JOURNAL_ENTRIES]; /* sequence s at (s - 1) % ENTRIES */
} adspsim_journal;

/* ADSPSIM_DRIVER_READ_JOURNAL's answer: this head, then `count` entries, each its fixed part
 * (ADSPSIM_JOURNAL_ENTRY_HEAD_BYTES: the fields of adspsim_journal_entry up to kept_bytes, in
 * order, little-endian) and its kept bytes padded with zeros to a multiple of 4. */
#define ADSPSIM_JOURNAL_HEAD_BYTES 16u
#define ADSPSIM_JOURNAL_ENTRY_HEAD_BYTES (8u * 4u + ADSPSIM_HEADER_BYTES)
/* An answer of this many bytes holds at least one entry, the largest included. */
#define ADSPSIM_JOURNAL_MIN_READ_BYTES \
  (ADSPSIM_JOURNAL_HEAD_BYTES + ADSPSIM_JOURNAL_ENTRY_HEAD_BYTES + ADSPSIM_JOURNAL_KEPT_BYTES + 3u)

typedef struct adspsim_journal_head {
  uint32_t count;           /* entries that follow */
  uint32_t first_sequence;  /* of the first entry that follows (next_sequence when none) */
  uint32_t next_sequence;   /* the journal's next sequence number */
  uint32_t oldest_sequence; /* the oldest entry still kept (next_sequence when empty) */
} adspsim_journal_head;

/* Empty; the next request gets sequence number 1. */
void adspsim_journal_clear(adspsim_journal* journal);

/* Records one request after it was carried out with `status`. */
void adspsim_journal_record(adspsim_journal* journal, uint32_t interface_index, uint32_t ioctl_code,
                            const uint8_t* header, size_t header_bytes, const uint8_t* data,
                            size_t data_bytes, uint32_t status);

/* Writes the head and the entries from `first_sequence` on (from the oldest kept one when that is
 * later) into out, as many whole entries as capacity holds. Returns the bytes written; 0 when
 * capacity cannot hold the head. */
size_t adspsim_journal_read(const adspsim_journal* journal, uint32_t first_sequence, uint8_t* out,
                            size_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* ADSPSIM_JOURNAL_H */
