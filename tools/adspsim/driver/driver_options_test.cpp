/*
 * Checks the conversion between option words and the options record in both directions, and the
 * refusal of bad words. Error texts are matched by a fragment only, so the wording around it can
 * change freely.
 */
#include "adspsim/driver/driver_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

// The expectation is not fatal: after a failed parse the test goes on with the partly filled
// options, and the parser's reason is printed.
adspsim_driver_options Parsed(const std::vector<std::string>& words) {
  adspsim_driver_options options{};
  std::string error;
  EXPECT_TRUE(adspsim::ParseDriverOptions(words, &options, &error)) << error;
  return options;
}

TEST(DriverOptionsParseTest, NoWordsGiveTheDefaults) {
  const adspsim_driver_options options = Parsed({});
  const adspsim_driver_options defaults = adspsim_driver_default_options();
  EXPECT_EQ(options.interfaces.count, defaults.interfaces.count);
  EXPECT_EQ(options.completion, defaults.completion);
  // Also ties the defaults to DriverOptionWords: a default it does not leave out would show up
  // here.
  EXPECT_TRUE(adspsim::DriverOptionWords(options).empty());
}

TEST(DriverOptionsParseTest, EveryOptionIsReadAndWrittenBack) {
  // Listed in the order DriverOptionWords writes them, since the round trip below compares the
  // lists word by word.
  const std::vector<std::string> words = {"--interfaces", "2",     "--broken-first", "--disabled",
                                          "--fail",       "12=31", "--fail",         "14=1117",
                                          "--delay-ms",   "250",   "--pending"};
  const adspsim_driver_options options = Parsed(words);
  EXPECT_EQ(options.interfaces.count, 2u);
  EXPECT_EQ(options.interfaces.broken_first, 1u);
  EXPECT_EQ(options.start_disabled, 1u);
  // Slots count from command 10, so 12 is slot 2 and 14 is slot 4.
  EXPECT_EQ(options.fail_status[2], 31u);
  EXPECT_EQ(options.fail_status[4], 1117u);
  EXPECT_EQ(options.delay_ms, 250u);
  EXPECT_EQ(options.completion, ADSPSIM_COMPLETE_PENDING);
  EXPECT_EQ(adspsim::DriverOptionWords(options), words);
  // Both halves may be hexadecimal: 0xe is command 14 and 0x1F is error 31.
  EXPECT_EQ(Parsed({"--fail", "0xe=0x1F"}).fail_status[4], 31u);
}

TEST(DriverOptionsParseTest, BadWordsAreRefusedWithAReason) {
  // Most numbers lie one step outside their range, such as 9 and 15 around 10 .. 14. In the case
  // of 0 with --broken-first each option is valid alone and only the pair is refused.
  const struct {
    std::vector<std::string> words;
    const char* reason;
  } cases[] = {
      {{"--interfaces"}, "needs a value"},
      {{"--interfaces", "5"}, "0 .. 4"},
      {{"--interfaces", "-1"}, "0 .. 4"},
      {{"--interfaces", "0", "--broken-first"}, "at least one interface"},
      {{"--fail", "9=31"}, "10 .. 14"},
      {{"--fail", "15=31"}, "10 .. 14"},
      {{"--fail", "14=0"}, "1 .. 0xFFFF"},
      {{"--fail", "14=65536"}, "1 .. 0xFFFF"},
      {{"--fail", "14"}, "COMMAND=ERROR"},
      {{"--delay-ms", "60001"}, "0 .. 60000"},
      {{"--root", "x"}, "unknown option --root"},
  };
  for (const auto& c : cases) {
    adspsim_driver_options options{};
    std::string error;
    EXPECT_FALSE(adspsim::ParseDriverOptions(c.words, &options, &error)) << c.words.front();
    EXPECT_THAT(error, HasSubstr(c.reason));
  }
}

}  // namespace
