// The shared engine state across processes: the first client initialises and seeds it, clients in
// other processes join it as it is, and once every client has gone (closed, or killed) the next
// one starts from a fresh, zero, re-initialised and re-seeded section.
//
// The registry fixture (shared_state.reg) holds Param3 = 0.5, Param14 = -6.0 and Param41 = 1000.0
// as 8-byte binary values. Helper processes are this program again, running one SharedStateChild
// case; they meet the parent through marker files in a folder of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shared_state/child_process.h"
#include "support/embedded_control.h"
#include "support/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using halvo::testing::Apply;
using halvo::testing::ChildProcess;
using halvo::testing::EngineBlocks;
using halvo::testing::EnvironmentValue;
using halvo::testing::ExposedControl;
using halvo::testing::FirstDifference;

constexpr char kSectionVariable[] = "HALVO_TEST_SECTION";
constexpr char kFolderVariable[] = "HALVO_TEST_FOLDER";
constexpr char kIndexVariable[] = "HALVO_TEST_INDEX";
constexpr char kHoldLockVariable[] = "HALVO_TEST_HOLD_LOCK";

// Hang guards only: a healthy run takes a fraction of these.
constexpr std::chrono::seconds kMarkerLimit{60};
constexpr std::chrono::seconds kChildLimit{120};

constexpr uint32_t kVolumeGain = 14;
constexpr uint32_t kBalance = 3;
constexpr uint32_t kEq1Band1Gain = 42;  // RNDR_EQ1 band 1, left channel
constexpr double kInterruptedGain = 6.0;

EngineBlocks SeededEngine() {
  EngineBlocks blocks = halvo::testing::InitialisedEngine();
  Apply(blocks, 3, 0.5);
  Apply(blocks, 14, -6.0);
  Apply(blocks, 41, 1000.0);
  return blocks;
}

void WriteMarker(const fs::path& path, const std::string& content = "") {
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary);
    out << content;
  }
  fs::rename(partial, path);  // the reader never sees a half-written marker
}

bool AwaitMarker(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + kMarkerLimit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The content of a marker that carries some; empty when none can be read within the limit. A
// marker that has just been renamed into place can still be open in the process that renamed it,
// and Windows then refuses other opens for a moment: the read is tried again until it has some.
std::string ReadMarker(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + kMarkerLimit;
  for (;;) {
    std::ifstream in(path, std::ios::binary);
    std::string content(std::istreambuf_iterator<char>(in), {});
    if (!content.empty() || std::chrono::steady_clock::now() >= deadline) {
      return content;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The child's view of its task.
struct ChildTask {
  std::string section = EnvironmentValue(kSectionVariable);
  fs::path folder = EnvironmentValue(kFolderVariable);
  std::string index = EnvironmentValue(kIndexVariable);
  [[nodiscard]] bool Given() const { return !section.empty() && !folder.empty(); }
};

halvo::testing::Environment ChildEnvironment(const std::string& section,
                                             const halvo::testing::TempDirectory& folder,
                                             int index = 0) {
  return {{kSectionVariable, section},
          {kFolderVariable, folder.Path().string()},
          {kIndexVariable, std::to_string(index)}};
}

// ---------------------------------------------------------------------------------------------
// The helper processes' parts. An ordinary run skips them (DISABLED_); a parent runs one each.

TEST(SharedStateChild, DISABLED_FirstClient) {
  const ChildTask task;
  ASSERT_TRUE(task.Given());
  ExposedControl control;
  ASSERT_TRUE(control.Connect(task.section));
  EXPECT_EQ(control.seedings, 1);
  EXPECT_EQ(FirstDifference(control.Section(), SeededEngine()), -1);
  EXPECT_TRUE(control.SetParameter(kVolumeGain, -3.0));
  WriteMarker(task.folder / "first.ready");
  EXPECT_TRUE(AwaitMarker(task.folder / "first.release"));
}

TEST(SharedStateChild, DISABLED_FreshClient) {
  const ChildTask task;
  ASSERT_TRUE(task.Given());
  {
    CSharedSection section;
    bool existed = true;
    const std::u16string name = halvo::testing::Utf16(task.section);
    ASSERT_TRUE(section.Open(name.c_str(), orvasonic::kEngineStateBytes, &existed));
    EXPECT_FALSE(existed);
    EngineBlocks zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(FirstDifference(section.View(), zero), -1);
  }
  ExposedControl control;
  ASSERT_TRUE(control.Connect(task.section));
  EXPECT_EQ(control.seedings, 1);
  EXPECT_EQ(FirstDifference(control.Section(), SeededEngine()), -1);
}

TEST(SharedStateChild, DISABLED_HoldingClient) {
  const ChildTask task;
  ASSERT_TRUE(task.Given());
  ExposedControl control;
  ASSERT_TRUE(control.Connect(task.section));
  ASSERT_TRUE(control.SetParameter(kVolumeGain, -3.0));
  halvo::os::SessionLock::Guard session;
  if (EnvironmentValue(kHoldLockVariable) == "1") {
    session = control.LockSession();  // dies holding it
    ASSERT_TRUE(session.IsHeld());
  }
  WriteMarker(task.folder / (task.index + ".ready"));
  std::this_thread::sleep_for(kChildLimit);  // until killed
}

// What a client killed inside the engine's update of a change leaves: the change recorded, the
// new setting stored, the band's words not yet redesigned from it.
TEST(SharedStateChild, DISABLED_DyingInAChange) {
  const ChildTask task;
  ASSERT_TRUE(task.Given());
  ExposedControl control;
  ASSERT_TRUE(control.Connect(task.section));
  const auto session = control.LockSession();
  ASSERT_TRUE(session.IsHeld());
  control.m_SessionLock.RecordChange({kEq1Band1Gain, kInterruptedGain});
  control.m_pOrvasonicParams->eq[0].bands[0].left.gain = kInterruptedGain;
  WriteMarker(task.folder / "dying.ready");
  std::this_thread::sleep_for(kChildLimit);  // until killed
}

TEST(SharedStateChild, DISABLED_StartingClient) {
  const ChildTask task;
  ASSERT_TRUE(task.Given());
  ASSERT_TRUE(AwaitMarker(task.folder / "go"));
  ExposedControl control;
  ASSERT_TRUE(control.Connect(task.section));
  EXPECT_EQ(FirstDifference(control.Section(), SeededEngine()), -1);
  WriteMarker(task.folder / (task.index + ".ready"), std::to_string(control.seedings));
  EXPECT_TRUE(AwaitMarker(task.folder / "release"));
}

// ---------------------------------------------------------------------------------------------

TEST(SharedState, AClientOfAnotherProcessJoinsTheStateAndTheLastToLeaveTakesItAlong) {
  const std::string section = halvo::testing::UniqueSectionName("processes");
  const halvo::testing::TempDirectory folder("halvo-markers-processes");
  ChildProcess first;
  ASSERT_TRUE(
      first.Start("SharedStateChild.DISABLED_FirstClient", ChildEnvironment(section, folder)));
  ASSERT_TRUE(AwaitMarker(folder.Path() / "first.ready"));

  EngineBlocks expected = SeededEngine();
  Apply(expected, kVolumeGain, -3.0);
  {
    ExposedControl second;
    ASSERT_TRUE(second.Connect(section));
    EXPECT_EQ(second.seedings, 0);
    EXPECT_EQ(FirstDifference(second.Section(), expected), -1);

    WriteMarker(folder.Path() / "first.release");
    EXPECT_EQ(first.Wait(kChildLimit), 0);
    // The first client has gone; the state stays with the second.
    ASSERT_TRUE(second.SetParameter(kBalance, 0.25));
    Apply(expected, kBalance, 0.25);
    EXPECT_EQ(FirstDifference(second.Section(), expected), -1);
  }
  ChildProcess fresh;
  ASSERT_TRUE(
      fresh.Start("SharedStateChild.DISABLED_FreshClient", ChildEnvironment(section, folder)));
  EXPECT_EQ(fresh.Wait(kChildLimit), 0);
}

TEST(SharedState, AKilledClientLeavesNoStateAndNoLockBehind) {
  for (const char* holdLock : {"0", "1"}) {
    SCOPED_TRACE(std::string("holding the session lock: ") + holdLock);
    const std::string section = halvo::testing::UniqueSectionName("killed");
    const halvo::testing::TempDirectory folder("halvo-markers-killed");
    halvo::testing::Environment environment = ChildEnvironment(section, folder);
    environment.emplace_back(kHoldLockVariable, holdLock);
    ChildProcess holder;
    ASSERT_TRUE(holder.Start("SharedStateChild.DISABLED_HoldingClient", environment));
    ASSERT_TRUE(AwaitMarker(folder.Path() / "0.ready"));
    holder.Kill();

    ChildProcess fresh;
    ASSERT_TRUE(
        fresh.Start("SharedStateChild.DISABLED_FreshClient", ChildEnvironment(section, folder)));
    EXPECT_EQ(fresh.Wait(kChildLimit), 0);
  }
}

TEST(SharedState, OfClientsStartingAtOnceExactlyOneInitialisesAndSeeds) {
  constexpr int kClients = 4;
  const std::string section = halvo::testing::UniqueSectionName("together");
  const halvo::testing::TempDirectory folder("halvo-markers-together");
  std::vector<ChildProcess> clients(kClients);
  for (int i = 0; i < kClients; ++i) {
    ASSERT_TRUE(clients[i].Start("SharedStateChild.DISABLED_StartingClient",
                                 ChildEnvironment(section, folder, i)));
  }
  WriteMarker(folder.Path() / "go");
  int seedings = 0;
  for (int i = 0; i < kClients; ++i) {
    const fs::path ready = folder.Path() / (std::to_string(i) + ".ready");
    ASSERT_TRUE(AwaitMarker(ready));
    const std::string count = ReadMarker(ready);
    ASSERT_FALSE(count.empty()) << ready << " cannot be read";
    seedings += std::stoi(count);
  }
  EXPECT_EQ(seedings, 1);
  WriteMarker(folder.Path() / "release");
  for (ChildProcess& client : clients) {
    EXPECT_EQ(client.Wait(kChildLimit), 0);
  }
}

TEST(SharedState, TheNextClientCompletesTheChangeAKilledClientLeftHalfMade) {
  for (const bool joining : {false, true}) {
    SCOPED_TRACE(joining ? "a client that joins after the kill" : "a client already connected");
    const std::string section = halvo::testing::UniqueSectionName("interrupted");
    const halvo::testing::TempDirectory folder("halvo-markers-interrupted");
    ExposedControl keeper;  // keeps the section, so the state outlives the killed client
    ASSERT_TRUE(keeper.Connect(section));
    ChildProcess dying;
    ASSERT_TRUE(
        dying.Start("SharedStateChild.DISABLED_DyingInAChange", ChildEnvironment(section, folder)));
    ASSERT_TRUE(AwaitMarker(folder.Path() / "dying.ready"));
    dying.Kill();

    halvo::testing::TraceCapture trace(2);
    ExposedControl joiner;
    if (joining) {
      ASSERT_TRUE(joiner.Connect(section));
    } else {
      const auto session = keeper.LockSession();
      ASSERT_TRUE(session.IsHeld());
    }
    EngineBlocks expected = SeededEngine();
    Apply(expected, kEq1Band1Gain, kInterruptedGain);
    EXPECT_EQ(FirstDifference(keeper.Section(), expected), -1);
    const std::vector<std::pair<int, std::u16string>> completed = {
        {2, u"CWindowsEmbeddedControl : completing the change (42, 6) of a client that ended"}};
    EXPECT_EQ(halvo::testing::LevelsAndMessages(trace.Take()), completed);
    const auto session = keeper.LockSession();
    EXPECT_FALSE(keeper.m_SessionLock.InterruptedChange().has_value());
  }
}

}  // namespace
