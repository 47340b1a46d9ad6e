// The POSIX session lock's file: it goes with the last handle, and handles keep excluding each
// other when it was removed and made anew under them.
#include "os/session_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace halvo::os {
namespace {

struct TestName {
  std::u16string objectName;
  std::string lockFile;
};

TestName UniqueName() {
  static std::atomic<int> counter{0};
  const std::string base =
      "Local\\HalvoPosixLockTest." + std::to_string(getpid()) + "." + std::to_string(++counter);
  return {std::u16string(base.begin(), base.end()),
          "/dev/shm/halvo-" + std::to_string(geteuid()) + "/" + base + ".session"};
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

TEST(PosixSessionLock, NoLockFileOutlivesTheLastHandle) {
  const TestName name = UniqueName();
  {
    SessionLock first;
    SessionLock second;
    ASSERT_TRUE(first.Open(name.objectName.c_str()));
    ASSERT_TRUE(second.Open(name.objectName.c_str()));
    EXPECT_TRUE(Exists(name.lockFile));
    const SessionLock::Guard guard = first.Acquire();
    EXPECT_TRUE(guard.IsHeld());
  }
  EXPECT_FALSE(Exists(name.lockFile));
}

TEST(PosixSessionLock, HandlesStillExcludeEachOtherAfterTheFileWasMadeAnew) {
  const TestName name = UniqueName();
  SessionLock leaving;
  SessionLock staying;
  ASSERT_TRUE(leaving.Open(name.objectName.c_str()));
  ASSERT_TRUE(staying.Open(name.objectName.c_str()));
  leaving.Close();  // removes the file that `staying` has open
  EXPECT_FALSE(Exists(name.lockFile));
  SessionLock arriving;
  ASSERT_TRUE(arriving.Open(name.objectName.c_str()));  // makes a new file

  SessionLock::Guard held = staying.Acquire();  // finds its file gone and takes the new one
  ASSERT_TRUE(held.IsHeld());
  std::atomic<bool> acquired{false};
  std::thread contender([&] {
    const SessionLock::Guard guard = arriving.Acquire();
    acquired = guard.IsHeld();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(acquired.load()) << "two handles held the lock at once";
  held.Release();
  contender.join();
  EXPECT_TRUE(acquired.load());
}

}  // namespace
}  // namespace halvo::os
