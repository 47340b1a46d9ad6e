/*
 * Tests both parsers with arguments they must accept and arguments they must refuse. A refusal is
 * an empty optional, so the loops name the offending text in quotes, which keeps blanks visible.
 */
#include "numbers.h"

#include <gtest/gtest.h>

#include <optional>

namespace halvo::halvofx {
namespace {

TEST(ParseIdentifier, TakesPlainDecimalsWithin32Bits) {
  EXPECT_EQ(ParseIdentifier("0"), 0u);
  EXPECT_EQ(ParseIdentifier("2"), 2u);
  EXPECT_EQ(ParseIdentifier("2026"), 2026u);
  EXPECT_EQ(ParseIdentifier("4294967295"), 4294967295u);
}

TEST(ParseIdentifier, RefusesEverythingElse) {
  // "4294967296" is one above the 32-bit maximum; "0x10" and "1e3" start with a valid digit and
  // fail on what follows it.
  for (const char* text : {"", "-1", "+2", " 2", "2 ", "2x", "0x10", "4294967296", "1e3", "RNDR"}) {
    EXPECT_EQ(ParseIdentifier(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(ParseValue, TakesDecimalNumbers) {
  EXPECT_EQ(ParseValue("0"), 0.0);
  EXPECT_EQ(ParseValue("-3.5"), -3.5);
  EXPECT_EQ(ParseValue("+12"), 12.0);
  EXPECT_EQ(ParseValue("1e3"), 1000.0);
  EXPECT_EQ(ParseValue(".25"), 0.25);
  EXPECT_EQ(ParseValue("0.1"), 0.1);  // the nearest double, as strtod gives it
}

TEST(ParseValue, RefusesMalformedAndNonFiniteNumbers) {
  // "+-1" keeps its plus and is refused, "3,5" stops at the comma, and "1e999" is beyond the range
  // of a double.
  for (const char* text :
       {"", "+", "-", "+-1", "abc", "3,5", "1.5dB", " 1", "1 ", "nan", "inf", "-inf", "1e999"}) {
    EXPECT_EQ(ParseValue(text), std::nullopt) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace halvo::halvofx
