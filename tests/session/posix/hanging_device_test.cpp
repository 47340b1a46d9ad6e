// The exports against a device that stops answering (the simulator holds every answer for a
// minute): HalvoFX_Initialize and HalvoFX_SetParameter end within the host's limit, the change
// fails with ERROR_TIMEOUT in the trace, and another process of the session, served by a good
// device, completes its changes meanwhile instead of waiting behind the stuck one.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "support/posix/library_fixture.h"

namespace halvo::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int kLimitMs = 500;
// A call may take this much beyond its requests' limits: start-up of the section, a reconnection,
// a loaded machine. Far below the device's minute.
constexpr milliseconds kMargin{2500};

milliseconds Since(steady_clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

class HangingDeviceTest : public SessionFixture {
 protected:
  ScopedEnvironment m_Limit{"HALVO_TIMEOUT_MS", std::to_string(kLimitMs)};
};

TEST_F(HangingDeviceTest, TheExportsEndInTimeAndAnotherProcessKeepsWorking) {
  StartSimulator({"--delay-ms", "60000"});

  // Three requests of the start-up (version, module information, status; none to enable a module
  // whose status never came), each cut at the limit.
  const auto initializing = steady_clock::now();
  HalvoFxHandle handle = Open();
  const milliseconds initialized = Since(initializing);
  ASSERT_NE(handle, nullptr) << "the session opens; only the device is stuck";
  EXPECT_LT(initialized, milliseconds(3 * kLimitMs) + kMargin);

  // A second client in another process, with a device that answers, on the same session.
  TempDir otherRoot;
  Simulator good(otherRoot.File("device"), {});
  ASSERT_TRUE(good.Started()) << good.StartError();
  const std::map<std::string, std::string> otherEnvironment = {
      {"HALVO_DEVICE_ROOT", otherRoot.File("device")}, {"HALVO_TIMEOUT_MS", "5000"}};

  ClearTrace();
  const auto changing = steady_clock::now();
  std::future<ProgramResult> other = std::async(std::launch::async, [&] {
    return RunProgram({HalvofxPath(), "set", "RNDR_MUTE", "1"}, otherEnvironment);
  });
  EXPECT_EQ(Lib().SetParameter(handle, 2, 1.0), 0);
  const milliseconds changed = Since(changing);
  const ProgramResult result = other.get();
  const milliseconds otherDone = Since(changing);

  EXPECT_GE(changed, milliseconds(kLimitMs));
  EXPECT_LT(changed, milliseconds(kLimitMs) + kMargin);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_LT(otherDone, milliseconds(kLimitMs) + kMargin) << "the other client was held up";
  EXPECT_FALSE(good.Log().empty()) << "the other client's change reached its device";

  bool failureTraced = false;
  for (const TraceLine& line : Trace())
    failureTraced = failureTraced || line.message == "CIntelHaswellManage::SetParameter(...)=0";
  EXPECT_TRUE(failureTraced);
}

}  // namespace
}  // namespace halvo::e2e
