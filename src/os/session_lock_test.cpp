#include "os/session_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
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

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Room for the scheduler in the bounds below: a wait that ends within its limit and this margin
// has ended by its limit, not by chance.
constexpr milliseconds kSchedulingMargin{1500};

// Acquire on a thread of its own (a mutex is reentrant for the thread that holds it), with the
// time it took.
struct TimedAcquire {
  bool held = false;
  Clock::duration took{};
};
TimedAcquire AcquireOnAnotherThread(SessionLock& lock) {
  TimedAcquire result;
  std::thread([&] {
    const Clock::time_point start = Clock::now();
    SessionLock::Guard guard = lock.Acquire();
    result.took = Clock::now() - start;
    result.held = guard.IsHeld();
  }).join();
  return result;
}

TEST(SessionLock, AWaitEndsAtItsLimitAndTheLockServesTheNextClientAfterIt) {
  constexpr milliseconds kLimit{300};
  const std::u16string name = UniqueName();
  SessionLock holder;
  SessionLock waiter;
  SessionLock later;
  ASSERT_TRUE(holder.Open(name.c_str()));
  ASSERT_TRUE(waiter.Open(name.c_str(), kLimit));
  ASSERT_TRUE(later.Open(name.c_str(), kLimit));
  SessionLock::Guard held = holder.Acquire();
  ASSERT_TRUE(held.IsHeld());

  const TimedAcquire refused = AcquireOnAnotherThread(waiter);
  EXPECT_FALSE(refused.held);
  EXPECT_GE(refused.took, kLimit - milliseconds(20));  // clocks round; it waited, though
  EXPECT_LT(refused.took, kLimit + kSchedulingMargin);

  // The waiter that gave up leaves no hole in the queue: the next client gets the lock within
  // its own limit once the holder lets go.
  held.Release();
  const TimedAcquire next = AcquireOnAnotherThread(later);
  EXPECT_TRUE(next.held);
  EXPECT_TRUE(AcquireOnAnotherThread(waiter).held);
}

TEST(SessionLock, AHolderWhoseThreadEndsIsTakenOverWithTheChangeItLeftHalfMade) {
  const std::u16string name = UniqueName();
  SessionLock dying;
  SessionLock next;
  ASSERT_TRUE(dying.Open(name.c_str()));
  ASSERT_TRUE(next.Open(name.c_str(), milliseconds(5000)));
  // A thread that ends holding the lock is what a killed process leaves: the guard's release
  // never runs on it.
  std::optional<SessionLock::Guard> kept;
  std::thread([&] {
    kept.emplace(dying.Acquire());
    dying.RecordChange({92, 1000.0});
  }).join();
  ASSERT_TRUE(kept->IsHeld());

  const TimedAcquire taken = AcquireOnAnotherThread(next);
  EXPECT_TRUE(taken.held);
  {
    SessionLock::Guard guard = next.Acquire();
    ASSERT_TRUE(guard.IsHeld());
    const std::optional<SessionLock::Change> change = next.InterruptedChange();
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->id, 92u);
    EXPECT_EQ(change->value, 1000.0);
    next.ClearChange();
    EXPECT_FALSE(next.InterruptedChange().has_value());
  }
  // The dead hold lets go of nothing that is not its own any more.
  dying.Close();
  kept.reset();
  EXPECT_TRUE(AcquireOnAnotherThread(next).held);
}

TEST(SessionLock, TheChangeRecordBelongsToTheHolderAlone) {
  const std::u16string name = UniqueName();
  SessionLock first;
  SessionLock second;
  ASSERT_TRUE(first.Open(name.c_str()));
  ASSERT_TRUE(second.Open(name.c_str()));
  first.RecordChange({3, 0.5});  // not held: nothing is recorded
  {
    SessionLock::Guard guard = first.Acquire();
    EXPECT_FALSE(first.InterruptedChange().has_value());
    first.RecordChange({14, -6.0});
    EXPECT_TRUE(first.InterruptedChange().has_value());
    first.ClearChange();
  }
  EXPECT_FALSE(second.InterruptedChange().has_value());  // not held: nothing to see
  SessionLock::Guard guard = second.Acquire();
  EXPECT_FALSE(second.InterruptedChange().has_value()) << "a completed change was left recorded";
}

}  // namespace
}  // namespace halvo::os
