/*
 * Drives the control library through handles while giving a test two views of the result: the
 * engine state in the shared section and the blocks the simulated DSP holds. SetUp picks the
 * parameters worth changing by asking a private engine which ones yield a block. A test must open
 * a handle before OpenSection, and OpenSection before SharedEngine. IsolatedCandidates works on a
 * private engine too, so it sends nothing to the DSP and leaves the session's state alone.
 */
#include "session/invariant_fixture.h"

#include <random>
#include <set>

#include "engine/Orvasonic3Control.h"
#include "params/ParamMap.h"

namespace halvo::session {
namespace {

using testing::CutBlock;
using testing::Words;

constexpr char16_t kSectionName[] = u"Local\\HalvoIntelHaswell";

std::unique_ptr<orvasonic::EngineSection> FreshEngine() {
  auto engine = std::make_unique<orvasonic::EngineSection>();
  Orvasonic3Control_Initialize(&engine->params, &engine->coefs, &engine->states, 48000.0);
  return engine;
}

}  // namespace

void InvariantTest::SetUp() {
  ASSERT_TRUE(testing::LoadedControlLibrary().IsLoaded());
  dsp.Start();
  CParamMap renderSet(params::kRenderSet);
  ASSERT_TRUE(renderSet.Build());
  const auto engine = FreshEngine();
  for (const params::ParamEntry* e = renderSet.First(); e != nullptr; e = renderSet.Next()) {
    if (CutBlock(engine->coefs, e->id)) m_Candidates.push_back(e->id);
  }
  // The bound also keeps the random pick in range: with no candidates, size() - 1 would wrap
  // around to a huge index.
  ASSERT_GT(m_Candidates.size(), 50u);
}

// GoogleTest calls this even after a failed assertion, so handles opened before the failure are
// closed too.
void InvariantTest::TearDown() {
  for (HalvoFxHandle handle : m_Handles)
    static_cast<void>(testing::LoadedControlLibrary().Uninitialize(handle));
  m_Handles.clear();
}

HalvoFxHandle InvariantTest::Open() {
  HalvoFxHandle handle = testing::LoadedControlLibrary().Initialize(nullptr, 0, nullptr);
  if (handle != nullptr) m_Handles.push_back(handle);
  return handle;
}

int32_t InvariantTest::SetParameter(HalvoFxHandle handle, uint32_t id, double value) {
  return testing::LoadedControlLibrary().SetParameter(handle, id, value);
}

void InvariantTest::OpenSection() {
  bool existed = false;
  ASSERT_TRUE(m_Section.Open(kSectionName, orvasonic::kEngineStateBytes, &existed));
  ASSERT_TRUE(existed);  // the handles of this test made it
}

// Refers to the mapped section itself, not a copy, so what it shows changes with each later
// SetParameter.
const orvasonic::EngineSection& InvariantTest::SharedEngine() const {
  return *static_cast<const orvasonic::EngineSection*>(m_Section.View());
}

std::map<uint32_t, Words> InvariantTest::HeldBlocks() {
  const adspsim::ModuleState module = dsp.Module(kModule);
  return {module.blocks.begin(), module.blocks.end()};
}

std::vector<uint32_t> InvariantTest::IsolatedCandidates() const {
  const auto engine = FreshEngine();
  std::map<uint32_t, uint32_t> blockOf;
  for (const uint32_t id : m_Candidates) blockOf[id] = CutBlock(engine->coefs, id)->id;
  // One parameter per block stands for it.
  std::map<uint32_t, uint32_t> representative;
  // emplace keeps the first entry, and blockOf runs in ascending order: if parameters 40 and 41
  // cut the same block, 40 stands for it.
  for (const auto& [id, blockId] : blockOf) representative.emplace(blockId, id);
  const auto snapshot = [&] {
    std::map<uint32_t, Words> blocks;
    for (const auto& [blockId, id] : representative)
      blocks[blockId] = CutBlock(engine->coefs, id)->words;
    return blocks;
  };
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
      static_cast<void>(Orvasonic3Control_SetParameter(&engine->params, &engine->coefs, id,
                                                       testing::RandomParameterValue(random)));
    }
    // Taken after the random changes, so that their effects are not blamed on the first parameter
    // probed.
    std::map<uint32_t, Words> before = snapshot();
    for (const auto& [id, blockId] : blockOf) {
      for (const double probe : probes) {
        static_cast<void>(
            Orvasonic3Control_SetParameter(&engine->params, &engine->coefs, id, probe));
        std::map<uint32_t, Words> after = snapshot();
        for (const auto& [otherBlock, words] : after) {
          // One touch in any round rules the parameter out for good, since nothing leaves the set.
          if (otherBlock != blockId && words != before[otherBlock]) touchingOthers.insert(id);
        }
        // Each probe is compared with the state just before it, so a difference belongs to this
        // change alone, also when the loop moves on to the next parameter.
        before = std::move(after);
      }
    }
  }
  std::vector<uint32_t> isolated;
  for (const uint32_t id : m_Candidates) {
    if (touchingOthers.count(id) == 0) isolated.push_back(id);
  }
  return isolated;
}

}  // namespace halvo::session
