#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "os/text.h"

namespace halvo::os {
namespace {

// The conversions go through the thread's ANSI code page; what a byte above 0x7F means depends on
// that page, so the expected text is made by the system's own converter.
TEST(Win32AnsiText, FollowsTheAnsiCodePage) {
  const char narrow[] = "caf\xE9";
  wchar_t expected[8] = {};
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, narrow, -1, expected, 8), 0);

  char16_t wide[8];
  const TextConversion result = AnsiToUtf16(narrow, wide, std::size(wide));
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(std::u16string(wide), std::u16string(reinterpret_cast<const char16_t*>(expected)));
  EXPECT_EQ(result.length, 4u);
  if (GetACP() == 1252) {
    EXPECT_EQ(wide[3], u'\u00E9');
  }
}

TEST(Win32AnsiText, UnrepresentableCharactersBecomeTheDefaultCharacter) {
  if (GetACP() != 1252) {
    GTEST_SKIP() << "expects the Western European ANSI code page";
  }
  char narrow[8];
  const TextConversion result = Utf16ToAnsi(u"a\u4E2Dz", narrow, sizeof narrow);
  ASSERT_TRUE(result.ok);
  EXPECT_STREQ(narrow, "a?z");
}

}  // namespace
}  // namespace halvo::os
