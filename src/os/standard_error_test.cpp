/*
 * Redirects the process's standard error around each call and compares the captured bytes with the
 * expected line, from an empty list of parts up to a text too long for one pipe write.
 */
#include "os/standard_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Captured(std::initializer_list<std::string_view> parts) {
  ::testing::internal::CaptureStderr();
  halvo::os::WriteStandardErrorLine(parts);
  return ::testing::internal::GetCapturedStderr();
}

TEST(StandardError, WritesThePartsAndOneLineEnd) {
  EXPECT_EQ(Captured({"ERROR: ", "Failed to find the device"}),
            "ERROR: Failed to find the device\n");
  // The line end is written even without parts.
  EXPECT_EQ(Captured({}), "\n");
  EXPECT_EQ(Captured({"", "a", "", "b"}), "ab\n");
}

TEST(StandardError, WritesALineLongerThanAPipeHoldsWhole) {
  const std::string text(300000, 'x');
  EXPECT_EQ(Captured({"ERROR: ", text}), "ERROR: " + text + "\n");
}

}  // namespace
