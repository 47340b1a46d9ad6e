/*
 * Drives both parsers from tables that pair a text with the expected result, including the values
 * just inside and just outside each limit. A rejected number shows as an empty optional, a
 * rejected pair as the message of the check that refused it.
 */
#include "adspsim/model/option_values.h"

#include <gtest/gtest.h>

#include <optional>

namespace adspsim {
namespace {

// Folds the success flag and the out-parameter into one value, so that a row can expect a
// rejection as nullopt.
std::optional<uint32_t> Number(std::string_view text) {
  uint32_t value = 0;
  if (!ParseNumber(text, &value)) return std::nullopt;
  return value;
}

TEST(OptionValues, NumbersAreDecimalOrHexAndTheWholeText) {
  const struct {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {
      {"0", 0u},
      {"31", 31u},
      {"0x1F", 31u},
      {"0X1f", 31u},
      {"4294967295", 0xFFFFFFFFu},
      {"0xFFFFFFFF", 0xFFFFFFFFu},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"x1", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1 ", std::nullopt},
      {" 1", std::nullopt},
      {"12a", std::nullopt},
      {"0x1G", std::nullopt},
      {"4294967296", std::nullopt},
      {"0x100000000", std::nullopt},
  };
  // The quotes make the empty text and the rows with a leading or trailing blank readable in a
  // failure message.
  for (const auto& c : cases) EXPECT_EQ(Number(c.text), c.value) << '"' << c.text << '"';
}

// Each text is its field's own name, so the error shows which check fired.
constexpr FailureMessages kMessages{"form", "command", "status"};

TEST(OptionValues, FailureValuesNameACommandAndANonZeroErrorWithinTheLimit) {
  const struct {
    const char* text;
    uint32_t maxStatus;
    const char* error;  // null: accepted
  } cases[] = {
      {"14=31", 0xFFFF, nullptr},
      {"10=0x57", 0xFFFF, nullptr},
      {"0xe=0xFFFF", 0xFFFF, nullptr},
      {"12=65536", 0xFFFFFFFF, nullptr},
      {"14=65536", 0xFFFF, "status"},
      {"14=0", 0xFFFFFFFF, "status"},
      {"9=31", 0xFFFF, "command"},
      {"15=31", 0xFFFF, "command"},
      {"14", 0xFFFF, "form"},
      {"=31", 0xFFFF, "form"},
      {"14=", 0xFFFF, "form"},
      {"14=x", 0xFFFF, "form"},
      {"14=4294967296", 0xFFFFFFFF, "form"},
  };
  for (const auto& c : cases) {
    // Fresh for each row: an accepted value must leave the error empty.
    FailureOption failure;
    std::string error;
    const bool parsed = ParseFailureOption(c.text, c.maxStatus, kMessages, &failure, &error);
    EXPECT_EQ(parsed, c.error == nullptr) << c.text;
    EXPECT_EQ(error, c.error != nullptr ? c.error : "") << c.text;
  }
  FailureOption failure;
  std::string error;
  // The table does not look at the parsed fields; this pair does, with a different base on each
  // side: 0xb is 11.
  ASSERT_TRUE(ParseFailureOption("0xb=1117", 0xFFFF, kMessages, &failure, &error));
  EXPECT_EQ(failure.command, 11u);
  EXPECT_EQ(failure.status, 1117u);
}

}  // namespace
}  // namespace adspsim
