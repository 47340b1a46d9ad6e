/*
 * Exercises SharedMemory inside one process, where each object plays one client and objects opened
 * on the same name must share their bytes. The tests follow a section from its zeroed creation to
 * its removal with the last client, then cover refused opens and a race of threads to create one.
 * Names come from UniqueName, so a section of one test cannot turn up in another. The `existed`
 * flag is preset so that a wrong write, or a missing one, shows.
 */
#include "os/shared_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace halvo::os {
namespace {

constexpr uint32_t kSectionBytes = 11272;

// A name no other test run of this machine uses at the same time.
std::u16string UniqueName() {
  // Both statics are shared by all calls: `run` is drawn once per process and sets this run apart
  // from others, while the atomic counter sets the calls within it apart.
  static const uint64_t run =
      std::random_device{}() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  static std::atomic<int> counter{0};
  std::string text = "Local\\HalvoOsTest." + std::to_string(run) + "." + std::to_string(++counter);
  return std::u16string(text.begin(), text.end());
}

bool AllZero(const SharedMemory& memory) {
  const auto* bytes = static_cast<const unsigned char*>(memory.View());
  for (uint32_t i = 0; i < memory.Size(); ++i) {
    if (bytes[i] != 0) {
      return false;
    }
  }
  return true;
}

TEST(SharedMemory, FirstOpenCreatesZeroBytesSecondSeesTheFirstsWrites) {
  std::u16string name = UniqueName();
  SharedMemory first;
  bool existed = true;
  ASSERT_TRUE(first.Open(name.c_str(), kSectionBytes, &existed));
  EXPECT_FALSE(existed);
  EXPECT_EQ(first.Size(), kSectionBytes);
  EXPECT_TRUE(AllZero(first));
  std::memset(first.View(), 0x5A, kSectionBytes);

  SharedMemory second;
  ASSERT_TRUE(second.Open(name.c_str(), kSectionBytes, &existed));
  EXPECT_TRUE(existed);
  // Two mappings in one process get two addresses, so the bytes seen below travel through the
  // section and not through a common pointer.
  EXPECT_NE(second.View(), first.View());
  // The last byte shows that the second mapping covers the whole size, not just its beginning.
  EXPECT_EQ(static_cast<unsigned char*>(second.View())[kSectionBytes - 1], 0x5A);
  static_cast<unsigned char*>(second.View())[0] = 0x11;
  EXPECT_EQ(static_cast<unsigned char*>(first.View())[0], 0x11);
}

TEST(SharedMemory, AfterEveryClientClosedTheNextOpenCreatesAFreshZeroSection) {
  std::u16string name = UniqueName();
  {
    SharedMemory first;
    SharedMemory second;
    ASSERT_TRUE(first.Open(name.c_str(), kSectionBytes, nullptr));
    ASSERT_TRUE(second.Open(name.c_str(), kSectionBytes, nullptr));
    std::memset(first.View(), 0x77, kSectionBytes);
    first.Close();  // one client left: the section stays
    // `second` is still open, which is what keeps the section and its 0x77 bytes for this
    // newcomer. The end of the block then closes both, leaving no client.
    SharedMemory third;
    bool existed = false;
    ASSERT_TRUE(third.Open(name.c_str(), kSectionBytes, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(static_cast<unsigned char*>(third.View())[5], 0x77);
  }
  SharedMemory again;
  bool existed = true;
  ASSERT_TRUE(again.Open(name.c_str(), kSectionBytes, &existed));
  EXPECT_FALSE(existed);
  EXPECT_TRUE(AllZero(again));
}

TEST(SharedMemory, CloseIsHarmlessWhenClosedAndRepeated) {
  SharedMemory memory;
  memory.Close();
  ASSERT_TRUE(memory.Open(UniqueName().c_str(), kSectionBytes, nullptr));
  memory.Close();
  memory.Close();
  EXPECT_FALSE(memory.IsOpen());
  EXPECT_EQ(memory.View(), nullptr);
  EXPECT_EQ(memory.Size(), 0u);
}

TEST(SharedMemory, OpenWithoutAFlagWorks) {
  SharedMemory memory;
  EXPECT_TRUE(memory.Open(UniqueName().c_str(), kSectionBytes, nullptr));
  EXPECT_TRUE(memory.IsOpen());
}

TEST(SharedMemory, RefusedOpensHoldNothingAndLeaveTheFlag) {
  // 6 + 260 = 266 units, beyond the 259 that fit with a terminator.
  std::u16string tooLong = u"Local\\" + std::u16string(kObjectNameCapacity, u'x');
  std::u16string valid = UniqueName();
  struct Case {
    const char* what;
    const char16_t* name;
    uint32_t size;
  } cases[] = {
      {"null name", nullptr, kSectionBytes},
      {"empty name", u"", kSectionBytes},
      {"name beyond the capacity", tooLong.c_str(), kSectionBytes},
      {"size 0", valid.c_str(), 0},
  };
  for (const Case& c : cases) {
    SharedMemory memory;
    // A refused Open must not write the flag, so it has to keep this value; an Open that reported
    // a new section would turn it false.
    bool existed = true;
    EXPECT_FALSE(memory.Open(c.name, c.size, &existed)) << c.what;
    EXPECT_TRUE(existed) << c.what;
    EXPECT_FALSE(memory.IsOpen()) << c.what;
    EXPECT_EQ(memory.Size(), 0u) << c.what;
  }
}

TEST(SharedMemory, OpenOnAnOpenObjectIsRefusedAndKeepsTheMapping) {
  SharedMemory memory;
  ASSERT_TRUE(memory.Open(UniqueName().c_str(), kSectionBytes, nullptr));
  void* view = memory.View();
  bool existed = true;
  // The second name is a new and valid one, so the refusal can only come from the object being
  // open already.
  EXPECT_FALSE(memory.Open(UniqueName().c_str(), kSectionBytes, &existed));
  EXPECT_TRUE(existed);
  EXPECT_EQ(memory.View(), view);
  EXPECT_EQ(memory.Size(), kSectionBytes);
}

TEST(SharedMemory, AnExistingSectionSmallerThanAskedIsRefused) {
  std::u16string name = UniqueName();
  SharedMemory small;
  ASSERT_TRUE(small.Open(name.c_str(), 4096, nullptr));
  SharedMemory large;
  bool existed = false;
  // 262144 bytes against 4096: the gap is far wider than a page, so rounding the small section up
  // cannot make it large enough.
  EXPECT_FALSE(large.Open(name.c_str(), 4 * 65536, &existed));
  // The section was there, yet the flag stays false because a failed Open leaves it alone. The
  // successful Open below then has to set it to true.
  EXPECT_FALSE(existed);
  EXPECT_FALSE(large.IsOpen());
  // The refusal did not disturb the first client's section.
  SharedMemory same;
  EXPECT_TRUE(same.Open(name.c_str(), 4096, &existed));
  EXPECT_TRUE(existed);
}

TEST(SharedMemory, OfClientsStartingAtOnceExactlyOneCreates) {
  constexpr int kClients = 8;
  std::u16string name = UniqueName();
  // Sized once and never grown: SharedMemory can be neither copied nor moved, so the vector must
  // build its elements in place.
  std::vector<SharedMemory> clients(kClients);
  // int rather than bool, because vector<bool> packs its elements into shared words and threads
  // writing neighbouring ones would race.
  std::vector<int> opened(kClients, 0);
  std::vector<int> created(kClients, 0);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      // Holds the threads until all have been started, so that their Open calls overlap as far as
      // possible.
      while (!go.load()) {
        std::this_thread::yield();
      }
      bool existed = true;
      opened[i] = clients[i].Open(name.c_str(), kSectionBytes, &existed) ? 1 : 0;
      // A failed Open leaves `existed` true and so is not counted as a creation.
      created[i] = existed ? 0 : 1;
    });
  }
  go = true;
  for (std::thread& t : threads) {
    // Joining makes the plain ints written by the threads visible to the sums below.
    t.join();
  }
  int openedCount = 0;
  int createdCount = 0;
  for (int i = 0; i < kClients; ++i) {
    openedCount += opened[i];
    createdCount += created[i];
  }
  EXPECT_EQ(openedCount, kClients);
  // The clients stay open until the test ends, so the section cannot vanish and be created a
  // second time during the race.
  EXPECT_EQ(createdCount, 1);
}

}  // namespace
}  // namespace halvo::os
