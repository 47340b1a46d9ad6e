// The invariant under concurrent changes, as the driver shows it: its journal keeps the exact bytes
// of every request in the order they arrived.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Orvasonic3Control.h"
#include "session/invariant_fixture.h"
#include "support/win32/wine_device.h"

namespace halvo::session {
namespace {

using testing::CutBlock;

constexpr int32_t kBlockCapacity = 4096;

// Two threads with a handle each, the driver completing from its worker thread so that requests
// of both are under way at once. Each thread changes parameters of its own blocks, so the journal
// tells whose change every request carried; replaying the changes in the journal's order on a copy
// of the engine state gives every request's exact bytes: the session lock kept each engine update
// and its delivery together, and the blocks arrived in the order of the states they were cut from.
TEST_F(InvariantTest, ConcurrentChangesArriveInTheOrderOfTheirEngineStates) {
  StartDsp({"--pending"});
  wine_device::Driver driver;  // its journal
  HalvoFxHandle handles[] = {Open(), Open()};
  ASSERT_NE(handles[0], nullptr);
  ASSERT_NE(handles[1], nullptr);
  OpenSection();
  auto replay = std::make_unique<orvasonic::EngineSection>();
  std::memcpy(replay.get(), &SharedEngine(), sizeof *replay);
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
                                   testing::RandomParameterValue(random));
    }
  }
  std::atomic<int> failures{0};
  const auto run = [&](int thread) {
    for (const auto& [id, value] : changes[thread]) {
      if (SetParameter(handles[thread], id, value) != 1) ++failures;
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
    ASSERT_EQ(request.data, wine_device::ParameterRecord(block))
        << "request " << request.sequence << ": parameter " << id << " = " << value;
  }
  EXPECT_EQ(std::memcmp(&replay->coefs, &SharedEngine().coefs, sizeof replay->coefs), 0)
      << "the shared state is the replayed one";
}

}  // namespace
}  // namespace halvo::session
