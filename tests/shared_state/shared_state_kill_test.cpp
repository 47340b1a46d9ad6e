// A client killed (kill -9; TerminateProcess on Windows) at random moments while it changes the
// equaliser bands of a shared engine state, a thousand times over. After every kill the next
// client (the test) gets the session lock within its limit and completes a change the dead
// client left half made, so that no band's Coefs words disagree with the settings Params keeps
// for it and every shift sum adds up. The test is the only other client, so it is the next
// holder after each kill and sees the state exactly as the dead client left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shared_state/child_process.h"
#include "shared_state/equaliser_bands.h"
#include "support/embedded_control.h"
#include "support/temp_directory.h"

// Natively 1000 kills, each up to 4 ms after the client began changing; under Wine, where a
// process start costs a hundred times more, fewer.
#ifndef HALVO_KILL_ROUNDS
#define HALVO_KILL_ROUNDS 1000
#endif
#ifndef HALVO_KILL_PAUSE_MS
#define HALVO_KILL_PAUSE_MS 4
#endif
#ifndef HALVO_KILLS_LAND_IN_CHANGES
#define HALVO_KILLS_LAND_IN_CHANGES 1
#endif

namespace {

using halvo::testing::ChildProcess;
using halvo::testing::EnvironmentValue;
using halvo::testing::ExposedControl;
using Clock = std::chrono::steady_clock;

namespace fs = std::filesystem;

constexpr char kSectionVariable[] = "HALVO_TEST_SECTION";
constexpr char kMarkerVariable[] = "HALVO_TEST_MARKER";  // made once the client changes
constexpr int32_t kWarningLevel = 2;                     // the completion lines
constexpr int kKills = HALVO_KILL_ROUNDS;
constexpr bool kKillsLandInChanges = HALVO_KILLS_LAND_IN_CHANGES != 0;
constexpr std::chrono::microseconds kLongestPause{HALVO_KILL_PAUSE_MS * 1000};  // to the kill
constexpr std::chrono::seconds kStartLimit{60};  // a hang guard for a client's start
constexpr std::chrono::seconds kClientLife{60};  // a hang guard: killed long before
constexpr std::chrono::seconds kLockLimit{5};    // the session lock's default limit
constexpr int kChangesPerHold = 32;

TEST(SharedStateKillChild, DISABLED_ChangingClient) {
  const std::string section = EnvironmentValue(kSectionVariable);
  ASSERT_FALSE(section.empty());
  ExposedControl control;
  ASSERT_TRUE(control.Connect(section));
  std::mt19937 random(std::random_device{}());
  const Clock::time_point end = Clock::now() + kClientLife;
  bool marked = false;
  while (Clock::now() < end) {
    // Several changes per hold, as a client that delivers each block holds the lock through the
    // delivery: most of a holder's time is then spent inside changes, where the kills land.
    const auto session = control.LockSession();
    for (int change = 0; change < kChangesPerHold; ++change) {
      const halvo::testing::Band band = halvo::testing::BandOf(
          static_cast<int>(random() % static_cast<uint32_t>(halvo::testing::kBands)));
      const std::vector<uint32_t> families = halvo::testing::FamiliesOf(band);
      const uint32_t family = families[random() % families.size()];
      const int field = static_cast<int>(random() % halvo::testing::kFields);
      static_cast<void>(control.UpdateEngine(halvo::testing::FieldId(family, band.k, field),
                                             halvo::testing::RandomFieldValue(field, random)));
    }
    if (!marked) {
      std::ofstream(EnvironmentValue(kMarkerVariable)).put('1');
      marked = true;
    }
  }
}

// Waits (bounded) until the client made its marker, and removes it.
bool AwaitChanging(const fs::path& marker) {
  const Clock::time_point deadline = Clock::now() + kStartLimit;
  while (!fs::exists(marker)) {
    if (Clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::error_code ignored;
  fs::remove(marker, ignored);
  return true;
}

TEST(SharedStateKill, AClientKilledInItsChangesLeavesNoTornBandAndHoldsUpNobody) {
  const std::string section = halvo::testing::UniqueSectionName("killed");
  // The test keeps the section, so the state lives through all kills.
  ExposedControl observer;
  ASSERT_TRUE(observer.Connect(section));
  halvo::testing::TraceCapture trace(kWarningLevel);

  const halvo::testing::TempDirectory folder("halvo-markers-killed");
  const fs::path marker = folder.Path() / "changing";
  const halvo::testing::Environment environment = {{kSectionVariable, section},
                                                   {kMarkerVariable, marker.string()}};
  std::mt19937 random(20261225);
  int tornStates = 0;
  int sumMismatches = 0;
  Clock::duration longestWait{};
  for (int kill = 0; kill < kKills; ++kill) {
    ChildProcess client;
    ASSERT_TRUE(client.Start("SharedStateKillChild.DISABLED_ChangingClient", environment));
    ASSERT_TRUE(AwaitChanging(marker)) << "kill " << kill << ": the client did not start";
    std::this_thread::sleep_for(std::chrono::microseconds(random() % kLongestPause.count()));
    client.Kill();
    const Clock::time_point start = Clock::now();
    const auto session = observer.LockSession();
    longestWait = std::max(longestWait, Clock::now() - start);
    ASSERT_TRUE(session.IsHeld()) << "kill " << kill << ": the lock did not come in time";
    const void* state = observer.Section();
    tornStates +=
        halvo::testing::FirstDifference(state, halvo::testing::RedesignedFromSettings(state)) != -1;
    sumMismatches += halvo::testing::ShiftSumMismatches(*observer.m_pOrvasonicParams,
                                                        *observer.m_pOrvasonicCoefs);
  }
  int completions = 0;
  for (const halvo::testing::TraceLine& line : trace.Take()) {
    completions += line.message.find("completing the change") != std::string::npos;
  }
  std::cout << kKills << " kills, " << completions
            << " of them inside a change; longest wait for the lock "
            << std::chrono::duration_cast<std::chrono::milliseconds>(longestWait).count()
            << " ms\n";
  EXPECT_EQ(tornStates, 0) << "states with a band whose words disagree with its settings";
  EXPECT_EQ(sumMismatches, 0);
  EXPECT_LT(longestWait, kLockLimit);
  if (kKillsLandInChanges) {
    EXPECT_GT(completions, 0) << "no kill landed inside a change: the test shows nothing";
  }
}

}  // namespace
