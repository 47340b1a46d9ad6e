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

// A thread whose locale has another code page converts with that page, not the process's.
TEST(Win32AnsiText, FollowsTheCallingThreadsLocaleNotTheProcesss) {
  const LCID previous = GetThreadLocale();
  const LCID cyrillic = MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), SORT_DEFAULT);
  ASSERT_TRUE(SetThreadLocale(cyrillic));
  char16_t wide[8];
  const TextConversion toWide = AnsiToUtf16("\xE9", wide, std::size(wide));
  char narrow[8];
  const TextConversion toNarrow = Utf16ToAnsi(u"\u0439", narrow, sizeof narrow);
  SetThreadLocale(previous);
  ASSERT_TRUE(toWide.ok);
  EXPECT_EQ(wide[0], u'\u0439') << "code page 1251: 0xE9 is the short i";
  ASSERT_TRUE(toNarrow.ok);
  EXPECT_EQ(narrow[0], '\xE9');
  if (GetACP() == 1252) {
    ASSERT_TRUE(AnsiToUtf16("\xE9", wide, std::size(wide)).ok);
    EXPECT_EQ(wide[0], u'\u00E9') << "the thread's own locale again";
  }
}

}  // namespace
}  // namespace halvo::os
