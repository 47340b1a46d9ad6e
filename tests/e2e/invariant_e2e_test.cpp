// Over random sequences of parameter changes, the words the simulated module holds are the words of
// the engine state in the shared section: no block is lost, altered or delivered out of order.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "e2e_fixture.h"
#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"
#include "os/shared_memory.h"
#include "params/ParamMap.h"
#include "support/engine_blocks.h"

namespace halvo::e2e {
namespace {

using halvo::testing::CutBlock;
using halvo::testing::EngineBlock;
using halvo::testing::Words;

constexpr char16_t kSectionName[] = u"Local\\HalvoIntelHaswell";

Words DumpedWords(const nlohmann::json& words) {
  Words result;
  for (const nlohmann::json& w : words) result.push_back(w.get<int32_t>());
  return result;
}

class InvariantTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    SetRegistry({});  // tracing off: thousands of changes
    StartSimulator();
    FindCandidates();
  }

  // The render parameters for which the engine makes a block, and among them those whose change
  // touches no other block's words (so the last block of each carries the final state).
  void FindCandidates() {
    CParamMap renderSet(params::kRenderSet);
    ASSERT_TRUE(renderSet.Build());
    auto engine = std::make_unique<orvasonic::EngineSection>();
    Orvasonic3Control_Initialize(&engine->params, &engine->coefs, &engine->states, 48000.0);
    std::map<uint32_t, uint32_t> blockOf;
    for (const params::ParamEntry* e = renderSet.First(); e != nullptr; e = renderSet.Next()) {
      if (const auto block = CutBlock(engine->coefs, e->id)) blockOf[e->id] = block->id;
    }
    // One parameter per block stands for it.
    std::map<uint32_t, uint32_t> representative;
    for (const auto& [id, blockId] : blockOf) representative.emplace(blockId, id);
    const auto snapshot = [&] {
      std::map<uint32_t, Words> blocks;
      for (const auto& [blockId, id] : representative)
        blocks[blockId] = CutBlock(engine->coefs, id)->words;
      return blocks;
    };
    for (const auto& [id, blockId] : blockOf) m_Candidates.push_back(id);
    // Probed from busy states (after random changes everywhere), with values that reach the far
    // ends of every range, so that words shared between blocks (an equaliser's shift sums, the
    // crossover corners the widener moves) show up as touched.
    const double probes[] = {1.0, 2.0, 5.0, 10.0, 30.0, -30.0, 20.0, 20000.0, 100.0, 0.1, 0.0};
    std::set<uint32_t> touchingOthers;
    std::mt19937 random(1);
    for (int round = 0; round < 3; ++round) {
      for (int step = 0; step < 300; ++step) {
        const uint32_t id =
            m_Candidates[std::uniform_int_distribution<size_t>(0, m_Candidates.size() - 1)(random)];
        static_cast<void>(Orvasonic3Control_SetParameter(
            &engine->params, &engine->coefs, id, halvo::testing::RandomParameterValue(random)));
      }
      std::map<uint32_t, Words> before = snapshot();
      for (const auto& [id, blockId] : blockOf) {
        for (const double probe : probes) {
          static_cast<void>(
              Orvasonic3Control_SetParameter(&engine->params, &engine->coefs, id, probe));
          std::map<uint32_t, Words> after = snapshot();
          for (const auto& [otherBlock, words] : after) {
            if (otherBlock != blockId && words != before[otherBlock]) touchingOthers.insert(id);
          }
          before = std::move(after);
        }
      }
    }
    for (const uint32_t id : m_Candidates) {
      if (touchingOthers.count(id) == 0) m_Isolated.push_back(id);
    }
    ASSERT_GT(m_Candidates.size(), 50u);
    ASSERT_GT(m_Isolated.size(), 20u);
  }

  const orvasonic::CoefsBlock& SharedCoefs() const {
    return static_cast<const orvasonic::EngineSection*>(m_Section.View())->coefs;
  }

  std::map<uint32_t, Words> DumpedBlocks() const {
    std::map<uint32_t, Words> blocks;
    const nlohmann::json module = m_Simulator->Module(5);
    for (const auto& [id, words] : module["blocks"].items())
      blocks[static_cast<uint32_t>(std::stoul(id))] = DumpedWords(words);
    return blocks;
  }

  void OpenSection() {
    bool existed = false;
    ASSERT_TRUE(m_Section.Open(kSectionName, orvasonic::kEngineStateBytes, &existed));
    ASSERT_TRUE(existed);  // the handles of this test made it
  }

  std::vector<uint32_t> m_Candidates;
  std::vector<uint32_t> m_Isolated;
  os::SharedMemory m_Section;
};

// One thread, two handles taking turns: after every change the block the module received is the
// one cut from the shared state at that moment, and at the end the module holds exactly those.
TEST_F(InvariantTest, EveryBlockHeldIsTheEngineStateItWasCutFrom) {
  HalvoFxHandle handles[] = {Open(), Open()};
  ASSERT_NE(handles[0], nullptr);
  ASSERT_NE(handles[1], nullptr);
  OpenSection();
  for (const uint32_t seed : {7u, 11u, 2026u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::map<uint32_t, Words> expected = DumpedBlocks();
    for (int step = 0; step < 300; ++step) {
      const uint32_t id =
          m_Candidates[std::uniform_int_distribution<size_t>(0, m_Candidates.size() - 1)(random)];
      const double value = halvo::testing::RandomParameterValue(random);
      ASSERT_EQ(Lib().SetParameter(handles[step % 2], id, value), 1) << id << " = " << value;
      const std::optional<EngineBlock> block = CutBlock(SharedCoefs(), id);
      ASSERT_TRUE(block.has_value());
      expected[block->id] = block->words;
    }
    EXPECT_EQ(DumpedBlocks(), expected);
  }
}

// Two threads with a handle each: the session lock keeps engine update and delivery together, so
// the last block of each identifier reaching the module carries the final shared state.
TEST_F(InvariantTest, ConcurrentChangesLeaveTheModuleAtTheFinalState) {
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
          m_Isolated[std::uniform_int_distribution<size_t>(0, m_Isolated.size() - 1)(random)];
      if (Lib().SetParameter(handle, id, halvo::testing::RandomParameterValue(random)) != 1)
        ++failures;
    }
  };
  std::thread a(run, first, 5u);
  std::thread b(run, second, 6u);
  a.join();
  b.join();
  ASSERT_EQ(failures.load(), 0);
  const std::map<uint32_t, Words> dumped = DumpedBlocks();
  ASSERT_FALSE(dumped.empty());
  std::set<uint32_t> checked;
  for (const uint32_t id : m_Isolated) {
    const std::optional<EngineBlock> block = CutBlock(SharedCoefs(), id);
    ASSERT_TRUE(block.has_value());
    const auto held = dumped.find(block->id);
    if (held == dumped.end()) continue;  // never chosen
    EXPECT_EQ(held->second, block->words) << "block " << block->id;
    checked.insert(block->id);
  }
  EXPECT_EQ(checked.size(), dumped.size());
}

}  // namespace
}  // namespace halvo::e2e
