// Several processes, each with several threads holding handles of their own, change parameters of
// one shared engine state at once for a few seconds. Afterwards the state is exactly the one a
// single client makes by applying each parameter's last value, the equalisers' shift sums equal
// the sums of their band shifts, and every process ended well. Then again with a hostile
// neighbour writing random bytes into the section meanwhile: nobody crashes, and no client
// writes past the blocks.
//
// Each thread owns whole equaliser bands (no two threads touch a band), so the words of a band
// depend on its owner's changes only; words that several bands share (the shift sums) are where
// an unserialised change would lose another's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shared_state/child_process.h"
#include "shared_state/equaliser_bands.h"
#include "support/embedded_control.h"

namespace {

using halvo::testing::Band;
using halvo::testing::BandOf;
using halvo::testing::ChildProcess;
using halvo::testing::EngineBlocks;
using halvo::testing::EnvironmentValue;
using halvo::testing::ExposedControl;
using halvo::testing::FamiliesOf;
using halvo::testing::FieldId;
using halvo::testing::kBands;
using halvo::testing::kEq1Right;
using halvo::testing::kFields;
using halvo::testing::RandomFieldValue;
using halvo::testing::ShiftSumMismatches;

constexpr char kSectionVariable[] = "HALVO_TEST_SECTION";
constexpr char kProcessVariable[] = "HALVO_TEST_PROCESS";
constexpr char kScribbledVariable[] = "HALVO_TEST_SCRIBBLED";  // "1": the state is not checked

// Each process runs kChangersPerProcess changing threads and one checking thread.
constexpr int kProcesses = 8;
constexpr int kChangersPerProcess = 3;
constexpr int kOwners = kProcesses * kChangersPerProcess;
static_assert(kOwners <= kBands, "every changing thread owns a band");
constexpr std::chrono::seconds kChangeTime{2};
constexpr std::chrono::seconds kChildLimit{120};  // a hang guard, not a speed goal

// The bands owner o changes: every kOwners-th band.
std::vector<Band> BandsOfOwner(int owner) {
  std::vector<Band> bands;
  for (int index = owner; index < kBands; index += kOwners) {
    bands.push_back(BandOf(index));
  }
  return bands;
}

// Every band's last values, the same in the helper processes and in the reference.
double FinalFieldValue(const Band& band, uint32_t family, int field) {
  const double k = band.k;
  const double e = band.equaliser + (family == kEq1Right ? 3 : 0);
  switch (field) {
    case 0:
      return static_cast<double>((band.k + band.equaliser) % 5);
    case 1:
      return 60.0 + 190.0 * k + 23.0 * e;
    case 2:
      return -9.0 + 1.5 * k + e;
    case 3:
      return 0.5 + 0.45 * k + 0.1 * e;
    default:
      return 1.0;
  }
}

// The last changes of a band, in the order its owner makes them.
template <typename Change>
void ApplyFinalValues(const Band& band, Change&& change) {
  for (uint32_t family : FamiliesOf(band)) {
    for (int field = 0; field < kFields; ++field) {
      change(FieldId(family, band.k, field), FinalFieldValue(band, family, field));
    }
  }
}

// One thread of a helper process: its own handle, random changes until the time is up, then the
// final values of its bands. Counts the changes made and those that failed.
void ChangeBands(const std::string& section, int owner, bool scribbled, std::atomic<int>* changes,
                 std::atomic<int>* failures) {
  ExposedControl control;
  if (!control.Connect(section)) {
    ++*failures;
    return;
  }
  const std::vector<Band> bands = BandsOfOwner(owner);
  std::mt19937 random(static_cast<uint32_t>(1234 + owner));
  const auto deadline = std::chrono::steady_clock::now() + kChangeTime;
  while (std::chrono::steady_clock::now() < deadline) {
    const Band& band = bands[random() % bands.size()];
    const std::vector<uint32_t> families = FamiliesOf(band);
    const uint32_t family = families[random() % families.size()];
    const int field = static_cast<int>(random() % kFields);
    // A scribbled state may make the engine refuse a change; that is no failure of the client.
    if (!control.SetParameter(FieldId(family, band.k, field), RandomFieldValue(field, random)) &&
        !scribbled) {
      ++*failures;
    }
    ++*changes;
  }
  for (const Band& band : bands) {
    ApplyFinalValues(band, [&](uint32_t id, double value) {
      if (!control.SetParameter(id, value) && !scribbled) {
        ++*failures;
      }
    });
  }
}

// A thread that, while the others change bands, takes the session lock again and again and checks
// that it never finds a change half made.
void CheckUnderTheLock(const std::string& section, std::atomic<int>* failures,
                       std::atomic<int>* halfMade) {
  ExposedControl control;
  if (!control.Connect(section)) {
    ++*failures;
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kChangeTime;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto session = control.LockSession();
    if (!session.IsHeld()) {
      ++*failures;
      continue;
    }
    *halfMade += ShiftSumMismatches(*control.m_pOrvasonicParams, *control.m_pOrvasonicCoefs);
  }
}

TEST(SharedStateStressChild, DISABLED_ChangingProcess) {
  const std::string section = EnvironmentValue(kSectionVariable);
  const std::string process = EnvironmentValue(kProcessVariable);
  ASSERT_FALSE(section.empty());
  ASSERT_FALSE(process.empty());
  std::atomic<int> changes{0};
  std::atomic<int> failures{0};
  std::atomic<int> halfMade{0};
  const bool scribbled = EnvironmentValue(kScribbledVariable) == "1";
  std::vector<std::thread> threads;
  for (int t = 0; t < kChangersPerProcess; ++t) {
    threads.emplace_back(ChangeBands, section, std::stoi(process) * kChangersPerProcess + t,
                         scribbled, &changes, &failures);
  }
  if (scribbled) {
    // Nothing to check in a scribbled state: a fourth thread changes bands (another's) instead.
    threads.emplace_back(ChangeBands, section, std::stoi(process) * kChangersPerProcess, true,
                         &changes, &failures);
  } else {
    threads.emplace_back(CheckUnderTheLock, section, &failures, &halfMade);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::cout << "process " << process << ": " << changes.load() << " random changes\n";
  EXPECT_GT(changes.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(halfMade.load(), 0) << "a client found another's change half made";
}

// Runs the changing processes on `section` until they have all ended, each well.
void RunChangingProcesses(const std::string& section, bool scribbled) {
  std::vector<ChildProcess> processes(kProcesses);
  for (int p = 0; p < kProcesses; ++p) {
    ASSERT_TRUE(processes[p].Start("SharedStateStressChild.DISABLED_ChangingProcess",
                                   {{kSectionVariable, section},
                                    {kProcessVariable, std::to_string(p)},
                                    {kScribbledVariable, scribbled ? "1" : "0"}}));
  }
  for (int p = 0; p < kProcesses; ++p) {
    EXPECT_EQ(processes[p].Wait(kChildLimit), 0) << "process " << p;
  }
}

TEST(SharedStateStress, ConcurrentChangesEndInTheStateOfTheirLastValues) {
  const std::string section = halvo::testing::UniqueSectionName("stress");
  // The parent holds the section throughout, so the state outlives the helpers.
  ExposedControl observer;
  ASSERT_TRUE(observer.Connect(section));
  EngineBlocks expected;
  std::memcpy(&expected, observer.Section(), sizeof expected);

  RunChangingProcesses(section, false);

  for (int index = 0; index < kBands; ++index) {
    ApplyFinalValues(BandOf(index), [&](uint32_t id, double value) {
      halvo::testing::Apply(expected, id, value);
    });
  }
  EXPECT_EQ(halvo::testing::FirstDifference(observer.Section(), expected), -1);

  EXPECT_EQ(ShiftSumMismatches(*observer.m_pOrvasonicParams, *observer.m_pOrvasonicCoefs), 0);
  // Not vacuous: the final values give the bands shifts to add up.
  EXPECT_NE(observer.m_pOrvasonicCoefs->eq[0].w[orvasonic::kEqLeftShiftSumWord], 0);
}

// A neighbour that writes random bytes at random places of the blocks, without the lock, while
// the processes change parameters. The bytes of the section's last page past the blocks are
// shared by every mapping of it like the blocks are: a client writing past the blocks would
// leave its bytes there.
TEST(SharedStateStress, AScribblingNeighbourCrashesNoClientAndNoClientWritesPastTheBlocks) {
  const std::string section = halvo::testing::UniqueSectionName("scribbled");
  ExposedControl observer;
  ASSERT_TRUE(observer.Connect(section));
  auto* bytes = static_cast<volatile uint8_t*>(observer.m_Section.View());
  constexpr size_t kPage = 4096;
  constexpr size_t kMapped = (orvasonic::kEngineStateBytes + kPage - 1) / kPage * kPage;

  std::atomic<bool> done{false};
  std::thread scribbler([&] {
    std::mt19937 random(20261225);
    while (!done.load()) {
      for (int i = 0; i < 64; ++i) {
        bytes[random() % orvasonic::kEngineStateBytes] = static_cast<uint8_t>(random());
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  RunChangingProcesses(section, true);
  done = true;
  scribbler.join();

  size_t written = 0;
  for (size_t i = orvasonic::kEngineStateBytes; i < kMapped; ++i) {
    written += bytes[i] != 0;
  }
  EXPECT_EQ(written, 0u) << "a client wrote past the blocks";
}

}  // namespace
