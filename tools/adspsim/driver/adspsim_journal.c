/* The driver host's request journal. Freestanding: see adspsim_journal.h. */
#include "adspsim/driver/adspsim_journal.h"

/* Shifts the bytes out one by one, low byte first, so the result is little-endian on any host and
   `out` needs no alignment. */
static void put_u32(uint8_t* out, uint32_t value) {
  out[0] = (uint8_t)value;
  out[1] = (uint8_t)(value >> 8);
  out[2] = (uint8_t)(value >> 16);
  out[3] = (uint8_t)(value >> 24);
}

static void copy_bytes(uint8_t* destination, const uint8_t* source, size_t count) {
  volatile uint8_t* out = destination; /* kept as a loop, never a memcpy call */
  size_t i;
  for (i = 0; i < count; ++i) out[i] = source[i];
}

/* The volatile pointer serves the same end as in copy_bytes: the loop must not turn into a memset
   call. */
static void zero_bytes(uint8_t* destination, size_t count) {
  volatile uint8_t* out = destination;
  size_t i;
  for (i = 0; i < count; ++i) out[i] = 0;
}

/* Bytes up to and including the last nonzero one. */
static size_t used_length(const uint8_t* data, size_t bytes) {
  while (bytes > 0 && data[bytes - 1] == 0) --bytes;
  return bytes;
}

/* The status does not matter for a command, whose data came from the client. For any other code a
   failure gives 0, which tells keep_data to store no bytes. */
static uint32_t data_flags(uint32_t ioctl_code, uint32_t status) {
  if (ioctl_code == ADSPSIM_IOCTL_COMMAND) return ADSPSIM_JOURNAL_SENT;
  return status == ADSPSIM_STATUS_SUCCESS ? ADSPSIM_JOURNAL_ANSWERED : 0u;
}

/* Sequences start at 1, so sequence 1 uses slot 0 and sequence ADSPSIM_JOURNAL_ENTRIES + 1 uses it
   again. */
static uint32_t slot_of(uint32_t sequence) {
  return (sequence - 1u) % ADSPSIM_JOURNAL_ENTRIES;
}

/* The entries keep their old contents; reads stop before next_sequence, so they stay out of reach
   until overwritten. */
void adspsim_journal_clear(adspsim_journal* journal) {
  journal->next_sequence = 1;
}

static void keep_header(adspsim_journal_entry* entry, const uint8_t* header, size_t header_bytes) {
  const size_t kept = header == 0                           ? 0
                      : header_bytes < ADSPSIM_HEADER_BYTES ? header_bytes
                                                            : ADSPSIM_HEADER_BYTES;
  /* The slot may hold an older header, and write_entry copies the full field, so a short header
     must not leave old bytes behind it. */
  zero_bytes(entry->header, ADSPSIM_HEADER_BYTES);
  copy_bytes(entry->header, header, kept);
  /* Stores the length as it arrived, which may be more or less than the bytes kept. */
  entry->header_bytes = (uint32_t)header_bytes;
}

static void keep_data(adspsim_journal_entry* entry, const uint8_t* data, size_t data_bytes) {
  /* Trailing zeros are dropped but data_bytes keeps the full length, so a reader can restore them:
     {1, 0, 2, 0, 0, 0} is stored as 3 bytes of 6. */
  const size_t used = data == 0 || entry->flags == 0 ? 0 : used_length(data, data_bytes);
  size_t kept = used;
  if (kept > ADSPSIM_JOURNAL_KEPT_BYTES) {
    kept = ADSPSIM_JOURNAL_KEPT_BYTES;
    /* Set only when a nonzero byte lies past the kept ones; a long zero tail alone does not count
       as a cut. */
    entry->flags |= ADSPSIM_JOURNAL_CUT;
  }
  copy_bytes(entry->data, data, kept);
  entry->kept_bytes = (uint32_t)kept;
  entry->data_bytes = (uint32_t)data_bytes;
}

void adspsim_journal_record(adspsim_journal* journal, uint32_t interface_index, uint32_t ioctl_code,
                            const uint8_t* header, size_t header_bytes, const uint8_t* data,
                            size_t data_bytes, uint32_t status) {
  adspsim_journal_entry* entry = &journal->entries[slot_of(journal->next_sequence)];
  entry->sequence = journal->next_sequence++;
  entry->interface_index = interface_index;
  entry->ioctl_code = ioctl_code;
  entry->status = status;
  /* Must precede keep_data, which reads the flags to decide whether to store the data and may add
     the cut flag. */
  entry->flags = data_flags(ioctl_code, status);
  keep_header(entry, header, header_bytes);
  keep_data(entry, data, data_bytes);
}

static uint32_t oldest_sequence(const adspsim_journal* journal) {
  const uint32_t recorded = journal->next_sequence - 1u;
  /* With ten entries more than the ring holds, next_sequence is ADSPSIM_JOURNAL_ENTRIES + 11 and
     the oldest one left is 11. */
  return recorded > ADSPSIM_JOURNAL_ENTRIES ? journal->next_sequence - ADSPSIM_JOURNAL_ENTRIES : 1u;
}

/* Rounds up to a multiple of 4, so every entry starts at a multiple of 4 from the first: 101 gives
   104, 104 stays. */
static size_t padded(size_t bytes) {
  return (bytes + 3u) & ~(size_t)3u;
}

static size_t entry_bytes(const adspsim_journal_entry* entry) {
  return ADSPSIM_JOURNAL_ENTRY_HEAD_BYTES + padded(entry->kept_bytes);
}

static void write_entry(const adspsim_journal_entry* entry, uint8_t* out) {
  put_u32(out, entry->sequence);
  put_u32(out + 4, entry->interface_index);
  put_u32(out + 8, entry->ioctl_code);
  put_u32(out + 12, entry->status);
  put_u32(out + 16, entry->header_bytes);
  copy_bytes(out + 20, entry->header, ADSPSIM_HEADER_BYTES);
  put_u32(out + 36, entry->data_bytes);
  put_u32(out + 40, entry->flags);
  put_u32(out + 44, entry->kept_bytes);
  copy_bytes(out + ADSPSIM_JOURNAL_ENTRY_HEAD_BYTES, entry->data, entry->kept_bytes);
  zero_bytes(out + ADSPSIM_JOURNAL_ENTRY_HEAD_BYTES + entry->kept_bytes,
             padded(entry->kept_bytes) - entry->kept_bytes);
}

size_t adspsim_journal_read(const adspsim_journal* journal, uint32_t first_sequence, uint8_t* out,
                            size_t capacity) {
  const uint32_t oldest = oldest_sequence(journal);
  uint32_t sequence = first_sequence < oldest ? oldest : first_sequence;
  const uint32_t first = sequence < journal->next_sequence ? sequence : journal->next_sequence;
  size_t written = ADSPSIM_JOURNAL_HEAD_BYTES;
  uint32_t count = 0;
  if (out == 0 || capacity < ADSPSIM_JOURNAL_HEAD_BYTES) return 0;
  for (; sequence < journal->next_sequence; ++sequence) {
    const adspsim_journal_entry* entry = &journal->entries[slot_of(sequence)];
    const size_t bytes = entry_bytes(entry);
    /* `written` never exceeds `capacity`, so the subtraction cannot wrap. Stopping here instead of
       trying a smaller later entry keeps the sequences in the page consecutive. */
    if (bytes > capacity - written) break;
    write_entry(entry, out + written);
    written += bytes;
    ++count;
  }
  /* The head is written last because the count is known only after the loop. */
  put_u32(out, count);
  put_u32(out + 4, first);
  put_u32(out + 8, journal->next_sequence);
  put_u32(out + 12, oldest);
  return written;
}
