#include "os/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace halvo::os {
namespace {

// A registry of one key holding one REG_DWORD value "Debug" = 7, to watch what RegistryKey does
// with the calls beneath it.
struct FakeRegistry {
  // The state is static because the calls are plain functions with no context argument. The
  // fixture resets the counters and the query status before each test.
  static inline int opens = 0;
  static inline int closes = 0;
  static inline bool lastNotify = false;
  static inline RegStatus queryStatus = RegStatus::Ok;
  // Only its address matters: it serves as the key handle, and Query and Close check that they get
  // the same one back.
  static inline int keyObject = 0;

  static RegStatus Open(const char16_t* subKey, bool notify, void** key) {
    // Recorded before the path is checked, so a failed open also updates it.
    lastNotify = notify;
    if (std::u16string_view(subKey) != kGeneralKey) {
      return RegStatus::NotFound;
    }
    ++opens;
    *key = &keyObject;
    return RegStatus::Ok;
  }

  static RegStatus Query(void* key, const char16_t* name, void* buffer, uint32_t* size,
                         RegType* type) {
    EXPECT_EQ(key, &keyObject);
    // RegistryKey must pass real pointers here even when its own caller gave null for the size or
    // the type.
    EXPECT_NE(size, nullptr);
    EXPECT_NE(type, nullptr);
    if (queryStatus != RegStatus::Ok) {
      *size = 12345;  // what a failing system might leave behind
      *type = RegType::MultiString;
      return queryStatus;
    }
    if (std::u16string_view(name) != u"Debug") {
      return RegStatus::NotFound;
    }
    const uint32_t value = 7;
    // Has to be saved first, as the next line overwrites the caller's capacity with the length of
    // the value.
    const uint32_t capacity = *size;
    *size = sizeof value;
    *type = RegType::Dword;
    if (buffer == nullptr) {
      return RegStatus::Ok;
    }
    // Size and type are already set by now, so a buffer that is too short still learns that 4
    // bytes are needed.
    if (capacity < sizeof value) {
      return RegStatus::MoreData;
    }
    std::memcpy(buffer, &value, sizeof value);
    return RegStatus::Ok;
  }

  static void Close(void* key) {
    EXPECT_EQ(key, &keyObject);
    ++closes;
  }

  static constexpr RegistryCalls kCalls = {Open, Query, Close};
};

class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeRegistry::opens = 0;
    FakeRegistry::closes = 0;
    FakeRegistry::queryStatus = RegStatus::Ok;
  }
  // Constructed before SetUp runs and destroyed with the fixture, so the fake calls are in place
  // for the whole test body and gone after it.
  ScopedCalls<RegistryCalls> fake_{RegistryCallTable(), FakeRegistry::kCalls};
};

// The inner block ends the key's life before the counters are read; the close happens in its
// destructor.
TEST_F(RegistryKeyTest, OpensReadsAndClosesOnce) {
  {
    const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey, true);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_TRUE(FakeRegistry::lastNotify);
    uint32_t value = 0;
    uint32_t size = sizeof value;
    RegType type = RegType::None;
    ASSERT_TRUE(key.QueryValue(u"Debug", &value, &size, &type));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, RegType::Dword);
  }
  EXPECT_EQ(FakeRegistry::opens, 1);
  EXPECT_EQ(FakeRegistry::closes, 1);
}

TEST_F(RegistryKeyTest, MissingKeyIsNotOpenAndReadsNothing) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(u"SOFTWARE\\Elsewhere");
  EXPECT_FALSE(key.IsOpen());
  uint32_t size = 4;
  uint32_t value = 0;
  // A key that did not open has no handle, so there is nothing to query and, at the end, nothing
  // to close.
  EXPECT_FALSE(key.QueryValue(u"Debug", &value, &size, nullptr));
  EXPECT_EQ(FakeRegistry::closes, 0);
}

TEST_F(RegistryKeyTest, ShortBufferFailsButReportsLengthAndType) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey);
  uint8_t small[2] = {};
  uint32_t size = sizeof small;
  RegType type = RegType::None;
  EXPECT_FALSE(key.QueryValue(u"Debug", small, &size, &type));
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, RegType::Dword);
}

TEST_F(RegistryKeyTest, FailedReadLeavesSizeAndTypeAlone) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey);
  for (const RegStatus failure : {RegStatus::Failed, RegStatus::NotFound}) {
    // The fake now leaves 12345 and MultiString behind with its failure. The caller must see
    // neither, so the size stays 4 and the type Binary.
    FakeRegistry::queryStatus = failure;
    uint32_t value = 0;
    uint32_t size = sizeof value;
    RegType type = RegType::Binary;
    EXPECT_FALSE(key.QueryValue(u"Debug", &value, &size, &type));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, RegType::Binary);
  }
}

TEST_F(RegistryKeyTest, NullBufferAsksForLengthAndType) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey);
  uint32_t size = 0;
  RegType type = RegType::None;
  EXPECT_TRUE(key.QueryValue(u"Debug", nullptr, &size, &type));
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, RegType::Dword);
  // With no outputs at all the query is a plain test for existence.
  EXPECT_TRUE(key.QueryValue(u"Debug", nullptr, nullptr, nullptr)) << "the value exists";
  EXPECT_FALSE(key.QueryValue(u"Missing", nullptr, nullptr, nullptr));
}

TEST_F(RegistryKeyTest, BufferWithoutSizeIsRefused) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey);
  uint32_t value = 0;
  // Without a size the capacity of the buffer is unknown, so the read is refused and the buffer
  // stays untouched.
  EXPECT_FALSE(key.QueryValue(u"Debug", &value, nullptr, nullptr));
  EXPECT_EQ(value, 0u);
}

TEST_F(RegistryKeyTest, MovesCarryTheKeyAndCloseItOnce) {
  RegistryKey first = RegistryKey::OpenLocalMachine(kGeneralKey);
  RegistryKey second = std::move(first);
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from is closed
  EXPECT_TRUE(second.IsOpen());
  RegistryKey third = RegistryKey::OpenLocalMachine(kGeneralKey);
  // Two keys are open here. Assigning over third closes the one it held, making one close, and the
  // key opened first moves in; assigning an empty key then closes that one, making two closes for
  // two opens.
  third = std::move(second);  // closes the key third held
  EXPECT_EQ(FakeRegistry::closes, 1);
  third = RegistryKey();
  EXPECT_EQ(FakeRegistry::closes, 2);
  EXPECT_EQ(FakeRegistry::opens, 2);
}

// Fault injection as other modules' tests use it: the system's calls with one of them failing.
TEST(RegistrySeam, OneFailingCallOverTheSystemCalls) {
  // A copy, so the other calls remain the system's and its own table is not changed.
  RegistryCalls failing = SystemRegistryCalls();
  failing.openLocalMachine = [](const char16_t*, bool, void**) { return RegStatus::Failed; };
  {
    ScopedCalls scope(RegistryCallTable(), failing);
    EXPECT_FALSE(RegistryKey::OpenLocalMachine(u"").IsOpen());
  }
  // Compares addresses: the current table must be the system's own again, not just one with equal
  // entries.
  EXPECT_EQ(&RegistryCallTable().Current(), &SystemRegistryCalls());
}

}  // namespace
}  // namespace halvo::os
