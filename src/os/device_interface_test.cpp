/*
 * Checks GUID text, handle ownership and the nesting of replaced calls. Handles are closed through
 * a recorder that notes them instead of passing them on, so the tests can use made-up handle
 * numbers.
 */
#include "os/device_interface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvo::os {
namespace {

TEST(FormatGuid, WritesTheRegistryForm) {
  // The numeric fields all differ and data4 contains 0x09, so a swapped field or a lost leading
  // zero would show in the text.
  const Guid guid{0x75A73EF4, 0x699E, 0x4E19, {0xAC, 0xAC, 0x86, 0x31, 0xA3, 0x09, 0x5A, 0xD7}};
  char text[kGuidTextLength + 1];
  FormatGuid(guid, text);
  EXPECT_STREQ(text, "{75A73EF4-699E-4E19-ACAC-8631A3095AD7}");
  FormatGuid(Guid{}, text);
  EXPECT_STREQ(text, "{00000000-0000-0000-0000-000000000000}");
}

// Records the handles closed through it; everything else goes to the system.
struct ClosingRecorder : ForwardingDeviceApi {
  std::vector<NativeHandle> closed;
  void CloseHandle(NativeHandle handle) override { closed.push_back(handle); }
};

TEST(UniqueHandle, ClosesOnceThroughTheApiThatTookIt) {
  ClosingRecorder recorder;
  {
    UniqueHandle first(recorder, 11);
    UniqueHandle moved(std::move(first));
    EXPECT_FALSE(first.IsValid());  // NOLINT(bugprone-use-after-move): the moved-from state
    EXPECT_EQ(moved.Get(), 11u);
    UniqueHandle invalid(recorder, kInvalidHandle);
  }
  // Three owners were destroyed, but the moved-from one and the invalid one must not add an entry.
  EXPECT_THAT(recorder.closed, ::testing::ElementsAre(11u));
}

TEST(UniqueHandle, AssignmentLetsTheOldHandleGoAfterTheNewOneIsInHand) {
  ClosingRecorder recorder;
  UniqueHandle held(recorder, 1);
  // The temporary gives up 2 and the assignment closes 1; the temporary's destructor then has
  // nothing left to close.
  held = UniqueHandle(recorder, 2);
  EXPECT_THAT(recorder.closed, ::testing::ElementsAre(1u));
  EXPECT_EQ(held.Get(), 2u);
  held.Reset();
  held.Reset();
  EXPECT_THAT(recorder.closed, ::testing::ElementsAre(1u, 2u));
}

TEST(ScopedDeviceApi, PutsTheReplacementInForceAndRestoresThePrevious) {
  ClosingRecorder outer;
  ClosingRecorder inner;
  EXPECT_EQ(&CurrentDeviceApi(), &SystemDeviceApi());
  {
    ScopedDeviceApi outerScope(outer);
    {
      ScopedDeviceApi innerScope(inner);
      EXPECT_EQ(&CurrentDeviceApi(), &inner);
    }
    // The inner scope saved the address of outer, so its end brings back outer and not the
    // system's calls.
    EXPECT_EQ(&CurrentDeviceApi(), &outer);
  }
  EXPECT_EQ(&CurrentDeviceApi(), &SystemDeviceApi());
}

}  // namespace
}  // namespace halvo::os
