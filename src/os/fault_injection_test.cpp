/*
 * Checks the counting, disarming and naming of injected faults, then one real platform function
 * that honours them. The fault state is shared by the whole process, so each test arms through a
 * ScopedFault that clears it on leaving.
 */
#include "os/fault_injection.h"

#include <gtest/gtest.h>

#include <string>

#include "os/text.h"

namespace halvo::os {
namespace {

TEST(FaultInjection, FailsExactlyTheArmedCallOfTheArmedConcern) {
  ScopedFault fault(OsConcern::kText, 3);
  // A braced list is evaluated from left to right, so the text calls are numbered 1 to 4 at
  // indexes 0, 2, 3 and 4, and index 3 holds the failing call 3.
  const bool calls[] = {FaultInjected(OsConcern::kText), FaultInjected(OsConcern::kRegistry),
                        FaultInjected(OsConcern::kText), FaultInjected(OsConcern::kText),
                        FaultInjected(OsConcern::kText)};
  EXPECT_FALSE(calls[0]);
  EXPECT_FALSE(calls[1]) << "another concern neither fails nor counts";
  EXPECT_FALSE(calls[2]);
  EXPECT_TRUE(calls[3]);
  EXPECT_FALSE(calls[4]) << "only call N fails";
  EXPECT_EQ(CountedCalls(), 4u);
  EXPECT_TRUE(FaultFired());
}

TEST(FaultInjection, NothingFailsOnceDisarmed) {
  { ScopedFault fault(OsConcern::kCom, 1); }
  EXPECT_FALSE(FaultInjected(OsConcern::kCom));
  EXPECT_FALSE(FaultFired());
}

TEST(FaultInjection, NamesRoundTripAndUnknownNamesAreRefused) {
  for (int i = 0; i < kOsConcernCount; ++i) {
    const auto concern = static_cast<OsConcern>(i);
    EXPECT_EQ(OsConcernFromName(OsConcernName(concern)), concern) << OsConcernName(concern);
  }
  // Names are compared exactly, so a capital letter is enough to be refused.
  EXPECT_FALSE(OsConcernFromName("Registry").has_value());
  EXPECT_FALSE(OsConcernFromName("").has_value());
}

// A platform function armed to fail answers as the system does when it fails.
TEST(FaultInjection, AFailedTextConversionLeavesAnEmptyOutput) {
  // Filled beforehand, so that an empty result proves the failing call wrote the terminator.
  char16_t out[8] = u"unset";
  ScopedFault fault(OsConcern::kText, 1);
  EXPECT_FALSE(AnsiToUtf16("abc", out, 8).ok);
  EXPECT_EQ(out[0], u'\0');
  EXPECT_TRUE(AnsiToUtf16("abc", out, 8).ok);
  EXPECT_EQ(std::u16string(out), u"abc");
}

}  // namespace
}  // namespace halvo::os
