// The channel over the real system calls with no device present (natively the device root is an
// empty folder; under Wine there is no such driver).
#include <gtest/gtest.h>

#include "device/AdspDevice.h"

namespace {

TEST(AdspDeviceWithoutADevice, OpenGivesTwoAndExactlyOneErrorLine) {
  AdspDevice device;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(device.Open(), kAdspDeviceNotOpened);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: Failed to find the device\n");
  EXPECT_FALSE(device.IsOpen());
  EXPECT_NE(device.EventHandle(), halvo::os::kInvalidHandle);
}

TEST(AdspDeviceWithoutADevice, RequestsFailWithoutAnErrorLine) {
  AdspDevice device;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(device.Open(), kAdspDeviceNotOpened);
  (void)::testing::internal::GetCapturedStderr();
  AdspRequestHeader header{5, 1, 0, 0};
  AdspModuleStatus status{};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(device.GetStatus(header, status), kAdspRequestFailed);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(device.LastError(), 0u);
  device.Close();
  device.Close();
}

}  // namespace
