/*
 * Runs tables of well-formed and ill-formed texts through both UTF conversions, then checks the
 * buffer contract and the ANSI pair. The tables compare text, length and terminator; the buffer
 * tests fill their arrays with 'x' first, so that a write, or its absence, can be seen.
 */
#include "os/text.h"

#include <gtest/gtest.h>

#include <string>

namespace halvo::os {
namespace {

// The field what names the case in a failure message. The texts are strings with a length, so a
// zero unit inside one is kept.
struct Utf8Case {
  const char* what;
  std::string utf8;
  std::u16string utf16;
};

// UTF-8 input and the UTF-16 it must give; ill-formed input follows the "maximal subpart" rule.
const Utf8Case kUtf8Cases[] = {
    {"empty", "", u""},
    {"ASCII", "Debug", u"Debug"},
    {"two-byte", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
    {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
    {"four-byte becomes a pair", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
    {"largest scalar", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"zero inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    {"lone continuation", "a\x80z", u"a\uFFFDz"},
    {"truncated three-byte", "\xE2\x82", u"\uFFFD"},
    {"truncated then ASCII", "\xE2\x82z", u"\uFFFDz"},
    {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"invalid lead", "\xFF\xFE", u"\uFFFD\uFFFD"},
};

TEST(Utf8ToUtf16, ConvertsAndReplacesIllFormedInput) {
  for (const Utf8Case& c : kUtf8Cases) {
    // Sixteen units are more than any expected text and its terminator need, so no case is refused
    // for lack of room.
    char16_t out[16];
    const TextConversion result = Utf8ToUtf16(c.utf8, out, std::size(out));
    EXPECT_TRUE(result.ok) << c.what;
    EXPECT_EQ(result.length, c.utf16.size()) << c.what;
    // Built from the reported length, not up to the first zero, so that what follows a zero inside
    // is compared too.
    EXPECT_EQ(std::u16string(out, result.length), c.utf16) << c.what;
    EXPECT_EQ(out[result.length], u'\0') << c.what;
  }
}

struct Utf16Case {
  const char* what;
  std::u16string utf16;
  std::string utf8;
};

const Utf16Case kUtf16Cases[] = {
    {"empty", u"", ""},
    {"ASCII", u"trace", "trace"},
    {"Latin-1", u"\u00E9", "\xC3\xA9"},
    {"BMP", u"\u20AC", "\xE2\x82\xAC"},
    {"pair", u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
    {"lone high surrogate", u"a\xD800z", "a\xEF\xBF\xBDz"},
    {"lone low surrogate", u"\xDC00", "\xEF\xBF\xBD"},
    {"high surrogate at end", u"\xD83C", "\xEF\xBF\xBD"},
    {"reversed pair", u"\xDFB5\xD83C", "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

TEST(Utf16ToUtf8, ConvertsAndReplacesUnpairedSurrogates) {
  for (const Utf16Case& c : kUtf16Cases) {
    char out[32];
    const TextConversion result = Utf16ToUtf8(c.utf16, out, sizeof out);
    EXPECT_TRUE(result.ok) << c.what;
    EXPECT_EQ(std::string(out, result.length), c.utf8) << c.what;
    EXPECT_EQ(out[result.length], '\0') << c.what;
  }
}

TEST(TextBufferRules, LengthQueryWritesNothing) {
  // One unit each for the accented letter and the t, and two for the surrogate pair.
  EXPECT_EQ(Utf8ToUtf16("\xC3\xA9t\xF0\x9F\x8E\xB5", nullptr, 0).length, 4u);
  EXPECT_TRUE(Utf8ToUtf16("abc", nullptr, 0).ok);
  // Two bytes for the accented letter and four for the character outside the BMP.
  EXPECT_EQ(Utf16ToUtf8(u"\u00E9\U0001F3B5", nullptr, 0).length, 6u);
  EXPECT_EQ(AnsiToUtf16("halvo", nullptr, 0).length, 5u);
  EXPECT_EQ(Utf16ToAnsi(u"halvo", nullptr, 0).length, 5u);
}

TEST(TextBufferRules, ExactFitSucceedsAndOneShortFailsWithTheEmptyText) {
  char16_t wide[4] = {u'x', u'x', u'x', u'x'};
  // Three units and the terminator fill the array exactly.
  EXPECT_TRUE(Utf8ToUtf16("abc", wide, 4).ok);
  EXPECT_EQ(std::u16string(wide), u"abc");

  const TextConversion tooLong = Utf8ToUtf16("abcd", wide, 4);
  EXPECT_FALSE(tooLong.ok);
  EXPECT_EQ(tooLong.length, 4u) << "a refused text reports what it needs";
  EXPECT_EQ(wide[0], u'\0');

  char narrow[3] = {'x', 'x', 'x'};
  // The array has three elements but only two are offered, one short of what the text and its
  // terminator take.
  EXPECT_FALSE(Utf16ToUtf8(u"\u00E9", narrow, 2).ok) << "two bytes and the terminator";
  EXPECT_EQ(narrow[0], '\0');
  EXPECT_TRUE(Utf16ToUtf8(u"\u00E9", narrow, 3).ok);
}

TEST(TextBufferRules, ZeroCapacityAndMissingBufferFailWithoutWriting) {
  char16_t wide[1] = {u'x'};
  // A buffer with capacity 0 is not a length query: the call fails, and there is no unit in which
  // to put the empty text.
  EXPECT_FALSE(Utf8ToUtf16("a", wide, 0).ok);
  EXPECT_EQ(wide[0], u'x');
  // A null buffer with a capacity is refused as well; only null together with 0 asks for the
  // length.
  EXPECT_FALSE(Utf8ToUtf16("a", nullptr, 8).ok);
  EXPECT_FALSE(AnsiToUtf16("a", wide, 0).ok);
  EXPECT_EQ(wide[0], u'x');
}

TEST(AnsiText, NullAndEmptyAreTheEmptyText) {
  // Two units filled with 'x' show that a null text still gets its terminator written.
  char16_t wide[2] = {u'x', u'x'};
  const TextConversion fromNull = AnsiToUtf16(nullptr, wide, 2);
  EXPECT_TRUE(fromNull.ok);
  EXPECT_EQ(fromNull.length, 0u);
  EXPECT_EQ(wide[0], u'\0');

  char narrow[2] = {'x', 'x'};
  EXPECT_TRUE(Utf16ToAnsi(u"", narrow, 2).ok);
  EXPECT_EQ(narrow[0], '\0');
  EXPECT_TRUE(Utf16ToAnsi(nullptr, narrow, 2).ok);
}

TEST(AnsiText, AsciiRoundTrips) {
  // Only ASCII is used, since the result for other characters depends on the code page in force.
  const char* const original = "HalvoIntelHaswell 0123 ;=\\\"";
  char16_t wide[64];
  const TextConversion there = AnsiToUtf16(original, wide, std::size(wide));
  ASSERT_TRUE(there.ok);
  EXPECT_EQ(std::u16string(wide), u"HalvoIntelHaswell 0123 ;=\\\"");
  char back[64];
  const TextConversion again = Utf16ToAnsi(wide, back, sizeof back);
  ASSERT_TRUE(again.ok);
  EXPECT_STREQ(back, original);
  // The lengths agree because each ASCII character is one unit in both encodings.
  EXPECT_EQ(again.length, there.length);
}

}  // namespace
}  // namespace halvo::os
