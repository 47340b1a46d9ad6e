/*
 * Checks that a snapshot copies a live section's bytes, tells a missing section from a refused
 * request, and does not prolong the section's life.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "os/shared_memory.h"

namespace halvo::os {
namespace {

// A name no other test run uses.
std::u16string UniqueName() {
  std::random_device random;
  const std::string narrow = "Local\\HalvoSnapshotTest" + std::to_string(random());
  return std::u16string(narrow.begin(), narrow.end());
}

TEST(SharedMemorySnapshot, CopiesALiveSectionWithoutKeepingItAlive) {
  const std::u16string name = UniqueName();
  unsigned char copy[64] = {};
  EXPECT_EQ(ReadSharedMemorySnapshot(name.c_str(), copy, sizeof copy), SnapshotResult::kNoSection);
  {
    SharedMemory section;
    ASSERT_TRUE(section.Open(name.c_str(), sizeof copy, nullptr));
    std::memset(section.View(), 0x5A, sizeof copy);
    ASSERT_EQ(ReadSharedMemorySnapshot(name.c_str(), copy, sizeof copy), SnapshotResult::kCopied);
    EXPECT_EQ(copy[0], 0x5A);
    EXPECT_EQ(copy[63], 0x5A);
    // 8192 bytes exceed the 64-byte section even where the system rounds its mapping up to a
    // 4096-byte page, so the request cannot be met from the rounding.
    unsigned char larger[8192];
    EXPECT_EQ(ReadSharedMemorySnapshot(name.c_str(), larger, sizeof larger),
              SnapshotResult::kFailed);
  }
  // The snapshot did not join the section: it went with its last client.
  EXPECT_EQ(ReadSharedMemorySnapshot(name.c_str(), copy, sizeof copy), SnapshotResult::kNoSection);
  SharedMemory again;
  // Starts as true, so the false expected below can only have been written by Open.
  bool existed = true;
  ASSERT_TRUE(again.Open(name.c_str(), sizeof copy, &existed));
  EXPECT_FALSE(existed);
}

TEST(SharedMemorySnapshot, RefusesBadArguments) {
  unsigned char copy[8];
  EXPECT_EQ(ReadSharedMemorySnapshot(nullptr, copy, sizeof copy), SnapshotResult::kFailed);
  EXPECT_EQ(ReadSharedMemorySnapshot(u"", copy, sizeof copy), SnapshotResult::kFailed);
  // The name is well formed here, so the null buffer, and the zero size on the next line, must
  // cause the refusal; kFailed rather than kNoSection is expected although this test opens no such
  // section.
  EXPECT_EQ(ReadSharedMemorySnapshot(u"Local\\X", nullptr, 8), SnapshotResult::kFailed);
  EXPECT_EQ(ReadSharedMemorySnapshot(u"Local\\X", copy, 0), SnapshotResult::kFailed);
}

}  // namespace
}  // namespace halvo::os
