/*
 * Checks RegistryKey against the live registry, using a key and a string value that are present on
 * any installation. The tests only read, so they need no special rights and leave nothing to clean
 * up.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "os/registry.h"

namespace halvo::os {
namespace {

// Keys and values every Windows installation (and every Wine prefix) has.
constexpr char16_t kCurrentVersionKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char16_t kStringValue[] = u"CurrentVersion";

TEST(Win32Registry, ReadsAStringValueWithItsTerminator) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kCurrentVersionKey);
  ASSERT_TRUE(key.IsOpen());
  char16_t text[64] = {};
  uint32_t size = sizeof text;
  RegType type = RegType::None;
  ASSERT_TRUE(key.QueryValue(kStringValue, text, &size, &type));
  EXPECT_EQ(type, RegType::String);
  // The size is in bytes and counts the terminator: a text of three units gives (3 + 1) * 2 = 8.
  EXPECT_EQ(size, (std::u16string(text).size() + 1) * sizeof(char16_t));
}

TEST(Win32Registry, ShortBufferFailsAndReportsTheLength) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kCurrentVersionKey);
  ASSERT_TRUE(key.IsOpen());
  uint32_t needed = 0;
  // A null buffer with size 0 is a length query, which succeeds instead of reporting a short
  // buffer.
  ASSERT_TRUE(key.QueryValue(kStringValue, nullptr, &needed, nullptr));
  ASSERT_GT(needed, 2u);

  char16_t text[64] = {};
  // One byte short is the tightest failing case: if 8 bytes are needed, 7 are offered and 8 must
  // be reported back.
  uint32_t size = needed - 1;
  RegType type = RegType::None;
  EXPECT_FALSE(key.QueryValue(kStringValue, text, &size, &type));
  EXPECT_EQ(size, needed);
  EXPECT_EQ(type, RegType::String);
}

TEST(Win32Registry, NamesAreCaseInsensitive) {
  const RegistryKey key =
      RegistryKey::OpenLocalMachine(u"software\\MICROSOFT\\windows nt\\currentversion", true);
  ASSERT_TRUE(key.IsOpen());
  EXPECT_TRUE(key.QueryValue(u"currentversion", nullptr, nullptr, nullptr));
}

TEST(Win32Registry, MissingKeyAndValue) {
  EXPECT_FALSE(RegistryKey::OpenLocalMachine(u"SOFTWARE\\Halvo Audio\\No Such Key").IsOpen());
  const RegistryKey key = RegistryKey::OpenLocalMachine(kCurrentVersionKey);
  uint32_t value = 0;
  uint32_t size = sizeof value;
  // Starts as Binary rather than None, so that a type overwritten by the failed query would show.
  RegType type = RegType::Binary;
  EXPECT_FALSE(key.QueryValue(u"No Such Value", &value, &size, &type));
  EXPECT_EQ(size, sizeof value);
  EXPECT_EQ(type, RegType::Binary);
}

}  // namespace
}  // namespace halvo::os
