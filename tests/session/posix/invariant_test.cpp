// The invariant under concurrent changes, as the daemon shows it: its dump holds the last block of
// every identifier.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "session/invariant_fixture.h"

namespace halvo::session {
namespace {

using testing::CutBlock;
using testing::EngineBlock;
using testing::Words;

// Two threads with a handle each: the session lock keeps engine update and delivery together, so
// the last block of each identifier reaching the module carries the final shared state.
TEST_F(InvariantTest, ConcurrentChangesLeaveTheModuleAtTheFinalState) {
  const std::vector<uint32_t> isolated = IsolatedCandidates();
  ASSERT_GT(isolated.size(), 20u);
  HalvoFxHandle first = Open();
  HalvoFxHandle second = Open();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  OpenSection();
  std::atomic<int> failures{0};
  const auto run = [&](HalvoFxHandle handle, uint32_t seed) {
    std::mt19937 random(seed);
    for (int step = 0; step < 300; ++step) {
      const uint32_t id =
          isolated[std::uniform_int_distribution<size_t>(0, isolated.size() - 1)(random)];
      if (SetParameter(handle, id, testing::RandomParameterValue(random)) != 1) ++failures;
    }
  };
  std::thread a(run, first, 5u);
  std::thread b(run, second, 6u);
  a.join();
  b.join();
  ASSERT_EQ(failures.load(), 0);
  const std::map<uint32_t, Words> held = HeldBlocks();
  ASSERT_FALSE(held.empty());
  std::set<uint32_t> checked;
  for (const uint32_t id : isolated) {
    const std::optional<EngineBlock> block = CutBlock(SharedEngine().coefs, id);
    ASSERT_TRUE(block.has_value());
    const auto found = held.find(block->id);
    if (found == held.end()) continue;  // never chosen
    EXPECT_EQ(found->second, block->words) << "block " << block->id;
    checked.insert(block->id);
  }
  EXPECT_EQ(checked.size(), held.size());
}

}  // namespace
}  // namespace halvo::session
