/*
 * Checks both functions against exact output strings for short, overlong and multi-byte text and
 * for control characters.
 */
#include "messages/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QuotedText, QuotesShortTextAsItIs) {
  EXPECT_EQ(halvo::QuotedText("RNDR_MUTE"), "\"RNDR_MUTE\"");
  EXPECT_EQ(halvo::QuotedText(""), "\"\"");
}

TEST(QuotedText, ALineFeedCannotStartASecondLine) {
  // The line feed, \r, \t and \x7f become one '?' each, so the replacement keeps the length of the
  // text.
  const std::string quoted = halvo::QuotedText("name\nERROR: forged\r\t\x7f");
  EXPECT_EQ(quoted, "\"name?ERROR: forged???\"");
  EXPECT_EQ(quoted.find_first_of("\r\n"), std::string::npos);
}

TEST(QuotedText, LongTextIsCutWithAnEllipsis) {
  const std::string quoted = halvo::QuotedText(std::string(100000, 'x'));
  EXPECT_EQ(quoted, "\"" + std::string(halvo::kMaxQuotedBytes, 'x') + "...\"");
  // Exactly at the limit nothing is cut.
  EXPECT_EQ(halvo::QuotedText(std::string(halvo::kMaxQuotedBytes, 'y')),
            "\"" + std::string(halvo::kMaxQuotedBytes, 'y') + "\"");
}

TEST(QuotedText, NeverCutsInsideAUtf8Sequence) {
  // 79 ASCII bytes, then a two-byte "é" straddling the limit: it goes whole.
  const std::string text = std::string(79, 'a') + "\xC3\xA9" + "tail";
  // Byte 80 is the second half of the sequence, so the cut steps back from 80 to 79, where the
  // lead byte stops it; the 79 letters remain before the dots.
  EXPECT_EQ(halvo::QuotedText(text), "\"" + std::string(79, 'a') + "...\"");
}

TEST(TamedText, SameRuleWithoutQuotes) {
  EXPECT_EQ(halvo::TamedText("a\nb"), "a?b");
  EXPECT_EQ(halvo::TamedText(std::string(200, 'z')),
            std::string(halvo::kMaxQuotedBytes, 'z') + "...");
}

}  // namespace
