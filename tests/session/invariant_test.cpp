// Over random sequences of parameter changes, the words the simulated DSP holds are the words of
// the engine state in the shared section: no block is lost, altered or delivered out of order. On
// either host; the concurrent cases each host can show are in posix/ and win32/.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

#include "session/invariant_fixture.h"

namespace halvo::session {
namespace {

using testing::CutBlock;
using testing::EngineBlock;
using testing::Words;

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
    std::map<uint32_t, Words> expected = HeldBlocks();
    for (int step = 0; step < 300; ++step) {
      const uint32_t id =
          m_Candidates[std::uniform_int_distribution<size_t>(0, m_Candidates.size() - 1)(random)];
      const double value = testing::RandomParameterValue(random);
      ASSERT_EQ(SetParameter(handles[step % 2], id, value), 1) << id << " = " << value;
      const std::optional<EngineBlock> block = CutBlock(SharedEngine().coefs, id);
      ASSERT_TRUE(block.has_value());
      expected[block->id] = block->words;
    }
    EXPECT_EQ(HeldBlocks(), expected);
  }
}

}  // namespace
}  // namespace halvo::session
