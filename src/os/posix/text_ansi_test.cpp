#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "os/text.h"

namespace halvo::os {
namespace {

// The narrow encoding on POSIX is UTF-8 whatever the locale, so a host left in the "C" locale
// still gets its non-ASCII texts through.
TEST(PosixAnsiText, IsUtf8InTheCLocale) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  char16_t wide[8];
  ASSERT_TRUE(AnsiToUtf16("\xC3\xA9\xE2\x82\xAC", wide, std::size(wide)).ok);
  EXPECT_EQ(std::u16string(wide), u"\u00E9\u20AC");

  char narrow[8];
  ASSERT_TRUE(Utf16ToAnsi(u"\U0001F3B5", narrow, sizeof narrow).ok);
  EXPECT_EQ(std::string(narrow), "\xF0\x9F\x8E\xB5");
}

TEST(PosixAnsiText, IllFormedNarrowTextIsReplacedNotRefused) {
  char16_t wide[8];
  const TextConversion result = AnsiToUtf16("a\xE9z", wide, std::size(wide));
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(std::u16string(wide), u"a\uFFFDz");
}

}  // namespace
}  // namespace halvo::os
