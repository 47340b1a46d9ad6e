// The access lists the section and its session lock are created with: protected, one allow entry
// each for the creating user, SYSTEM and LOCAL SERVICE with the rights a sharer needs, nothing
// else (never a null list).
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "os/session_lock.h"
#include "os/shared_memory.h"

namespace halvo::os {
namespace {

// The process id keeps concurrent runs apart and the counter keeps names within a run apart, so a
// test does not meet another's objects.
std::wstring UniqueName() {
  static int counter = 0;
  return L"Local\\HalvoWin32Test." + std::to_wstring(::GetCurrentProcessId()) + L"." +
         std::to_wstring(++counter);
}

// Returns an empty string on failure, which matches no real account in the comparison of access
// lists.
std::wstring SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) {
    return L"";
  }
  std::wstring result(text);
  ::LocalFree(text);
  return result;
}

// Asks the process token directly instead of using the library's helper, so the expected account
// does not come from the code under test.
std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return L"";
  }
  alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  std::wstring result;
  if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length)) {
    // The SID lies inside the local buffer, so it has to be turned into text before the function
    // returns.
    result = SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
  }
  ::CloseHandle(token);
  return result;
}

// Checks the access list of `object` against the three accounts and `rights`.
void ExpectSessionAccessList(HANDLE object, DWORD rights) {
  // Points into the descriptor's memory, so it is valid only until the descriptor is freed and is
  // not freed itself.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr) << "a null access list grants everyone everything";
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);

  std::set<std::wstring> accounts;
  // Together with the set comparison below, the count proves that each account has exactly one
  // entry: a repeated account would leave only two names in the set.
  ASSERT_EQ(dacl->AceCount, 3);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    // Compared for equality, so an extra right fails the test just as a missing one does.
    EXPECT_EQ(allowed->Mask, rights);
    // The SID is stored inline in the entry, beginning at SidStart, so the address of that field
    // is the SID's address.
    accounts.insert(SidText(&allowed->SidStart));
  }
  // S-1-5-18 is SYSTEM and S-1-5-19 is LOCAL SERVICE.
  EXPECT_EQ(accounts, (std::set<std::wstring>{CurrentUserSid(), L"S-1-5-18", L"S-1-5-19"}));
  ::LocalFree(descriptor);
}

TEST(Win32SharedMemory, TheSectionGrantsTheUserSystemAndLocalServiceReadWriteMapping) {
  const std::wstring name = UniqueName();
  SharedMemory memory;
  ASSERT_TRUE(memory.Open(reinterpret_cast<const char16_t*>(name.c_str()), 11272, nullptr));
  // READ_CONTROL is the right needed to read an object's access list; no mapping right is asked
  // for.
  HANDLE section = ::OpenFileMappingW(READ_CONTROL, FALSE, name.c_str());
  ASSERT_NE(section, nullptr) << ::GetLastError();
  ExpectSessionAccessList(
      section, STANDARD_RIGHTS_REQUIRED | SECTION_QUERY | SECTION_MAP_READ | SECTION_MAP_WRITE);
  ::CloseHandle(section);
}

TEST(Win32SharedMemory, TheSessionLockIsAMutexWithTheSameAccounts) {
  const std::wstring name = UniqueName();
  SessionLock lock;
  ASSERT_TRUE(lock.Open(reinterpret_cast<const char16_t*>(name.c_str())));
  // The mutex's entries do not include READ_CONTROL; Windows grants it implicitly to the object's
  // owner, which is how this open succeeds.
  HANDLE mutex = ::OpenMutexW(READ_CONTROL, FALSE, (name + L".session").c_str());
  ASSERT_NE(mutex, nullptr) << ::GetLastError();
  ExpectSessionAccessList(mutex, SYNCHRONIZE | MUTEX_MODIFY_STATE);
  ::CloseHandle(mutex);
}

TEST(Win32SharedMemory, AnAbandonedSessionLockCountsAsAcquired) {
  const std::wstring name = UniqueName();
  SessionLock dying;
  SessionLock next;
  ASSERT_TRUE(dying.Open(reinterpret_cast<const char16_t*>(name.c_str())));
  ASSERT_TRUE(next.Open(reinterpret_cast<const char16_t*>(name.c_str())));
  // A thread that ends while it holds the mutex abandons it, as a killed process does.
  HANDLE thread = ::CreateThread(
      nullptr, 0,
      [](void* lock) -> DWORD {
        // The lock must be acquired on this thread, since a mutex belongs to the thread that
        // waited for it.
        SessionLock::Guard guard = static_cast<SessionLock*>(lock)->Acquire();
        ::ExitThread(guard.IsHeld() ? 0 : 1);  // the guard's release never runs
      },
      &dying, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // The mutex counts as abandoned only once its thread has ended, so the wait comes before the
  // second handle's attempt.
  ASSERT_EQ(::WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  ASSERT_TRUE(::GetExitCodeThread(thread, &exitCode));
  ::CloseHandle(thread);
  // Zero proves the thread held the lock; otherwise the next step would merely take a free mutex.
  ASSERT_EQ(exitCode, 0u);

  SessionLock::Guard guard = next.Acquire();
  EXPECT_TRUE(guard.IsHeld());
}

TEST(Win32SharedMemory, TheLongestNameTakesASectionAndASessionLock) {
  // "Local\" and 253 units fill the 260-unit name with its terminator; the lock adds its suffix.
  const std::wstring name = L"Local\\" + std::wstring(253, L'n');
  SharedMemory memory;
  // Starts true so that the false expected below must have been written by Open.
  bool existed = true;
  ASSERT_TRUE(memory.Open(reinterpret_cast<const char16_t*>(name.c_str()), 11272, &existed));
  EXPECT_FALSE(existed);
  SessionLock lock;
  // The lock's name is 259 + 8 = 267 units before its terminator, so its buffer must be larger
  // than the section's.
  ASSERT_TRUE(lock.Open(reinterpret_cast<const char16_t*>(name.c_str())));
  EXPECT_TRUE(lock.Acquire().IsHeld());
}

}  // namespace
}  // namespace halvo::os
