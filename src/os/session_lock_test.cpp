#include "os/session_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace halvo::os {
namespace {

std::u16string UniqueName() {
  static const uint64_t run =
      std::random_device{}() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  static std::atomic<int> counter{0};
  std::string text =
      "Local\\HalvoLockTest." + std::to_string(run) + "." + std::to_string(++counter);
  return std::u16string(text.begin(), text.end());
}

TEST(SessionLock, AClosedLockGivesAGuardThatHoldsNothing) {
  SessionLock lock;
  EXPECT_FALSE(lock.IsOpen());
  SessionLock::Guard guard = lock.Acquire();
  EXPECT_FALSE(guard.IsHeld());
}

TEST(SessionLock, RefusesEmptyOverlongAndRepeatedOpens) {
  std::u16string tooLong = u"Local\\" + std::u16string(kObjectNameCapacity, u'x');
  SessionLock lock;
  EXPECT_FALSE(lock.Open(nullptr));
  EXPECT_FALSE(lock.Open(u""));
  EXPECT_FALSE(lock.Open(tooLong.c_str()));
  EXPECT_FALSE(lock.IsOpen());
  ASSERT_TRUE(lock.Open(UniqueName().c_str()));
  EXPECT_FALSE(lock.Open(UniqueName().c_str()));
  EXPECT_TRUE(lock.IsOpen());
}

TEST(SessionLock, HandlesOnDifferentThreadsExcludeEachOther) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 200;
  std::u16string name = UniqueName();
  std::vector<SessionLock> locks(kThreads);
  for (SessionLock& lock : locks) {
    ASSERT_TRUE(lock.Open(name.c_str()));
  }
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        SessionLock::Guard guard = locks[t].Acquire();
        if (!guard.IsHeld()) {
          ++failures;
          continue;
        }
        if (inside.fetch_add(1) != 0) {
          ++overlaps;
        }
        std::this_thread::yield();
        inside.fetch_sub(1);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(overlaps.load(), 0);
}

// Starts a thread that takes `other` and reports when it got it.
class Contender {
 public:
  explicit Contender(SessionLock& other)
      : m_Thread([this, &other] {
          SessionLock::Guard guard = other.Acquire();
          m_Acquired = guard.IsHeld();
        }) {}
  ~Contender() { m_Thread.join(); }
  [[nodiscard]] bool Acquired() const { return m_Acquired.load(); }

 private:
  std::atomic<bool> m_Acquired{false};
  std::thread m_Thread;
};

TEST(SessionLock, NestedHoldsOnOneHandleReleaseOnlyWithTheOutermost) {
  std::u16string name = UniqueName();
  SessionLock mine;
  SessionLock other;
  ASSERT_TRUE(mine.Open(name.c_str()));
  ASSERT_TRUE(other.Open(name.c_str()));
  SessionLock::Guard outer = mine.Acquire();
  ASSERT_TRUE(outer.IsHeld());
  {
    SessionLock::Guard inner = mine.Acquire();
    EXPECT_TRUE(inner.IsHeld());
  }
  Contender contender(other);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(contender.Acquired()) << "the inner release let the other handle in";
  outer.Release();
  EXPECT_FALSE(outer.IsHeld());
}

TEST(SessionLock, AMovedGuardReleasesOnce) {
  std::u16string name = UniqueName();
  SessionLock lock;
  ASSERT_TRUE(lock.Open(name.c_str()));
  SessionLock::Guard first = lock.Acquire();
  SessionLock::Guard second = std::move(first);
  EXPECT_FALSE(first.IsHeld());
  EXPECT_TRUE(second.IsHeld());
  second.Release();
  second.Release();
  // Released: another handle gets it at once.
  SessionLock other;
  ASSERT_TRUE(other.Open(name.c_str()));
  SessionLock::Guard guard = other.Acquire();
  EXPECT_TRUE(guard.IsHeld());
}

}  // namespace
}  // namespace halvo::os
