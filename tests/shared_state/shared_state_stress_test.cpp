// Several processes, each with several threads holding handles of their own, change parameters of
// one shared engine state at once for a few seconds. Afterwards the state is exactly the one a
// single client makes by applying each parameter's last value, the equalisers' shift sums equal
// the sums of their band shifts, and every process ended well.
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

#include "engine/equaliser.h"
#include "shared_state/child_process.h"
#include "support/embedded_control.h"

namespace {

using halvo::testing::ChildProcess;
using halvo::testing::EngineBlocks;
using halvo::testing::EnvironmentValue;
using halvo::testing::ExposedControl;

constexpr char kSectionVariable[] = "HALVO_TEST_SECTION";
constexpr char kProcessVariable[] = "HALVO_TEST_PROCESS";

constexpr int kProcesses = 3;
constexpr int kThreadsPerProcess = 4;
constexpr int kOwners = kProcesses * kThreadsPerProcess;
constexpr int kBands = orvasonic::kEqualiserCount * orvasonic::kEqBandCount;
constexpr std::chrono::seconds kChangeTime{3};
constexpr std::chrono::seconds kChildLimit{120};  // a hang guard, not a speed goal

// Identifier of field f (TYPE, FREQ, GAIN, Q, ACTIVE) of band k: EQ1 left and right, EQ2, EQ3.
constexpr uint32_t kEq1Left = 40;
constexpr uint32_t kEq1Right = 340;
constexpr uint32_t kEq2 = 45;
constexpr uint32_t kEq3 = 345;
constexpr int kFields = 5;

struct Band {
  int equaliser;
  int k;
};

Band BandOf(int index) {
  return {index / orvasonic::kEqBandCount, index % orvasonic::kEqBandCount};
}

// The identifier families of a band's equaliser (EQ1 has a right-channel family too).
std::vector<uint32_t> FamiliesOf(const Band& band) {
  switch (band.equaliser) {
    case 0:
      return {kEq1Left, kEq1Right};
    case 1:
      return {kEq2};
    default:
      return {kEq3};
  }
}

uint32_t FieldId(uint32_t family, int k, int field) {
  return family + 10 * static_cast<uint32_t>(k) + static_cast<uint32_t>(field);
}

// The bands owner o changes: every kOwners-th band.
std::vector<Band> BandsOfOwner(int owner) {
  std::vector<Band> bands;
  for (int index = owner; index < kBands; index += kOwners) {
    bands.push_back(BandOf(index));
  }
  return bands;
}

double RandomFieldValue(int field, std::mt19937& random) {
  switch (field) {
    case 0:
      return static_cast<double>(random() % 5);  // peaking, shelves, low- and high-pass
    case 1:
      return std::uniform_real_distribution<double>(20.0, 20000.0)(random);
    case 2:
      return std::uniform_real_distribution<double>(-18.0, 18.0)(random);
    case 3:
      return std::uniform_real_distribution<double>(0.4, 6.0)(random);
    default:
      return static_cast<double>(random() % 2);
  }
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
void ChangeBands(const std::string& section, int owner, std::atomic<int>* changes,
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
    if (!control.SetParameter(FieldId(family, band.k, field), RandomFieldValue(field, random))) {
      ++*failures;
    }
    ++*changes;
  }
  for (const Band& band : bands) {
    ApplyFinalValues(band, [&](uint32_t id, double value) {
      if (!control.SetParameter(id, value)) {
        ++*failures;
      }
    });
  }
}

// The shift-sum invariant of every equaliser: each sum word equals the sum of its band shifts.
// Holds whenever no change is half made, that is whenever the session lock is held.
int ShiftSumMismatches(const orvasonic::ParamsBlock& params, const orvasonic::CoefsBlock& coefs) {
  int mismatches = 0;
  for (int e = 0; e < orvasonic::kEqualiserCount; ++e) {
    uint32_t left = 0;  // the engine's sums wrap like the DSP's 32-bit additions
    uint32_t right = 0;
    for (const orvasonic::EqBand& band : params.eq[e].bands) {
      left += static_cast<uint32_t>(band.left.shift);
      right += static_cast<uint32_t>(band.right.shift);
    }
    mismatches += coefs.eq[e].w[orvasonic::kEqLeftShiftSumWord] != static_cast<int32_t>(left);
    mismatches += coefs.eq[e].w[orvasonic::kEqRightShiftSumWord] != static_cast<int32_t>(right);
  }
  return mismatches;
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
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreadsPerProcess; ++t) {
    threads.emplace_back(ChangeBands, section, std::stoi(process) * kThreadsPerProcess + t,
                         &changes, &failures);
  }
  threads.emplace_back(CheckUnderTheLock, section, &failures, &halfMade);
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::cout << "process " << process << ": " << changes.load() << " random changes\n";
  EXPECT_GT(changes.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(halfMade.load(), 0) << "a client found another's change half made";
}

TEST(SharedStateStress, ConcurrentChangesEndInTheStateOfTheirLastValues) {
  const std::string section = halvo::testing::UniqueSectionName("stress");
  // The parent holds the section throughout, so the state outlives the helpers.
  ExposedControl observer;
  ASSERT_TRUE(observer.Connect(section));
  EngineBlocks expected;
  std::memcpy(&expected, observer.Section(), sizeof expected);

  std::vector<ChildProcess> processes(kProcesses);
  for (int p = 0; p < kProcesses; ++p) {
    ASSERT_TRUE(
        processes[p].Start("SharedStateStressChild.DISABLED_ChangingProcess",
                           {{kSectionVariable, section}, {kProcessVariable, std::to_string(p)}}));
  }
  for (int p = 0; p < kProcesses; ++p) {
    EXPECT_EQ(processes[p].Wait(kChildLimit), 0) << "process " << p;
  }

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

}  // namespace
