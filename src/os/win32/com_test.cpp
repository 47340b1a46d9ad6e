#include "os/com.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <thread>

namespace halvo::os {
namespace {

// Each case runs on a thread of its own, so that COM starts uninitialised.
template <typename Body>
void OnFreshThread(Body body) {
  std::thread(body).join();
}

TEST(Win32Com, NestedScopesBalanceTheThreadsCount) {
  OnFreshThread([] {
    {
      const ComScope outer;
      EXPECT_TRUE(outer.Initialized());
      const ComScope inner;  // S_FALSE: already initialised, still counted
      EXPECT_TRUE(inner.Initialized());
    }
    // Fully uninitialised again: the thread may now choose the multithreaded apartment.
    const HRESULT multithreaded = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(multithreaded, S_OK);
    if (SUCCEEDED(multithreaded)) {
      CoUninitialize();
    }
  });
}

TEST(Win32Com, ScopeOnAThreadOfAnotherApartmentLeavesItAlone) {
  OnFreshThread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      const ComScope scope;  // RPC_E_CHANGED_MODE
      EXPECT_FALSE(scope.Initialized());
    }
    // The thread's own initialisation is still in place: a further one is only counted.
    const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(again, S_FALSE);
    CoUninitialize();
    CoUninitialize();
  });
}

}  // namespace
}  // namespace halvo::os
