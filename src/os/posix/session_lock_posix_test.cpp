// The POSIX session lock's object: it goes with the last handle, a client killed holding it or
// waiting for it holds up nobody, and waiting clients are served in turn.
#include "os/session_lock.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "os/posix/held_turn.h"
#include "os/posix/lock_folder.h"

namespace halvo::os {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct TestName {
  std::u16string objectName;
  std::string lockFile;
};

std::string SessionFolder() {
  std::string base;
  std::string name;
  std::string problem;
  EXPECT_TRUE(posix::SessionFolderPlace(&base, &name, &problem)) << problem;
  return base + "/" + name;
}

TestName UniqueName() {
  static std::atomic<int> counter{0};
  const std::string base =
      "Local\\HalvoPosixLockTest." + std::to_string(getpid()) + "." + std::to_string(++counter);
  return {std::u16string(base.begin(), base.end()), SessionFolder() + "/" + base + ".session"};
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Memory that forked children share with the test, for their reports.
template <typename T>
class SharedValue {
 public:
  SharedValue()
      : m_Value(static_cast<T*>(::mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE,
                                       MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    new (m_Value) T();
  }
  ~SharedValue() { ::munmap(m_Value, sizeof(T)); }
  SharedValue(const SharedValue&) = delete;
  SharedValue& operator=(const SharedValue&) = delete;
  T* operator->() const { return m_Value; }
  T& operator*() const { return *m_Value; }

 private:
  T* m_Value;
};

// A forked child running `body`; killed (-9) and reaped at the latest when the value goes.
class Child {
 public:
  template <typename Body>
  explicit Child(Body body) : m_Pid(::fork()) {
    if (m_Pid == 0) {
      ::_exit(body());
    }
  }
  ~Child() { Kill(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&& other) noexcept : m_Pid(other.m_Pid) { other.m_Pid = -1; }

  [[nodiscard]] bool Started() const { return m_Pid > 0; }
  void Kill() {
    if (m_Pid > 0) {
      ::kill(m_Pid, SIGKILL);
      static_cast<void>(Wait());
    }
  }
  // The exit code, or -1 when a signal ended it.
  [[nodiscard]] int Wait() {
    int status = 0;
    const pid_t pid = m_Pid;
    m_Pid = -1;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) {
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_Pid;
};

// Waits (bounded) until `flag` is set by a child.
bool AwaitFlag(const std::atomic<int>& flag, int value = 1) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (flag.load() < value) {
    if (Clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

TEST(PosixSessionLock, NoLockObjectOutlivesTheLastHandle) {
  const TestName name = UniqueName();
  {
    SessionLock first;
    SessionLock second;
    ASSERT_TRUE(first.Open(name.objectName.c_str()));
    ASSERT_TRUE(second.Open(name.objectName.c_str()));
    struct stat info {};
    ASSERT_EQ(::lstat(name.lockFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const SessionLock::Guard guard = first.Acquire();
    EXPECT_TRUE(guard.IsHeld());
  }
  EXPECT_FALSE(Exists(name.lockFile));
}

TEST(PosixSessionLock, ClientsKilledHoldingTheLockOrWaitingForItHoldUpNobody) {
  const TestName name = UniqueName();
  SessionLock next;  // keeps the lock object, so the killed clients' traces stay in it
  ASSERT_TRUE(next.Open(name.objectName.c_str(), milliseconds(5000)));
  struct Flags {
    std::atomic<int> holding{0};
    std::atomic<int> waiting{0};
  };
  SharedValue<Flags> flags;
  Child holder([&] {
    SessionLock lock;
    if (!lock.Open(name.objectName.c_str())) {
      return 2;
    }
    const SessionLock::Guard guard = lock.Acquire();
    lock.RecordChange({92, 18.0});
    flags->holding = 1;
    ::pause();
    return 0;
  });
  ASSERT_TRUE(holder.Started());
  ASSERT_TRUE(AwaitFlag(flags->holding));
  Child waiter([&] {
    SessionLock lock;
    if (!lock.Open(name.objectName.c_str(), milliseconds(60000))) {
      return 2;
    }
    flags->waiting = 1;
    const SessionLock::Guard guard = lock.Acquire();  // killed in here
    return 0;
  });
  ASSERT_TRUE(waiter.Started());
  ASSERT_TRUE(AwaitFlag(flags->waiting));
  std::this_thread::sleep_for(milliseconds(50));  // let it take its ticket and sleep
  waiter.Kill();
  holder.Kill();

  const Clock::time_point start = Clock::now();
  const SessionLock::Guard guard = next.Acquire();
  ASSERT_TRUE(guard.IsHeld());
  EXPECT_LT(Clock::now() - start, milliseconds(2000)) << "the dead clients held up the queue";
  const std::optional<SessionLock::Change> change = next.InterruptedChange();
  ASSERT_TRUE(change.has_value()) << "the killed holder's change was lost";
  EXPECT_EQ(change->id, 92u);
  EXPECT_EQ(change->value, 18.0);
}

// Eight processes take the lock again and again until they have made a fixed number of changes
// together: served in turn, each gets its share (a count, not a time), and the counts, kept
// without atomics under the lock, add up exactly.
TEST(PosixSessionLock, EightClientsAreServedInTurn) {
  constexpr int kClients = 8;
  constexpr int kChanges = kClients * 500;
  const TestName name = UniqueName();
  struct Tally {
    std::atomic<int> ready{0};
    int total = 0;  // guarded by the session lock
    int counts[kClients] = {};
  };
  SharedValue<Tally> tally;
  std::vector<Child> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      SessionLock lock;
      if (!lock.Open(name.objectName.c_str(), milliseconds(30000))) {
        return 2;
      }
      ++tally->ready;
      if (!AwaitFlag(tally->ready, kClients)) {
        return 3;
      }
      for (;;) {
        const SessionLock::Guard guard = lock.Acquire();
        if (!guard.IsHeld()) {
          return 4;
        }
        if (tally->total >= kChanges) {
          return 0;
        }
        ++tally->counts[i];
        ++tally->total;
        // A change's delivery: the holder sleeps, as it does waiting for the device.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
    ASSERT_TRUE(clients.back().Started());
  }
  for (Child& client : clients) {
    EXPECT_EQ(client.Wait(), 0);
  }
  int sum = 0;
  for (int i = 0; i < kClients; ++i) {
    sum += tally->counts[i];
    EXPECT_GE(tally->counts[i], 0.8 * kChanges / kClients) << "client " << i;
  }
  EXPECT_EQ(sum, kChanges);
}

// A stopped process (SIGSTOP) holds up the others for the limit at most, whether it stopped
// holding the session lock or the session folder's guard that opens and closes take.
TEST(PosixSessionLock, AStoppedProcessHoldsUpTheOthersForTheLimitAtMost) {
  constexpr milliseconds kMargin{1500};  // for the scheduler
  const TestName name = UniqueName();
  SessionLock waiter;
  ASSERT_TRUE(waiter.Open(name.objectName.c_str(), milliseconds(300)));
  SharedValue<std::atomic<int>> holding;
  Child holder([&] {
    SessionLock lock;
    if (!lock.Open(name.objectName.c_str())) {
      return 2;
    }
    const SessionLock::Guard guard = lock.Acquire();
    *holding = 1;
    ::raise(SIGSTOP);
    return 0;
  });
  ASSERT_TRUE(holder.Started());
  ASSERT_TRUE(AwaitFlag(*holding));
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(waiter.Acquire().IsHeld());
  EXPECT_LT(Clock::now() - start, milliseconds(300) + kMargin);

  SharedValue<std::atomic<int>> guarding;
  Child guard([&] {
    const int fd = ::open((SessionFolder() + "/sections.guard").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
      return 2;
    }
    *guarding = 1;
    ::raise(SIGSTOP);
    return 0;
  });
  ASSERT_TRUE(guard.Started());
  ASSERT_TRUE(AwaitFlag(*guarding));
  start = Clock::now();
  SessionLock late;
  EXPECT_FALSE(late.Open(name.objectName.c_str()));
  waiter.Close();
  EXPECT_LT(Clock::now() - start, kDefaultClientTimeout + kMargin);
}

// The next in line waits on the processor for a short while only: behind a turn far longer than
// that it sleeps until the turn ends, and still gets the lock then.
TEST(PosixSessionLock, AWaiterBehindALongTurnSleeps) {
  constexpr milliseconds kTurn{400};
  constexpr milliseconds kMostProcessorTime{100};  // a waiter that spun would use about kTurn
  const TestName name = UniqueName();
  SessionLock holder;
  ASSERT_TRUE(holder.Open(name.objectName.c_str()));
  SessionLock::Guard turn = holder.Acquire();
  ASSERT_TRUE(turn.IsHeld());
  SharedValue<std::atomic<int>> waiting;
  SharedValue<std::atomic<long>> processorMs;
  Child waiter([&] {
    SessionLock lock;
    if (!lock.Open(name.objectName.c_str())) {
      return 2;
    }
    *waiting = 1;
    if (!lock.Acquire().IsHeld()) {
      return 3;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    *processorMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    return 0;
  });
  ASSERT_TRUE(waiter.Started());
  ASSERT_TRUE(AwaitFlag(*waiting));
  std::this_thread::sleep_for(kTurn);
  turn.Release();
  EXPECT_EQ(waiter.Wait(), 0);
  EXPECT_LT(processorMs->load(), kMostProcessorTime.count());
}

// The holder learns whether another client has taken a ticket behind it (the device channel then
// waits for its answer awake); no other thread counts as a holder.
TEST(PosixSessionLock, TheHolderKnowsWhetherOthersWaitForItsTurn) {
  const TestName name = UniqueName();
  SessionLock holder;
  ASSERT_TRUE(holder.Open(name.objectName.c_str()));
  EXPECT_FALSE(posix::OthersWaitForHeldTurn()) << "nothing held";
  SessionLock::Guard turn = holder.Acquire();
  ASSERT_TRUE(turn.IsHeld());
  EXPECT_FALSE(posix::OthersWaitForHeldTurn()) << "held, nobody waiting";

  std::atomic<int> waiterSaw{-1};   // what the waiter's thread is told before it holds
  std::atomic<int> waiterHeld{-1};  // ... and once it holds, alone
  std::thread waiter([&] {
    SessionLock lock;
    if (!lock.Open(name.objectName.c_str())) return;
    waiterSaw = posix::OthersWaitForHeldTurn() ? 1 : 0;
    const SessionLock::Guard own = lock.Acquire();
    waiterHeld = own.IsHeld() && !posix::OthersWaitForHeldTurn() ? 1 : 0;
  });
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
  while (!posix::OthersWaitForHeldTurn() && Clock::now() < limit) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_TRUE(posix::OthersWaitForHeldTurn()) << "a client waits";
  turn.Release();
  EXPECT_FALSE(posix::OthersWaitForHeldTurn()) << "let go";
  waiter.join();
  EXPECT_EQ(waiterSaw.load(), 0);
  EXPECT_EQ(waiterHeld.load(), 1);
}

// Taking and letting go of a free lock, with the change record written and cleared as every
// change does, makes no system call: a child that may make none but its final exit (any other
// kills it) does it a thousand times.
TEST(PosixSessionLock, TakingAndLettingGoOfAFreeLockMakesNoSystemCall) {
#if defined(__x86_64__)
  const TestName name = UniqueName();
  SessionLock lock;
  ASSERT_TRUE(lock.Open(name.objectName.c_str()));
  const pid_t pid = ::fork();
  if (pid == 0) {
    sock_filter only_exit[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof only_exit / sizeof only_exit[0]),
                       only_exit};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) {
      ::_exit(2);
    }
    int held = 0;
    for (int change = 0; change < 1000; ++change) {
      const SessionLock::Guard guard = lock.Acquire();
      held += guard.IsHeld() ? 1 : 0;
      lock.RecordChange({14, -3.0});
      lock.ClearChange();
    }
    ::syscall(SYS_exit_group, held == 1000 ? 0 : 3);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(WIFSIGNALED(status)) << "a system call was made (signal " << WTERMSIG(status) << ")";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
#else
  GTEST_SKIP() << "the system call filter of this test is written for x86-64";
#endif
}

}  // namespace
}  // namespace halvo::os
