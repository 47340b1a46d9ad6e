/*
 * Checks ParseDump in two ways: against text that the model itself writes, so that writer and
 * reader must agree on the format, and against hand-written texts that each break one rule of it.
 */
#include "adspsim/model/dump_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "adspsim/model/adspsim_model.h"

namespace adspsim {
namespace {

// Allocates the full capacity, then cuts the text to the length the model returns. Leftover NULs
// would make ParseDump fail, as they are not white space and the reader demands the end of the
// text.
std::string Dump(const adspsim_model& model) {
  std::string text(ADSPSIM_DUMP_CAPACITY, '\0');
  text.resize(adspsim_model_dump(&model, text.data(), text.size()));
  return text;
}

TEST(DumpReader, ReadsBackEveryValueTheModelDumps) {
  adspsim_model model{};
  adspsim_model_init(&model, nullptr);
  adspsim_module& second = model.modules[1];
  second.enabled = 0;
  second.counts[0] = 3;
  second.counts[4] = UINT32_MAX;
  // The first, one inner and the last slot. Only these are marked as received, so exactly three
  // blocks are expected back.
  const int slots[] = {0, 12, ADSPSIM_BLOCK_KINDS - 1};
  for (int slot : slots) {
    second.received[slot] = 1;
    // Fills every word, though only the payload length of each block is expected in the dump. The
    // values start at INT32_MIN and grow by the slot number: slot 12 gives INT32_MIN, INT32_MIN +
    // 12 and so on, while slot 0 repeats INT32_MIN.
    for (int i = 0; i < ADSPSIM_MAX_PAYLOAD_WORDS; ++i)
      second.words[slot][i] = INT32_MIN + i * slot;
  }
  model.rejected = 7;

  const std::optional<SimulatorState> state = ParseDump(Dump(model));
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->rejected, 7u);
  ASSERT_EQ(state->modules.size(), 2u);
  const ModuleState* first = state->Module(5);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->enabled);
  EXPECT_TRUE(first->blocks.empty());
  EXPECT_EQ(first->counts.at("SetParameter"), 0u);

  const ModuleState* module = state->Module(161);
  ASSERT_NE(module, nullptr);
  EXPECT_FALSE(module->enabled);
  EXPECT_EQ(module->counts.at("GetAPIVersion"), 3u);
  EXPECT_EQ(module->counts.at("SetParameter"), UINT32_MAX);
  ASSERT_EQ(module->blocks.size(), 3u);
  for (int slot : slots) {
    const uint32_t id = adspsim_block_id_at(slot);
    const std::vector<int32_t>& words = module->blocks.at(id);
    ASSERT_EQ(words.size(), adspsim_block_payload_bytes(id) / 4) << id;
    for (std::size_t i = 0; i < words.size(); ++i)
      EXPECT_EQ(words[i], INT32_MIN + static_cast<int32_t>(i) * slot) << id;
  }
  EXPECT_EQ(state->Module(6), nullptr);
}

TEST(DumpReader, RefusesWhatIsNotADump) {
  // The numbers sit just outside their ranges: 4294967296 is UINT32_MAX + 1 and 2147483648 is
  // INT32_MAX + 1. Other entries lack a member, use 1 for a boolean or have a block key that is no
  // number.
  const std::vector<std::string> texts = {
      "",
      "{}",
      "{\"modules\": [], \"rejected\": 0",
      "{\"modules\": [], \"rejected\": -1}",
      "{\"modules\": [], \"rejected\": 4294967296}",
      "{\"modules\": [], \"rejected\": 0} extra",
      "{\"modules\": [{\"id\": 5}], \"rejected\": 0}",
      "{\"modules\": [{\"id\": 5, \"enabled\": 1, \"counts\": {}, \"blocks\": {}}], \"rejected\": "
      "0}",
      "{\"modules\": [{\"id\": 5, \"enabled\": true, \"counts\": {}, \"blocks\": {\"x\": []}}], "
      "\"rejected\": 0}",
      "{\"modules\": [{\"id\": 5, \"enabled\": true, \"counts\": {}, \"blocks\": {\"2\": "
      "[2147483648]}}], \"rejected\": 0}",
  };
  for (const std::string& text : texts) EXPECT_FALSE(ParseDump(text).has_value()) << text;
  // The smallest accepted dump, which shows that the refusals above do not come from the empty
  // module list.
  EXPECT_TRUE(ParseDump("{\"modules\": [], \"rejected\": 0}").has_value());
}

}  // namespace
}  // namespace adspsim
