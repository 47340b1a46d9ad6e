/* The simulated DSP's firmware model. Freestanding: see adspsim_model.h. */
#include "adspsim/model/adspsim_model.h"

/* These two identifiers are the whole set of modules: module_for compares a header's module id
   with them, and a request naming another one ends with status 87. */
#define MODULE_ID_DEFAULT 5u
#define MODULE_ID_ALTERNATE 161u
/* Serves twice: check_request demands this value in the header's instance field, and
   reply_module_info reports it as the number of instances. */
#define INSTANCE 1u

/* What GetAPIVersion reports: three little-endian 16-bit numbers, major, minor, build. */
#define API_VERSION_MAJOR 1u
#define API_VERSION_MINOR 2u
#define API_VERSION_BUILD 0u

/* adspsim_block_slot finds entries of this type by binary search, so the table must stay in
   strictly ascending id order. An entry's position is also its slot in an adspsim_module's
   received and words arrays. */
typedef struct block_layout {
  uint32_t id;
  /* Excludes the 8-byte block head. It must be a multiple of 4 and at most 88, because store_block
     copies payload_bytes / 4 words into a row of 22. */
  uint32_t payload_bytes;
} block_layout;

/* Every block identifier the engine sends, ascending, with the payload length of its layout. */
static const block_layout kBlockLayouts[ADSPSIM_BLOCK_KINDS] = {
    {1, 4},    {2, 4},    {3, 8},    {4, 12},   {5, 24},   {6, 4},    {7, 4},    {8, 4},
    {9, 4},    {10, 84},  {11, 84},  {12, 84},  {13, 88},  {14, 48},  {21, 4},   {27, 4},
    {28, 4},   {29, 12},  {32, 4},   {37, 4},   {39, 4},   {40, 52},  {45, 52},  {50, 52},
    {55, 52},  {60, 52},  {65, 52},  {70, 52},  {75, 52},  {80, 52},  {85, 52},  {90, 52},
    {95, 52},  {100, 52}, {105, 52}, {110, 52}, {115, 52}, {120, 52}, {125, 52}, {130, 52},
    {135, 52}, {141, 4},  {150, 4},  {151, 4},  {152, 4},  {156, 40}, {345, 52}, {355, 52},
    {365, 52}, {375, 52}, {385, 52}, {395, 52}, {405, 52}, {415, 52}, {425, 52}, {435, 52},
};

/* Indexed by command - ADSPSIM_FIRST_COMMAND, so 10 is entry 0 and 14 is entry 4. The names are
   also the JSON keys that put_counts writes without escaping. */
static const char* const kCommandNames[ADSPSIM_COMMAND_COUNT] = {
    "GetAPIVersion", "GetModuleInfo", "GetStatus", "SetStatus", "SetParameter",
};

/* 21 characters plus the terminator, which leaves room in the 32-byte name field of the module
   info reply. */
static const char kModuleName[] = "adspsim effect module";

/* ---- byte helpers (the model's own: no C runtime) ---- */

static void fill_bytes(void* destination, uint8_t value, size_t count) {
  volatile uint8_t* out = (volatile uint8_t*)destination; /* kept as a loop, never a memset call */
  size_t i;
  for (i = 0; i < count; ++i) out[i] = value;
}

/* Assembles the value byte by byte, so it works at any alignment, such as record offsets 13 and
   17. The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit
   a signed int. Bytes 21 FA 00 00 (hex) give 0xFA21, 64033. */
static uint32_t load_u32(const uint8_t* in) {
  return (uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24;
}

static void store_u32(uint8_t* out, uint32_t value) {
  out[0] = (uint8_t)value;
  out[1] = (uint8_t)(value >> 8);
  out[2] = (uint8_t)(value >> 16);
  out[3] = (uint8_t)(value >> 24);
}

/* Keeps the low 16 bits of value and drops the rest. */
static void store_u16(uint8_t* out, uint32_t value) {
  out[0] = (uint8_t)value;
  out[1] = (uint8_t)(value >> 8);
}

/* A word of a byte buffer, read in place: may_alias, since the buffer's objects are bytes. */
typedef uint64_t __attribute__((__may_alias__)) buffer_word;
/* 8 bytes per word and 4 words per step, so one round of the loop in all_zero covers 32 bytes. */
#define WORD_BYTES sizeof(buffer_word)
#define WORDS_PER_STEP 4u

/* ORs the whole range together with no early exit, which suits the short runs that all_zero hands
   it. A count of 0 reads nothing and returns 1. */
static int bytes_zero(const uint8_t* bytes, size_t count) {
  uint8_t any = 0;
  size_t i;
  for (i = 0; i < count; ++i) any |= bytes[i];
  return any == 0;
}

/* The zero tail of a record is most of it: compared a word at a time once aligned, four words per
 * step, so that a nonzero byte anywhere is still found but the check costs a few microseconds. */
static int all_zero(const uint8_t* bytes, size_t count) {
  /* The buffer may start at any address and word reads need an aligned one, so the bytes before
     the first boundary are checked singly. An address that is 3 past a boundary gives a head of 5
     bytes. */
  const size_t misaligned = (size_t)((uintptr_t)bytes % WORD_BYTES);
  size_t head = misaligned == 0 ? 0 : WORD_BYTES - misaligned;
  const buffer_word* words;
  size_t steps;
  /* A 4-byte field can end before the next boundary. Without this limit the check would read past
     the field and count -= head would wrap round. With it count becomes 0 and no word is read. */
  if (head > count) head = count;
  if (!bytes_zero(bytes, head)) return 0;
  bytes += head;
  count -= head;
  words = (const buffer_word*)(const void*)bytes;
  /* With an aligned tail of 63988 bytes (a 4-byte payload) this makes 1999 steps, 63968 bytes, and
     leaves 20 for the last check. */
  for (steps = count / (WORD_BYTES * WORDS_PER_STEP); steps > 0; --steps) {
    if ((words[0] | words[1] | words[2] | words[3]) != 0) return 0;
    words += WORDS_PER_STEP;
  }
  bytes = (const uint8_t*)(const void*)words;
  /* The remainder, at most 31 bytes, starts where the word loop stopped. */
  return bytes_zero(bytes, count % (WORD_BYTES * WORDS_PER_STEP));
}

/* ---- tables ---- */

int adspsim_block_slot(uint32_t block_id) {
  int low = 0;
  int high = ADSPSIM_BLOCK_KINDS - 1;
  /* Binary search over the closed range low..high, at most six probes for 56 entries. For id 5 it
     looks at slots 27, 13, 6, 2 and then 4, where it matches. */
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    if (kBlockLayouts[middle].id == block_id) return middle;
    if (kBlockLayouts[middle].id < block_id) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  /* Callers must test for -1 before they index with the result. */
  return -1;
}

uint32_t adspsim_block_id_at(int slot) {
  /* 0 can stand for "no such slot" because no layout uses it as an identifier. */
  if (slot < 0 || slot >= ADSPSIM_BLOCK_KINDS) return 0;
  return kBlockLayouts[slot].id;
}

uint32_t adspsim_block_payload_bytes(uint32_t block_id) {
  const int slot = adspsim_block_slot(block_id);
  /* An unknown id gives 0, the same as an empty payload would, so check_parameter_record refuses a
     zero length before it compares. */
  return slot < 0 ? 0u : kBlockLayouts[slot].payload_bytes;
}

const char* adspsim_command_name(int32_t command) {
  /* This is the range check that check_request and adspsim_model_set_failure rely on before they
     subtract ADSPSIM_FIRST_COMMAND and index an array. Negative codes fail its first half. */
  if (command < ADSPSIM_FIRST_COMMAND || command >= ADSPSIM_FIRST_COMMAND + ADSPSIM_COMMAND_COUNT)
    return 0;
  return kCommandNames[command - ADSPSIM_FIRST_COMMAND];
}

static adspsim_module* module_for(adspsim_model* model, uint32_t module_id) {
  int i;
  for (i = 0; i < ADSPSIM_MODULE_COUNT; ++i) {
    if (model->modules[i].id == module_id) return &model->modules[i];
  }
  return 0;
}

const adspsim_module* adspsim_find_module(const adspsim_model* model, uint32_t module_id) {
  /* The cast only lets both lookups share one search: module_for writes nothing, and the result is
     const again for the caller. */
  return module_for((adspsim_model*)model, module_id);
}

/* ---- state ---- */

void adspsim_model_init(adspsim_model* model, const adspsim_config* config) {
  int i;
  /* Clears counts, received flags, words and rejected in one go. It runs before config is read, so
     config must not point into the model itself. */
  fill_bytes(model, 0, sizeof *model);
  if (config != 0) {
    model->config.start_disabled = config->start_disabled;
    for (i = 0; i < ADSPSIM_COMMAND_COUNT; ++i)
      model->config.fail_status[i] = config->fail_status[i];
  }
  /* The order of the two entries is the order in which the dump lists the modules. */
  model->modules[0].id = MODULE_ID_DEFAULT;
  model->modules[1].id = MODULE_ID_ALTERNATE;
  for (i = 0; i < ADSPSIM_MODULE_COUNT; ++i)
    model->modules[i].enabled = model->config.start_disabled ? 0u : 1u;
}

int adspsim_model_set_failure(adspsim_model* model, int32_t command, uint32_t status) {
  /* Must come before the store, since the command is turned into an array index on the next line. */
  if (adspsim_command_name(command) == 0) return 0;
  model->config.fail_status[command - ADSPSIM_FIRST_COMMAND] = status;
  return 1;
}

int adspsim_model_set_enabled(adspsim_model* model, uint32_t module_id, int enabled) {
  adspsim_module* module = module_for(model, module_id);
  if (module == 0) return 0;
  /* Reduced to 0 or 1 because reply_status sends only the low byte: a raw 256 would be reported as
     disabled. */
  module->enabled = enabled ? 1u : 0u;
  return 1;
}

int adspsim_read_header(const uint8_t* header, size_t header_bytes, adspsim_header* out) {
  /* On failure out keeps its old contents, so a caller may read the fields only after a result of
     1. */
  if (header == 0 || header_bytes != ADSPSIM_HEADER_BYTES) return 0;
  out->module_id = load_u32(header);
  out->instance = load_u32(header + 4);
  /* The command is signed: bytes F6 FF FF FF (hex) read as -10, which adspsim_command_name then
     refuses. */
  out->command = (int32_t)load_u32(header + 8);
  out->total_size = load_u32(header + 12);
  return 1;
}

/* ---- commands ---- */

static uint32_t data_bytes_of(int32_t command) {
  /* Gives the exact buffer length a command must come with. The default stands for SetParameter
     alone, since check_request has already refused codes outside 10..14. */
  switch (command) {
    case ADSPSIM_COMMAND_GET_API_VERSION:
      return ADSPSIM_API_VERSION_BYTES;
    case ADSPSIM_COMMAND_GET_MODULE_INFO:
      return ADSPSIM_MODULE_INFO_BYTES;
    case ADSPSIM_COMMAND_GET_STATUS:
    case ADSPSIM_COMMAND_SET_STATUS:
      return ADSPSIM_STATUS_BYTES;
    default:
      return ADSPSIM_MAX_DATA_BYTES;
  }
}

static uint32_t ioctl_of(int32_t command) {
  /* Relies on the numbering: queries are 10..12 and commands start at 13. A new query numbered
     above 12 would be expected on the wrong control code. */
  return command >= ADSPSIM_COMMAND_SET_STATUS ? ADSPSIM_IOCTL_COMMAND : ADSPSIM_IOCTL_QUERY;
}

static void reply_api_version(uint8_t* data) {
  /* Version 1.2.0 becomes the six bytes 1 0 2 0 0 0. */
  store_u16(data, API_VERSION_MAJOR);
  store_u16(data + 2, API_VERSION_MINOR);
  store_u16(data + 4, API_VERSION_BUILD);
}

/* 0: module id, 4: instances (1), 8: block kinds, 12: largest block, 16: name (NUL-padded to 32),
 * then zero. */
static void reply_module_info(const adspsim_module* module, uint8_t* data) {
  size_t i;
  /* Clears the client's buffer first, because the name ends at offset 36 and the bytes up to 131
     would otherwise keep what the client had there. */
  fill_bytes(data, 0, ADSPSIM_MODULE_INFO_BYTES);
  store_u32(data, module->id);
  store_u32(data + 4, INSTANCE);
  store_u32(data + 8, ADSPSIM_BLOCK_KINDS);
  store_u32(data + 12, ADSPSIM_MAX_BLOCK_BYTES);
  /* Stops before the terminator, since the cleared buffer already supplies the zero after the
     name. */
  for (i = 0; i + 1 < sizeof kModuleName; ++i) data[16 + i] = (uint8_t)kModuleName[i];
}

/* 0..3: zero, 4: Enabled, 5: 1, as the record that SetStatus sends. */
static void reply_status(const adspsim_module* module, uint8_t* data) {
  fill_bytes(data, 0, ADSPSIM_STATUS_BYTES);
  data[4] = (uint8_t)module->enabled;
  data[5] = 1;
}

static uint32_t check_status_record(const uint8_t* data) {
  /* Byte 4, the enabled flag, is not restricted: carry_out takes 0 as off and any other value as
     on. */
  return all_zero(data, 4) && data[5] == 1 ? ADSPSIM_STATUS_SUCCESS
                                           : ADSPSIM_STATUS_INVALID_PARAMETER;
}

/* The record is read size-first: fixed bytes, declared block size against its bounds, the block's
 * own head against the record and against its identifier's layout, then the zero tail. */
static uint32_t check_parameter_record(const uint8_t* record) {
  /* check_request has already matched the buffer length to 64017 bytes, so the fixed offsets below
     lie inside the record. */
  const uint8_t* block = record + ADSPSIM_RECORD_BLOCK_OFFSET;
  uint32_t block_id;
  uint32_t block_size;
  uint32_t payload_bytes;
  if (!all_zero(record, 4) || record[ADSPSIM_RECORD_ONE_OFFSET] != 1 ||
      !all_zero(record + ADSPSIM_RECORD_ZERO_OFFSET, 4))
    return ADSPSIM_STATUS_INVALID_PARAMETER;
  block_id = load_u32(record + ADSPSIM_RECORD_BLOCK_ID_OFFSET);
  block_size = load_u32(record + ADSPSIM_RECORD_BLOCK_SIZE_OFFSET);
  /* Both bounds protect later subtractions: a size under 8 would wrap block_size - 8, and one such
     as 0xFFFFFFF0 would wrap the tail length and send the scan out of the buffer. */
  if (block_size < ADSPSIM_BLOCK_HEAD_BYTES || block_size > ADSPSIM_MAX_BLOCK_BYTES)
    return ADSPSIM_STATUS_INVALID_PARAMETER;
  /* The identifier is carried twice, at offset 4 and in the block's head at 17. store_block uses
     the second, so the two must agree. */
  if (load_u32(block) != block_id) return ADSPSIM_STATUS_INVALID_PARAMETER;
  payload_bytes = load_u32(block + 4); /* signed on the wire: a negative length never matches */
  /* For block 5 the payload is 24 bytes and the block size 32. A size of 36 would need a payload
     of 28 and is refused. */
  if (payload_bytes != block_size - ADSPSIM_BLOCK_HEAD_BYTES)
    return ADSPSIM_STATUS_INVALID_PARAMETER;
  /* The layout match is what gives store_block a valid slot and a word count that fits the row. */
  if (payload_bytes == 0 || adspsim_block_payload_bytes(block_id) != payload_bytes)
    return ADSPSIM_STATUS_INVALID_PARAMETER;
  /* With a block size of 32 the tail starts at record offset 49 and runs for 63968 bytes. */
  if (!all_zero(block + block_size,
                ADSPSIM_MAX_DATA_BYTES - ADSPSIM_RECORD_BLOCK_OFFSET - block_size))
    return ADSPSIM_STATUS_INVALID_PARAMETER;
  return ADSPSIM_STATUS_SUCCESS;
}

/* Checks of the data that a command carries; queries carry none. */
static uint32_t check_data(int32_t command, const uint8_t* data) {
  switch (command) {
    case ADSPSIM_COMMAND_SET_STATUS:
      return check_status_record(data);
    case ADSPSIM_COMMAND_SET_PARAMETER:
      return check_parameter_record(data);
    default:
      return ADSPSIM_STATUS_SUCCESS;
  }
}

/* Stores the payload of a checked record in the coefficient memory. */
static void store_block(adspsim_module* module, const uint8_t* record) {
  /* Needs a record that check_parameter_record accepted: the slot is used without a test for -1
     and the length without a bound. */
  const uint8_t* block = record + ADSPSIM_RECORD_BLOCK_OFFSET;
  const int slot = adspsim_block_slot(load_u32(block));
  const uint32_t words = load_u32(block + 4) / 4;
  uint32_t i;
  for (i = 0; i < words; ++i)
    module->words[slot][i] = (int32_t)load_u32(block + ADSPSIM_BLOCK_HEAD_BYTES + 4 * i);
  /* A repeated block overwrites its whole row, because the layout fixes the length, so no words of
     an older payload remain. */
  module->received[slot] = 1;
}

/* Carries out a request that passed every check. */
static void carry_out(adspsim_module* module, int32_t command, uint8_t* data) {
  /* Cannot fail, which lets adspsim_model_request count the request right after it. The default
     case is SetParameter. */
  switch (command) {
    case ADSPSIM_COMMAND_GET_API_VERSION:
      reply_api_version(data);
      break;
    case ADSPSIM_COMMAND_GET_MODULE_INFO:
      reply_module_info(module, data);
      break;
    case ADSPSIM_COMMAND_GET_STATUS:
      reply_status(module, data);
      break;
    case ADSPSIM_COMMAND_SET_STATUS:
      module->enabled = data[4] != 0 ? 1u : 0u;
      break;
    default:
      store_block(module, data);
      break;
  }
}

/* The checks that every request passes before its command is looked at. Returns the module or
 * null with *status set. */
static adspsim_module* check_request(adspsim_model* model, uint32_t ioctl_code,
                                     const uint8_t* header_bytes, size_t header_length,
                                     const uint8_t* data, size_t data_bytes, adspsim_header* header,
                                     uint32_t* status) {
  adspsim_module* module;
  *status = ADSPSIM_STATUS_INVALID_PARAMETER;
  /* The status was preset to 87, so the plain returns below all mean "invalid parameter". Only the
     two other codes are set explicitly. */
  if (!adspsim_read_header(header_bytes, header_length, header)) return 0;
  /* Limiting data_bytes here keeps the sum in the total size check at 64033 or less. A null buffer
     passes only with a length of 0. */
  if (data_bytes > ADSPSIM_MAX_DATA_BYTES || (data == 0 && data_bytes > 0)) return 0;
  if (ioctl_code != ADSPSIM_IOCTL_QUERY && ioctl_code != ADSPSIM_IOCTL_COMMAND) {
    *status = ADSPSIM_STATUS_INVALID_FUNCTION;
    return 0;
  }
  /* The declared total includes the header: a 6-byte status buffer needs 22. */
  if (header->total_size != data_bytes + ADSPSIM_HEADER_BYTES) return 0;
  if (header->instance != INSTANCE) return 0;
  module = module_for(model, header->module_id);
  if (module == 0) return 0;
  /* Comes after the module check, so an unknown command sent to an unknown module gets 87, not 50. */
  if (adspsim_command_name(header->command) == 0) {
    *status = ADSPSIM_STATUS_NOT_SUPPORTED;
    return 0;
  }
  if (ioctl_of(header->command) != ioctl_code) return 0;
  /* The later checks and replies use fixed offsets without looking at the length again, so they
     depend on this exact match. */
  if (data_bytes != data_bytes_of(header->command)) return 0;
  *status = ADSPSIM_STATUS_SUCCESS;
  return module;
}

uint32_t adspsim_model_request(adspsim_model* model, uint32_t ioctl_code, const uint8_t* header,
                               size_t header_bytes, uint8_t* data, size_t data_bytes) {
  adspsim_header fields;
  uint32_t status;
  uint32_t injected;
  adspsim_module* module =
      check_request(model, ioctl_code, header, header_bytes, data, data_bytes, &fields, &status);
  /* A null module means status already holds an error and fields may be unset, so the data is not
     looked at. */
  if (module != 0) status = check_data(fields.command, data);
  if (status != ADSPSIM_STATUS_SUCCESS) {
    ++model->rejected;
    return status;
  }
  /* A well-formed request that the host wants to fail changes nothing. */
  injected = model->config.fail_status[fields.command - ADSPSIM_FIRST_COMMAND];
  /* An injected failure adds to neither rejected nor counts, and the data buffer stays as the
     client sent it. */
  if (injected != ADSPSIM_STATUS_SUCCESS) return injected;
  carry_out(module, fields.command, data);
  ++module->counts[fields.command - ADSPSIM_FIRST_COMMAND];
  return ADSPSIM_STATUS_SUCCESS;
}

/* ---- the dump ---- */

typedef struct text_writer {
  /* Characters past the capacity are counted but not stored, so a single pass yields both the text
     that fits and the length of the whole. */
  char* out;
  size_t capacity;
  size_t length; /* of the whole text, also past the capacity */
} text_writer;

static void put_char(text_writer* writer, char c) {
  /* Keeps the last byte free for the terminator: capacity 10 stores at most nine characters. A
     capacity of 0 stores none, so out may then be null. */
  if (writer->length + 1 < writer->capacity) writer->out[writer->length] = c;
  ++writer->length;
}

static void put_text(text_writer* writer, const char* text) {
  while (*text != '\0') put_char(writer, *text++);
}

static void put_unsigned(text_writer* writer, uint32_t value) {
  /* Ten digits hold the largest value, 4294967295. */
  char digits[10];
  int count = 0;
  /* Runs at least once so that 0 prints as "0". Digits come out lowest first, 405 as 5, 0, 4, and
     are then written backwards. */
  do {
    digits[count++] = (char)('0' + value % 10u);
    value /= 10u;
  } while (value != 0);
  while (count > 0) put_char(writer, digits[--count]);
}

static void put_signed(text_writer* writer, int32_t value) {
  if (value < 0) {
    put_char(writer, '-');
    put_unsigned(writer, 0u - (uint32_t)value); /* also right for INT32_MIN */
  } else {
    put_unsigned(writer, (uint32_t)value);
  }
}

static void put_counts(text_writer* writer, const adspsim_module* module) {
  int i;
  put_text(writer, "\"counts\": {");
  for (i = 0; i < ADSPSIM_COMMAND_COUNT; ++i) {
    if (i > 0) put_text(writer, ", ");
    put_char(writer, '"');
    put_text(writer, kCommandNames[i]);
    put_text(writer, "\": ");
    put_unsigned(writer, module->counts[i]);
  }
  put_char(writer, '}');
}

static void put_blocks(text_writer* writer, const adspsim_module* module) {
  int slot;
  /* The comma depends on whether a block was written, not on the slot number, since the leading
     slots may be skipped. */
  int first = 1;
  uint32_t i;
  put_text(writer, "\"blocks\": {");
  for (slot = 0; slot < ADSPSIM_BLOCK_KINDS; ++slot) {
    if (!module->received[slot]) continue;
    if (!first) put_text(writer, ", ");
    first = 0;
    put_char(writer, '"');
    put_unsigned(writer, kBlockLayouts[slot].id);
    put_text(writer, "\": [");
    /* Prints only as many words as the layout has, not the whole row of 22: block 3 shows two. */
    for (i = 0; i < kBlockLayouts[slot].payload_bytes / 4; ++i) {
      if (i > 0) put_text(writer, ", ");
      put_signed(writer, module->words[slot][i]);
    }
    put_char(writer, ']');
  }
  put_char(writer, '}');
}

static void put_module(text_writer* writer, const adspsim_module* module) {
  put_text(writer, "    {\"id\": ");
  put_unsigned(writer, module->id);
  put_text(writer, ", \"enabled\": ");
  put_text(writer, module->enabled ? "true" : "false");
  put_text(writer, ", ");
  put_counts(writer, module);
  put_text(writer, ", ");
  put_blocks(writer, module);
  put_char(writer, '}');
}

size_t adspsim_model_dump(const adspsim_model* model, char* out, size_t capacity) {
  text_writer writer;
  int i;
  writer.out = out;
  /* A null out acts as capacity 0, which lets a caller measure the text before it provides a
     buffer. */
  writer.capacity = out != 0 ? capacity : 0;
  writer.length = 0;
  put_text(&writer, "{\n  \"modules\": [\n");
  for (i = 0; i < ADSPSIM_MODULE_COUNT; ++i) {
    put_module(&writer, &model->modules[i]);
    put_text(&writer, i + 1 < ADSPSIM_MODULE_COUNT ? ",\n" : "\n");
  }
  put_text(&writer, "  ],\n  \"rejected\": ");
  put_unsigned(&writer, model->rejected);
  put_text(&writer, "\n}\n");
  /* The terminator goes right after the text, or into the last byte when the text was cut. */
  if (writer.capacity > 0)
    out[writer.length < writer.capacity ? writer.length : writer.capacity - 1] = '\0';
  return writer.length;
}
