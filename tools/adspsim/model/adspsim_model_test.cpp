/*
 * Tests the firmware model by sending it requests built byte by byte, as a client would, and then
 * reading its state, replies and JSON dump. Small builders produce well-formed requests, and the
 * malformed cases take such a request and break it. The fixture gives each of its tests a freshly
 * initialised model, which the tests also read and change directly through its public fields.
 * Besides the returned status, the tests look at what must not change: stored blocks, counts and
 * the caller's buffer. Separate groups cover the block table, header parsing and command names,
 * which need no model.
 */
#include "adspsim/model/adspsim_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// The two identifiers the model knows. Sending to one and reading the other shows that their
// states are separate.
constexpr uint32_t kModule = 5;
constexpr uint32_t kAlternateModule = 161;

// Writes little-endian, lowest byte first, the order in which the model's load_u32 reads. The
// vector must already hold offset + 4 bytes, since nothing is grown here.
void Store32(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// One request as a client puts it on the wire.
struct Request {
  uint32_t ioctl = ADSPSIM_IOCTL_QUERY;
  // Parentheses matter: they ask for 16 zero bytes, while braces would make a vector holding the
  // single value 16.
  std::vector<uint8_t> header = std::vector<uint8_t>(ADSPSIM_HEADER_BYTES);
  std::vector<uint8_t> data;

  // Fills in a consistent header, with instance 1 and a total of data plus 16. The total is
  // computed once, so a test that later resizes data must store a new one. For a query, dataBytes
  // is the size of the reply buffer.
  Request(uint32_t code, int32_t command, std::size_t dataBytes, uint32_t module = kModule)
      : ioctl(code), data(dataBytes) {
    Store32(header, 0, module);
    Store32(header, 4, 1);
    Store32(header, 8, static_cast<uint32_t>(command));
    Store32(header, 12, static_cast<uint32_t>(dataBytes + ADSPSIM_HEADER_BYTES));
  }

  // Passes the request's own buffer, so a query's reply is found in data afterwards. The header is
  // only read, and the same object can be sent again.
  uint32_t SendTo(adspsim_model& model) {
    return adspsim_model_request(&model, ioctl, header.data(), header.size(), data.data(),
                                 data.size());
  }
};

// The bytes argument is explicit so that the malformed cases can ask for a reply buffer of the
// wrong size.
Request Query(int32_t command, std::size_t bytes, uint32_t module = kModule) {
  return Request(ADSPSIM_IOCTL_QUERY, command, bytes, module);
}

// Byte 4 is the enabled flag and byte 5 the constant 1 that the model demands. The other four stay
// zero from construction, as they must.
Request SetStatus(uint8_t enabled, uint32_t module = kModule) {
  Request request(ADSPSIM_IOCTL_COMMAND, ADSPSIM_COMMAND_SET_STATUS, ADSPSIM_STATUS_BYTES, module);
  request.data[4] = enabled;
  request.data[5] = 1;
  return request;
}

// A SetParameter record carrying `words` as the payload of block `blockId`.
Request SetParameter(uint32_t blockId, const std::vector<int32_t>& words,
                     uint32_t module = kModule) {
  // The buffer has the full record size whatever the block, so the zero fields and the long zero
  // tail come from the vector's initial zeros.
  Request request(ADSPSIM_IOCTL_COMMAND, ADSPSIM_COMMAND_SET_PARAMETER, ADSPSIM_MAX_DATA_BYTES,
                  module);
  const auto payloadBytes = static_cast<uint32_t>(4 * words.size());
  // The id and the length are each written in two places, and the model compares them. Six words
  // give a payload length of 24 at offset 21, a block size of 32 at offset 13, words from offset
  // 25 and a zero tail from 49. Nothing checks the word count against the layout, so tests can
  // build wrong lengths on purpose.
  Store32(request.data, ADSPSIM_RECORD_BLOCK_ID_OFFSET, blockId);
  request.data[ADSPSIM_RECORD_ONE_OFFSET] = 1;
  Store32(request.data, ADSPSIM_RECORD_BLOCK_SIZE_OFFSET, payloadBytes + ADSPSIM_BLOCK_HEAD_BYTES);
  Store32(request.data, ADSPSIM_RECORD_BLOCK_OFFSET, blockId);
  Store32(request.data, ADSPSIM_RECORD_BLOCK_OFFSET + 4, payloadBytes);
  for (std::size_t i = 0; i < words.size(); ++i)
    Store32(request.data, ADSPSIM_RECORD_BLOCK_OFFSET + 8 + 4 * i, static_cast<uint32_t>(words[i]));
  return request;
}

// Counts up from first: Words(6) is 1..6 and Words(12, -5) is -5..6, so a word stored in the wrong
// place shows up.
std::vector<int32_t> Words(uint32_t count, int32_t first = 1) {
  std::vector<int32_t> words(count);
  for (uint32_t i = 0; i < count; ++i) words[i] = first + static_cast<int32_t>(i);
  return words;
}

// Reads the coefficient memory through the public lookups. An empty result means an unknown
// module, an id without a layout or a block that has not arrived. It cannot mean an empty payload,
// which the model refuses.
std::vector<int32_t> StoredWords(const adspsim_model& model, uint32_t module, uint32_t blockId) {
  const adspsim_module* state = adspsim_find_module(&model, module);
  const int slot = adspsim_block_slot(blockId);
  if (state == nullptr || slot < 0 || !state->received[slot]) return {};
  const uint32_t count = adspsim_block_payload_bytes(blockId) / 4;
  return std::vector<int32_t>(state->words[slot], state->words[slot] + count);
}

std::string Dump(const adspsim_model& model) {
  std::string text(ADSPSIM_DUMP_CAPACITY, '\0');
  const std::size_t length = adspsim_model_dump(&model, text.data(), text.size());
  // The returned length leaves out the terminator, so this trims the text to the JSON alone. It
  // holds only while the dump fits the capacity, which TheLargestDumpFitsTheDocumentedCapacity
  // checks.
  text.resize(length);
  return text;
}

class ModelTest : public ::testing::Test {
 protected:
  // A null config means both modules enabled and no injected failures, the starting point the
  // tests below assume.
  void SetUp() override { adspsim_model_init(&model, nullptr); }
  adspsim_model model{};
};

TEST(BlockLayouts, EveryIdentifierTheEngineSendsHasItsPayloadLength) {
  struct Row {
    uint32_t id;
    uint32_t bytes;
  };
  std::vector<Row> rows = {{1, 4},   {2, 4},   {3, 8},   {4, 12},  {5, 24},  {6, 4},   {7, 4},
                           {8, 4},   {9, 4},   {10, 84}, {11, 84}, {12, 84}, {13, 88}, {14, 48},
                           {21, 4},  {27, 4},  {28, 4},  {29, 12}, {32, 4},  {37, 4},  {39, 4},
                           {141, 4}, {150, 4}, {151, 4}, {152, 4}, {156, 40}};
  // Each round adds one id from each of three series with a 52-byte payload: 40 to 130, 45 to 135
  // and 345 to 435, all in steps of 10. With the 26 rows above that makes 56.
  for (uint32_t k = 0; k < 10; ++k) {
    rows.push_back({40 + 10 * k, 52});
    rows.push_back({45 + 10 * k, 52});
    rows.push_back({345 + 10 * k, 52});
  }
  // The listed ids are distinct, so an equal count means the table holds no entry that this list
  // lacks.
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(ADSPSIM_BLOCK_KINDS));
  for (const Row& row : rows) EXPECT_EQ(adspsim_block_payload_bytes(row.id), row.bytes) << row.id;
}

TEST(BlockLayouts, IdentifiersWithoutALayoutHaveNone) {
  // Mostly gaps and near misses: 41 lies between two ids of a series, 350 between 345 and 355, and
  // 445 is one step past the last. 0 is included because adspsim_block_id_at returns it for a bad
  // slot.
  for (uint32_t id : {0u,   15u,  16u,  17u,  19u,  20u,  22u,  38u,  41u,  140u,       145u,
                      153u, 154u, 155u, 174u, 340u, 350u, 440u, 445u, 999u, 0xFFFFFFFFu})
    EXPECT_EQ(adspsim_block_payload_bytes(id), 0u) << id;
}

TEST(BlockLayouts, SlotsRunInAscendingIdentifierOrder) {
  for (int slot = 0; slot < ADSPSIM_BLOCK_KINDS; ++slot) {
    // The round trip exercises the binary search for each entry, and the order check below covers
    // what that search depends on.
    EXPECT_EQ(adspsim_block_slot(adspsim_block_id_at(slot)), slot);
    if (slot > 0) {
      EXPECT_LT(adspsim_block_id_at(slot - 1), adspsim_block_id_at(slot));
    }
  }
  // One step outside either end must give 0 and not read beside the table.
  EXPECT_EQ(adspsim_block_id_at(-1), 0u);
  EXPECT_EQ(adspsim_block_id_at(ADSPSIM_BLOCK_KINDS), 0u);
}

TEST_F(ModelTest, StartsEnabledOrDisabledAsConfigured) {
  EXPECT_EQ(adspsim_find_module(&model, kModule)->enabled, 1u);
  EXPECT_EQ(adspsim_find_module(&model, kAlternateModule)->enabled, 1u);
  // Value-initialised, so the failure statuses are 0 and only the start state differs from the
  // default.
  adspsim_config config{};
  config.start_disabled = 1;
  adspsim_model_init(&model, &config);
  EXPECT_EQ(adspsim_find_module(&model, kModule)->enabled, 0u);
  EXPECT_EQ(adspsim_find_module(&model, kAlternateModule)->enabled, 0u);
  EXPECT_EQ(adspsim_find_module(&model, 6), nullptr);
}

TEST_F(ModelTest, QueriesFillTheirReplies) {
  Request version = Query(ADSPSIM_COMMAND_GET_API_VERSION, ADSPSIM_API_VERSION_BYTES);
  ASSERT_EQ(version.SendTo(model), ADSPSIM_STATUS_SUCCESS);
  // Three little-endian 16-bit numbers: 1, 2 and 0.
  EXPECT_EQ(version.data, (std::vector<uint8_t>{1, 0, 2, 0, 0, 0}));

  Request info = Query(ADSPSIM_COMMAND_GET_MODULE_INFO, ADSPSIM_MODULE_INFO_BYTES, 161);
  ASSERT_EQ(info.SendTo(model), ADSPSIM_STATUS_SUCCESS);
  // Comparing one byte is enough here, since 161, 1 and 56 each fit the lowest byte of their
  // field.
  EXPECT_EQ(info.data[0], 161);
  EXPECT_EQ(info.data[4], 1);
  EXPECT_EQ(info.data[8], ADSPSIM_BLOCK_KINDS);
  // Reading it as a C string also needs a zero after the name, which comes from the model clearing
  // the reply first.
  EXPECT_STREQ(reinterpret_cast<const char*>(&info.data[16]), "adspsim effect module");

  Request status = Query(ADSPSIM_COMMAND_GET_STATUS, ADSPSIM_STATUS_BYTES);
  ASSERT_EQ(status.SendTo(model), ADSPSIM_STATUS_SUCCESS);
  EXPECT_EQ(status.data, (std::vector<uint8_t>{0, 0, 0, 0, 1, 1}));
}

TEST_F(ModelTest, SetStatusEnablesAndDisablesOneModule) {
  ASSERT_EQ(SetStatus(0).SendTo(model), ADSPSIM_STATUS_SUCCESS);
  // Sent twice in this test: the second reply overwrites the first in the same buffer.
  Request status = Query(ADSPSIM_COMMAND_GET_STATUS, ADSPSIM_STATUS_BYTES);
  ASSERT_EQ(status.SendTo(model), ADSPSIM_STATUS_SUCCESS);
  EXPECT_EQ(status.data[4], 0);
  EXPECT_EQ(adspsim_find_module(&model, kAlternateModule)->enabled, 1u);

  ASSERT_EQ(SetStatus(1).SendTo(model), ADSPSIM_STATUS_SUCCESS);
  ASSERT_EQ(status.SendTo(model), ADSPSIM_STATUS_SUCCESS);
  EXPECT_EQ(status.data[4], 1);
  // Counts are indexed from command 10, so SetStatus is entry 3. Two changes and two queries
  // succeeded, all on module 5.
  EXPECT_EQ(adspsim_find_module(&model, kModule)->counts[ADSPSIM_COMMAND_SET_STATUS - 10], 2u);
  EXPECT_EQ(adspsim_find_module(&model, kModule)->counts[ADSPSIM_COMMAND_GET_STATUS - 10], 2u);
}

TEST_F(ModelTest, CoefficientMemoryKeepsTheLastPayloadOfEachBlockPerModule) {
  ASSERT_EQ(SetParameter(2, {1}).SendTo(model), ADSPSIM_STATUS_SUCCESS);
  // Block 14 takes 12 words. The next request sends it again with other values, and only those may
  // remain.
  ASSERT_EQ(SetParameter(14, Words(12, -5)).SendTo(model), ADSPSIM_STATUS_SUCCESS);
  ASSERT_EQ(SetParameter(14, Words(12, 100)).SendTo(model), ADSPSIM_STATUS_SUCCESS);
  // INT32_MIN checks that a word with just its top bit set survives the trip through unsigned
  // bytes.
  ASSERT_EQ(SetParameter(2, {INT32_MIN}, kAlternateModule).SendTo(model), ADSPSIM_STATUS_SUCCESS);

  EXPECT_EQ(StoredWords(model, kModule, 2), std::vector<int32_t>{1});
  EXPECT_EQ(StoredWords(model, kModule, 14), Words(12, 100));
  EXPECT_EQ(StoredWords(model, kAlternateModule, 2), std::vector<int32_t>{INT32_MIN});
  EXPECT_TRUE(StoredWords(model, kAlternateModule, 14).empty());
  // Three for module 5: block 2 once and block 14 twice. The request to the other module is
  // counted there.
  EXPECT_EQ(adspsim_find_module(&model, kModule)->counts[ADSPSIM_COMMAND_SET_PARAMETER - 10], 3u);
}

TEST_F(ModelTest, EveryBlockLayoutIsAccepted) {
  for (int slot = 0; slot < ADSPSIM_BLOCK_KINDS; ++slot) {
    const uint32_t id = adspsim_block_id_at(slot);
    // Starting at 7 * slot gives each block its own values, so a payload read from another block's
    // row would not match.
    const std::vector<int32_t> words = Words(adspsim_block_payload_bytes(id) / 4, 7 * slot);
    ASSERT_EQ(SetParameter(id, words).SendTo(model), ADSPSIM_STATUS_SUCCESS) << id;
    EXPECT_EQ(StoredWords(model, kModule, id), words) << id;
  }
  EXPECT_EQ(model.rejected, 0u);
}

// A valid request of each kind, broken in one way per row.
struct MalformedCase {
  const char* name;
  // A function rather than a finished request, so the 64017-byte records are built one at a time
  // as the test reaches their row.
  std::function<Request()> make;
  uint32_t status;
};

// Takes the request by value, so the change is applied to a copy that is then returned.
Request Mutated(Request request, const std::function<void(Request&)>& change) {
  change(request);
  return request;
}

// The base is block 5 with its full six words: payload length 24, block size 32 and tail from
// offset 49. The offsets and sizes in the rows below refer to that record.
Request ParameterWith(const std::function<void(Request&)>& change) {
  return Mutated(SetParameter(5, Words(6)), change);
}

std::vector<MalformedCase> MalformedCases() {
  constexpr uint32_t kInvalid = ADSPSIM_STATUS_INVALID_PARAMETER;
  // A valid status query has a total size of 22 (16 + 6), which is why the rows try 21, 23 and the
  // bare 6.
  const auto status = [] { return Query(ADSPSIM_COMMAND_GET_STATUS, ADSPSIM_STATUS_BYTES); };
  const auto header = [](int offset, uint32_t value) {
    // Captures by value because the returned function outlives this call and its arguments. The
    // same holds for the two helpers below.
    return [=](Request& r) { Store32(r.header, offset, value); };
  };
  const auto byte = [](std::size_t offset, uint8_t value) {
    return [=](Request& r) { r.data[offset] = value; };
  };
  const auto word = [](std::size_t offset, uint32_t value) {
    return [=](Request& r) { Store32(r.data, offset, value); };
  };
  // The rows capture these local helpers by value, since they run after this function has
  // returned. Some values aim at arithmetic limits: block size 0xFFFFFFF0 would wrap a length
  // computed from it, and 0xFFFFFFE8 is -24 as a signed payload length. A block size of 36 is
  // within bounds but implies a payload of 28 instead of 24. The bytes at 49 and 64016 are the
  // first and last of the zero tail.
  return {
      {"short header", [=] { return Mutated(status(), [](Request& r) { r.header.resize(15); }); },
       kInvalid},
      {"unknown ioctl", [=] { return Mutated(status(), [](Request& r) { r.ioctl = 0x22E5D6; }); },
       ADSPSIM_STATUS_INVALID_FUNCTION},
      {"total size one short", [=] { return Mutated(status(), header(12, 21)); }, kInvalid},
      {"total size one long", [=] { return Mutated(status(), header(12, 23)); }, kInvalid},
      {"total size without the header", [=] { return Mutated(status(), header(12, 6)); }, kInvalid},
      {"instance 0", [=] { return Mutated(status(), header(4, 0)); }, kInvalid},
      {"instance 2", [=] { return Mutated(status(), header(4, 2)); }, kInvalid},
      {"module 4", [=] { return Mutated(status(), header(0, 4)); }, kInvalid},
      {"module 160", [=] { return Mutated(status(), header(0, 160)); }, kInvalid},
      {"command 9", [=] { return Mutated(status(), header(8, 9)); }, ADSPSIM_STATUS_NOT_SUPPORTED},
      {"command 15", [=] { return Mutated(status(), header(8, 15)); },
       ADSPSIM_STATUS_NOT_SUPPORTED},
      {"command 16", [=] { return Mutated(status(), header(8, 16)); },
       ADSPSIM_STATUS_NOT_SUPPORTED},
      {"command 17", [=] { return Mutated(status(), header(8, 17)); },
       ADSPSIM_STATUS_NOT_SUPPORTED},
      {"command -1", [=] { return Mutated(status(), header(8, 0xFFFFFFFF)); },
       ADSPSIM_STATUS_NOT_SUPPORTED},
      {"query on the command code",
       [=] { return Mutated(status(), [](Request& r) { r.ioctl = ADSPSIM_IOCTL_COMMAND; }); },
       kInvalid},
      {"command on the query code",
       [] { return Mutated(SetStatus(1), [](Request& r) { r.ioctl = ADSPSIM_IOCTL_QUERY; }); },
       kInvalid},
      {"status reply of 5 bytes", [] { return Query(ADSPSIM_COMMAND_GET_STATUS, 5); }, kInvalid},
      {"status reply of 7 bytes", [] { return Query(ADSPSIM_COMMAND_GET_STATUS, 7); }, kInvalid},
      {"module info of 128 bytes", [] { return Query(ADSPSIM_COMMAND_GET_MODULE_INFO, 128); },
       kInvalid},
      {"data beyond the largest record",
       [] { return Query(ADSPSIM_COMMAND_GET_STATUS, ADSPSIM_MAX_DATA_BYTES + 1); }, kInvalid},
      {"SetStatus with a nonzero first word", [=] { return Mutated(SetStatus(1), byte(2, 1)); },
       kInvalid},
      {"SetStatus without its last byte 1", [=] { return Mutated(SetStatus(1), byte(5, 0)); },
       kInvalid},
      {"SetParameter record of 64016 bytes",
       [] {
         // Built directly, because SetParameter makes full-size records only. The header's total
         // agrees with the shorter buffer, so it is the length required for the command that
         // fails.
         return Request(ADSPSIM_IOCTL_COMMAND, ADSPSIM_COMMAND_SET_PARAMETER,
                        ADSPSIM_MAX_DATA_BYTES - 1);
       },
       kInvalid},
      {"record word 0 not zero", [=] { return ParameterWith(byte(3, 1)); }, kInvalid},
      {"record byte 8 is 0", [=] { return ParameterWith(byte(8, 0)); }, kInvalid},
      {"record byte 8 is 2", [=] { return ParameterWith(byte(8, 2)); }, kInvalid},
      {"record byte 9 not zero", [=] { return ParameterWith(byte(9, 1)); }, kInvalid},
      {"record byte 12 not zero", [=] { return ParameterWith(byte(12, 0x80)); }, kInvalid},
      {"block size 7", [=] { return ParameterWith(word(13, 7)); }, kInvalid},
      {"block size 4097", [=] { return ParameterWith(word(13, 4097)); }, kInvalid},
      {"block size larger than the record", [=] { return ParameterWith(word(13, 0xFFFFFFF0)); },
       kInvalid},
      {"block size not payload + 8", [=] { return ParameterWith(word(13, 36)); }, kInvalid},
      {"record block id differs from the block's", [=] { return ParameterWith(word(4, 6)); },
       kInvalid},
      {"block's own id differs", [=] { return ParameterWith(word(17, 6)); }, kInvalid},
      {"negative payload length", [=] { return ParameterWith(word(21, 0xFFFFFFE8)); }, kInvalid},
      {"payload length not the layout's", [] { return SetParameter(5, Words(5)); }, kInvalid},
      {"block 2 with two words", [] { return SetParameter(2, Words(2)); }, kInvalid},
      {"block 14 with 13 words", [] { return SetParameter(14, Words(13)); }, kInvalid},
      {"block without a layout", [] { return SetParameter(15, Words(1)); }, kInvalid},
      {"band block off the grid", [] { return SetParameter(41, Words(13)); }, kInvalid},
      {"empty payload", [] { return SetParameter(2, {}); }, kInvalid},
      {"byte right after the block", [=] { return ParameterWith(byte(17 + 32, 1)); }, kInvalid},
      {"last byte of the record", [=] { return ParameterWith(byte(64016, 1)); }, kInvalid},
  };
}

TEST_F(ModelTest, MalformedRequestsAreRejectedAndChangeNothing) {
  // Stores a block first, so that the comparison below covers real contents and not just zeros.
  ASSERT_EQ(SetParameter(5, Words(6, 40)).SendTo(model), ADSPSIM_STATUS_SUCCESS);
  // A copy, since the pointer would follow later changes to the model.
  const adspsim_module before = *adspsim_find_module(&model, kModule);
  uint32_t rejected = model.rejected;
  for (const MalformedCase& row : MalformedCases()) {
    Request request = row.make();
    // Anything not sent on the command code gets 0xAA as filler, so that even a written zero would
    // show. Requests on the command code keep their bytes, because those are what is being tested.
    for (auto& b : request.data) b = request.ioctl == ADSPSIM_IOCTL_COMMAND ? b : 0xAA;
    const std::vector<uint8_t> sent = request.data;
    EXPECT_EQ(request.SendTo(model), row.status) << row.name;
    // Each row must raise the count by exactly one, so the expected value moves along with the
    // loop.
    EXPECT_EQ(model.rejected, ++rejected) << row.name;
    EXPECT_EQ(request.data, sent) << row.name << ": a failed request writes nothing";
    // Comparing raw bytes works because the struct consists of 32-bit integers without padding. It
    // covers the enabled state, counts, received flags and words together.
    EXPECT_EQ(std::memcmp(&before, adspsim_find_module(&model, kModule), sizeof before), 0)
        << row.name;
  }
  // And it keeps serving.
  EXPECT_EQ(SetParameter(5, Words(6, 50)).SendTo(model), ADSPSIM_STATUS_SUCCESS);
  EXPECT_EQ(StoredWords(model, kModule, 5), Words(6, 50));
}

// The zero tail is checked whatever the alignment of the record in memory and of the tail in the
// record: a record placed at every offset of a word, blocks whose tails start at different
// offsets, and one nonzero byte in each kind of place (the first bytes, before the first whole
// word; the middle; the last bytes, after the last whole word).
TEST_F(ModelTest, ANonzeroByteAnywhereInTheZeroTailIsRejected) {
  constexpr std::size_t kRecord = ADSPSIM_MAX_DATA_BYTES;
  // 64-bit elements give an aligned base, so shift below is the real misalignment. The 8004 words
  // hold 64032 bytes, enough for the record at the largest shift (7 + 64017 = 64024).
  std::vector<uint64_t> storage(kRecord / 8 + 2);
  auto* const base = reinterpret_cast<uint8_t*>(storage.data());
  // Payloads of 4, 8, 12 and 52 bytes, so the tails start at offsets 29, 33, 37 and 77.
  for (const uint32_t blockId : {1u, 3u, 4u, 40u}) {
    const Request request = SetParameter(blockId, Words(adspsim_block_payload_bytes(blockId) / 4));
    const std::size_t tail = ADSPSIM_RECORD_BLOCK_OFFSET + ADSPSIM_BLOCK_HEAD_BYTES +
                             adspsim_block_payload_bytes(blockId);
    std::vector<std::size_t> positions = {kRecord / 2, kRecord / 2 + 3};
    // 40 bytes from each end is more than one 32-byte step of the model's scan. It therefore
    // covers the single bytes before the first word, some whole words and the bytes after the last
    // step.
    for (std::size_t i = 0; i < 40; ++i) {
      positions.push_back(tail + i);
      positions.push_back(kRecord - 1 - i);
    }
    for (std::size_t shift = 0; shift < 8; ++shift) {
      uint8_t* const data = base + shift;
      // Calls the model directly because Request::SendTo would pass the vector's own buffer and
      // not the shifted copy.
      const auto send = [&] {
        return adspsim_model_request(&model, request.ioctl, request.header.data(),
                                     request.header.size(), data, kRecord);
      };
      std::memcpy(data, request.data.data(), kRecord);
      // The intact record must pass at this shift first, or the rejections below would prove
      // nothing about the changed byte.
      ASSERT_EQ(send(), ADSPSIM_STATUS_SUCCESS) << blockId << " at shift " << shift;
      for (const std::size_t position : positions) {
        // The lowest and the highest bit of a byte, so a check that looked at only part of it
        // would be caught.
        for (const uint8_t value : {uint8_t{1}, uint8_t{0x80}}) {
          data[position] = value;
          EXPECT_EQ(send(), ADSPSIM_STATUS_INVALID_PARAMETER)
              << blockId << " at shift " << shift << ", byte " << position;
          // Put back to zero so that one byte at a time is wrong.
          data[position] = 0;
        }
      }
    }
  }
}

TEST_F(ModelTest, NullBuffersAreRejected) {
  // A correct status query for module 5: instance 1, command 12, total 22. In the second call the
  // header is therefore in order, and the null data pointer with length 6 is what fails.
  uint8_t header[ADSPSIM_HEADER_BYTES] = {5, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0, 22, 0, 0, 0};
  EXPECT_EQ(adspsim_model_request(&model, ADSPSIM_IOCTL_QUERY, nullptr, 16, nullptr, 0),
            ADSPSIM_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(adspsim_model_request(&model, ADSPSIM_IOCTL_QUERY, header, 16, nullptr, 6),
            ADSPSIM_STATUS_INVALID_PARAMETER);
}

TEST_F(ModelTest, AnInjectedFailureCompletesAWellFormedRequestAndChangesNothing) {
  // Writes the config field directly, which a host may do between requests. The same record would
  // be accepted without it.
  model.config.fail_status[ADSPSIM_COMMAND_SET_PARAMETER - 10] = 31;
  EXPECT_EQ(SetParameter(2, {1}).SendTo(model), 31u);
  EXPECT_TRUE(StoredWords(model, kModule, 2).empty());
  EXPECT_EQ(adspsim_find_module(&model, kModule)->counts[ADSPSIM_COMMAND_SET_PARAMETER - 10], 0u);
  // The checks come first, and the other commands go on working.
  EXPECT_EQ(SetParameter(2, {1, 2}).SendTo(model), ADSPSIM_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(SetStatus(1).SendTo(model), ADSPSIM_STATUS_SUCCESS);
  // Only the two-word payload counts as rejected. The injected 31 does not.
  EXPECT_EQ(model.rejected, 1u);

  model.config.fail_status[ADSPSIM_COMMAND_GET_STATUS - 10] = 1167;
  Request status = Query(ADSPSIM_COMMAND_GET_STATUS, ADSPSIM_STATUS_BYTES);
  // Filler that a reply would overwrite, so the comparison below shows that the failed query left
  // the buffer alone.
  status.data.assign(status.data.size(), 0xAA);
  EXPECT_EQ(status.SendTo(model), 1167u);
  EXPECT_EQ(status.data, std::vector<uint8_t>(6, 0xAA));
}

TEST_F(ModelTest, AHostConfiguresFailuresAndEnabledStates) {
  EXPECT_EQ(adspsim_model_set_failure(&model, ADSPSIM_COMMAND_GET_STATUS, 21), 1);
  Request status = Query(ADSPSIM_COMMAND_GET_STATUS, ADSPSIM_STATUS_BYTES);
  EXPECT_EQ(status.SendTo(model), 21u);
  // Status 0 ends the injected failure, and the same query then succeeds.
  EXPECT_EQ(adspsim_model_set_failure(&model, ADSPSIM_COMMAND_GET_STATUS, 0), 1);
  EXPECT_EQ(status.SendTo(model), ADSPSIM_STATUS_SUCCESS);
  // 15 and 9 lie just outside the command range on either side.
  EXPECT_EQ(adspsim_model_set_failure(&model, 15, 21), 0);
  EXPECT_EQ(adspsim_model_set_failure(&model, 9, 21), 0);

  EXPECT_EQ(adspsim_model_set_enabled(&model, kAlternateModule, 0), 1);
  EXPECT_EQ(adspsim_find_module(&model, kAlternateModule)->enabled, 0u);
  EXPECT_EQ(adspsim_find_module(&model, kModule)->enabled, 1u);
  EXPECT_EQ(adspsim_model_set_enabled(&model, 6, 0), 0);
}

TEST_F(ModelTest, DumpOfAFreshModel) {
  // Compares the whole text, so spacing, key order and the missing comma after the last module are
  // fixed here. A tool that parses the dump sees any change to them.
  EXPECT_EQ(Dump(model),
            "{\n"
            "  \"modules\": [\n"
            "    {\"id\": 5, \"enabled\": true, \"counts\": {\"GetAPIVersion\": 0, "
            "\"GetModuleInfo\": 0, \"GetStatus\": 0, \"SetStatus\": 0, \"SetParameter\": 0}, "
            "\"blocks\": {}},\n"
            "    {\"id\": 161, \"enabled\": true, \"counts\": {\"GetAPIVersion\": 0, "
            "\"GetModuleInfo\": 0, \"GetStatus\": 0, \"SetStatus\": 0, \"SetParameter\": 0}, "
            "\"blocks\": {}}\n"
            "  ],\n"
            "  \"rejected\": 0\n"
            "}\n");
}

TEST_F(ModelTest, DumpShowsStateCountsAndBlocksInIdentifierOrder) {
  ASSERT_EQ(SetStatus(0, kAlternateModule).SendTo(model), ADSPSIM_STATUS_SUCCESS);
  // Block 3 is sent before block 2, yet the dump must list 2 first, as it follows slot order.
  // INT32_MIN tests the printing of a value whose negation does not fit an int32_t.
  ASSERT_EQ(SetParameter(3, {-1, INT32_MIN}).SendTo(model), ADSPSIM_STATUS_SUCCESS);
  ASSERT_EQ(SetParameter(2, {INT32_MAX}).SendTo(model), ADSPSIM_STATUS_SUCCESS);
  // Module 4 does not exist, so this request provides the single rejection expected at the end of
  // the dump.
  ASSERT_EQ(SetParameter(2, {0}, 4).SendTo(model), ADSPSIM_STATUS_INVALID_PARAMETER);
  const std::string dump = Dump(model);
  EXPECT_THAT(dump, HasSubstr("\"SetParameter\": 2}, \"blocks\": {\"2\": [2147483647], "
                              "\"3\": [-1, -2147483648]}},\n"));
  EXPECT_THAT(dump, HasSubstr("{\"id\": 161, \"enabled\": false, \"counts\": {\"GetAPIVersion\": "
                              "0, \"GetModuleInfo\": 0, \"GetStatus\": 0, \"SetStatus\": 1,"));
  EXPECT_THAT(dump, HasSubstr("\"rejected\": 1\n"));
}

TEST_F(ModelTest, DumpIsCutToTheCapacityAndReportsItsWholeLength) {
  // A null buffer with capacity 0 only measures the text.
  const std::size_t whole = adspsim_model_dump(&model, nullptr, 0);
  EXPECT_EQ(whole, Dump(model).size());
  char small[10];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(adspsim_model_dump(&model, small, sizeof small), whole);
  // Nine characters and the terminator fill the ten bytes.
  EXPECT_STREQ(small, "{\n  \"modu");
  // With room for one byte, only the terminator is written.
  char one = 'x';
  EXPECT_EQ(adspsim_model_dump(&model, &one, 1), whole);
  EXPECT_EQ(one, '\0');
}

TEST_F(ModelTest, TheLargestDumpFitsTheDocumentedCapacity) {
  // Sets each field to its longest printed form: "false" is longer than "true", UINT32_MAX has ten
  // digits and INT32_MIN takes eleven characters. The state is written directly, since no series
  // of requests could reach such counts in a test.
  for (adspsim_module& module : model.modules) {
    module.enabled = 0;
    for (uint32_t& count : module.counts) count = UINT32_MAX;
    for (int slot = 0; slot < ADSPSIM_BLOCK_KINDS; ++slot) {
      module.received[slot] = 1;
      for (int32_t& w : module.words[slot]) w = INT32_MIN;
    }
  }
  model.rejected = UINT32_MAX;
  // Strictly less, because the terminator needs one byte beyond the reported length.
  EXPECT_LT(adspsim_model_dump(&model, nullptr, 0), ADSPSIM_DUMP_CAPACITY);
}

TEST(Header, ReadsTheFourFieldsOfSixteenBytes) {
  // The command bytes F6 FF FF FF are -10, which shows that the field is signed. The last field is
  // 0xFA21, 64033: the largest record of 64017 bytes plus the 16-byte header.
  const uint8_t bytes[16] = {161, 0, 0, 0, 1, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF, 0x21, 0xFA, 0, 0};
  adspsim_header header{};
  ASSERT_TRUE(adspsim_read_header(bytes, sizeof bytes, &header));
  EXPECT_EQ(header.module_id, 161u);
  EXPECT_EQ(header.instance, 1u);
  EXPECT_EQ(header.command, -10);
  EXPECT_EQ(header.total_size, 64033u);
  EXPECT_FALSE(adspsim_read_header(bytes, 15, &header));
  EXPECT_FALSE(adspsim_read_header(nullptr, 16, &header));
}

TEST(CommandNames, AreThoseOfTheDriverInterface) {
  // Checks both ends of the range and the first code beyond each, where an index slip would show.
  EXPECT_EQ(adspsim_command_name(9), nullptr);
  EXPECT_STREQ(adspsim_command_name(10), "GetAPIVersion");
  EXPECT_STREQ(adspsim_command_name(14), "SetParameter");
  EXPECT_EQ(adspsim_command_name(15), nullptr);
}

}  // namespace
