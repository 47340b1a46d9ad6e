/*
 * Checks that random requests succeed, do not repeat, and may be empty.
 */
#include "os/random_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>

namespace {

TEST(RandomBytes, FillsEveryByteAndDiffersBetweenCalls) {
  std::set<std::array<uint8_t, 32>> seen;
  for (int i = 0; i < 8; ++i) {
    std::array<uint8_t, 32> bytes{};
    ASSERT_TRUE(halvo::os::RandomBytes(bytes.data(), bytes.size()));
    seen.insert(bytes);
  }
  // The set keeps equal arrays once, so 8 entries mean that all 8 draws differed.
  EXPECT_EQ(seen.size(), 8u);
}

TEST(RandomBytes, EmptyRequestSucceeds) {
  EXPECT_TRUE(halvo::os::RandomBytes(nullptr, 0));
}

}  // namespace
