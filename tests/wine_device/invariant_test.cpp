// Over random sequences of parameter changes through the DLL under Wine, the words the simulated
// DSP driver holds are the words of the engine state in the shared section: no block is lost,
// altered or delivered out of order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"
#include "os/shared_memory.h"
#include "params/ParamMap.h"
#include "support/engine_blocks.h"
#include "wine_device_support.h"

namespace halvo::wine_device {
namespace {

using halvo::testing::CutBlock;
using halvo::testing::EngineBlock;
using halvo::testing::Words;

constexpr char16_t kSectionName[] = u"Local\\HalvoIntelHaswell";
constexpr int32_t kBlockCapacity = 4096;
constexpr uint32_t kModule = 5;

class InvariantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Library::Get().IsLoaded());
    driver.Restart();  // tracing off: the registry holds no "Debug"
    FindCandidates();
  }
  void TearDown() override {
    for (HalvoFxHandle handle : m_Handles) static_cast<void>(Library::Get().Uninitialize(handle));
  }

  HalvoFxHandle Open() {
    HalvoFxHandle handle = Library::Get().Initialize(nullptr, 0, nullptr);
    if (handle != nullptr) m_Handles.push_back(handle);
    return handle;
  }

  // The render parameters for which the engine makes a block.
  void FindCandidates() {
    CParamMap renderSet(params::kRenderSet);
    ASSERT_TRUE(renderSet.Build());
    auto engine = std::make_unique<orvasonic::EngineSection>();
    Orvasonic3Control_Initialize(&engine->params, &engine->coefs, &engine->states, 48000.0);
    for (const params::ParamEntry* e = renderSet.First(); e != nullptr; e = renderSet.Next()) {
      if (CutBlock(engine->coefs, e->id)) m_Candidates.push_back(e->id);
    }
    ASSERT_GT(m_Candidates.size(), 50u);
  }

  const orvasonic::CoefsBlock& SharedCoefs() const {
    return static_cast<const orvasonic::EngineSection*>(m_Section.View())->coefs;
  }

  std::map<uint32_t, Words> HeldBlocks() {
    const adspsim::ModuleState module = driver.Module(kModule);
    return {module.blocks.begin(), module.blocks.end()};
  }

  void OpenSection() {
    bool existed = false;
    ASSERT_TRUE(m_Section.Open(kSectionName, orvasonic::kEngineStateBytes, &existed));
    ASSERT_TRUE(existed);  // the handles of this test made it
  }

  ProductRegistry registry;
  Driver driver;
  std::vector<uint32_t> m_Candidates;
  os::SharedMemory m_Section;
  std::vector<HalvoFxHandle> m_Handles;
};

// One thread, two handles taking turns: after every change the block the driver received is the
// one cut from the shared state at that moment, and at the end it holds exactly those.
TEST_F(InvariantTest, EveryBlockHeldIsTheEngineStateItWasCutFrom) {
  HalvoFxHandle handles[] = {Open(), Open()};
  ASSERT_NE(handles[0], nullptr);
  ASSERT_NE(handles[1], nullptr);
  OpenSection();
  for (const uint32_t seed : {7u, 11u, 2026u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::map<uint32_t, Words> expected = HeldBlocks();
    for (int step = 0; step < 300; ++step) {
      const uint32_t id =
          m_Candidates[std::uniform_int_distribution<size_t>(0, m_Candidates.size() - 1)(random)];
      const double value = halvo::testing::RandomParameterValue(random);
      ASSERT_EQ(Library::Get().SetParameter(handles[step % 2], id, value), 1)
          << id << " = " << value;
      const std::optional<EngineBlock> block = CutBlock(SharedCoefs(), id);
      ASSERT_TRUE(block.has_value());
      expected[block->id] = block->words;
    }
    EXPECT_EQ(HeldBlocks(), expected);
  }
}

// Two threads with a handle each, the driver completing from its worker thread so that requests
// of both are under way at once. Each thread changes parameters of its own blocks, so the journal
// tells whose change every request carried; replaying the changes in the journal's order on a copy
// of the engine state gives every request's exact bytes: the session lock kept each engine update
// and its delivery together, and the blocks arrived in the order of the states they were cut from.
TEST_F(InvariantTest, ConcurrentChangesArriveInTheOrderOfTheirEngineStates) {
  driver.Restart({"--pending"});
  HalvoFxHandle handles[] = {Open(), Open()};
  ASSERT_NE(handles[0], nullptr);
  ASSERT_NE(handles[1], nullptr);
  OpenSection();
  auto replay = std::make_unique<orvasonic::EngineSection>();
  std::memcpy(replay.get(), m_Section.View(), sizeof *replay);
  driver.NewRequests();  // the start-up queries

  // Every change of both threads fits the journal, which keeps the last 256 requests.
  constexpr int kSteps = 120;
  std::vector<uint32_t> owned[2];
  for (const uint32_t id : m_Candidates) owned[CutBlock(replay->coefs, id)->id % 2].push_back(id);
  ASSERT_FALSE(owned[0].empty());
  ASSERT_FALSE(owned[1].empty());
  std::vector<std::pair<uint32_t, double>> changes[2];
  for (int thread = 0; thread < 2; ++thread) {
    std::mt19937 random(5u + static_cast<uint32_t>(thread));
    for (int step = 0; step < kSteps; ++step) {
      std::uniform_int_distribution<size_t> pick(0, owned[thread].size() - 1);
      changes[thread].emplace_back(owned[thread][pick(random)],
                                   halvo::testing::RandomParameterValue(random));
    }
  }
  std::atomic<int> failures{0};
  const auto run = [&](int thread) {
    for (const auto& [id, value] : changes[thread]) {
      if (Library::Get().SetParameter(handles[thread], id, value) != 1) ++failures;
    }
  };
  std::thread a(run, 0);
  std::thread b(run, 1);
  a.join();
  b.join();
  ASSERT_EQ(failures.load(), 0);

  const std::vector<adspsim::JournalEntry> requests = driver.NewRequests();
  ASSERT_EQ(requests.size(), 2u * kSteps);
  std::size_t next[2] = {0, 0};
  for (const adspsim::JournalEntry& request : requests) {
    ASSERT_EQ(request.data.size(), ADSPSIM_MAX_DATA_BYTES);
    uint32_t blockId = 0;
    std::memcpy(&blockId, &request.data[ADSPSIM_RECORD_BLOCK_ID_OFFSET], sizeof blockId);
    const int thread = static_cast<int>(blockId % 2);
    ASSERT_LT(next[thread], changes[thread].size());
    const auto [id, value] = changes[thread][next[thread]++];
    static_cast<void>(Orvasonic3Control_SetParameter(&replay->params, &replay->coefs, id, value));
    std::vector<uint8_t> block(kBlockCapacity);
    uint32_t cutId = 0;
    int32_t size = kBlockCapacity;
    ASSERT_EQ(Orvasonic3Control_CreateBinaryCoefficientsArray(&replay->coefs, id, &cutId,
                                                              block.data(), &size),
              0);
    block.resize(static_cast<std::size_t>(size));
    ASSERT_EQ(request.data, ParameterRecord(block))
        << "request " << request.sequence << ": parameter " << id << " = " << value;
  }
  EXPECT_EQ(std::memcmp(&replay->coefs, &SharedCoefs(), sizeof replay->coefs), 0)
      << "the shared state is the replayed one";
}

}  // namespace
}  // namespace halvo::wine_device
