/*
 * Feeds literal command lines to ParseOptions and checks the resulting Options or the refusal.
 * Parse hands back the result, the options and the reason together, so that a failed expectation
 * can print the reason. No simulator is started and no folder is touched: the roots and file names
 * are mere text to the parser.
 */
#include "adspsim/daemon/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adspsim {
namespace {

struct Parsed {
  bool ok;
  Options options;
  std::string error;
};

// Takes the arguments without a program name, just as main passes argv + 1.
Parsed Parse(std::vector<const char*> args) {
  Parsed parsed;
  parsed.ok =
      ParseOptions(static_cast<int>(args.size()), args.data(), &parsed.options, &parsed.error);
  return parsed;
}

TEST(Options, DefaultsServeOneEnabledInterface) {
  const Parsed parsed = Parse({"--root", "/tmp/r"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.options.action, Action::Serve);
  EXPECT_EQ(parsed.options.root, "/tmp/r");
  EXPECT_EQ(parsed.options.interfaces, 1u);
  EXPECT_FALSE(parsed.options.brokenFirst);
  EXPECT_FALSE(parsed.options.disabled);
  EXPECT_FALSE(parsed.options.foreground);
  EXPECT_EQ(parsed.options.delayMs, 0u);
  EXPECT_EQ(parsed.options.stayUs, kDefaultStayUs);
  EXPECT_TRUE(parsed.options.logPath.empty());
  for (uint32_t status : parsed.options.failStatus) EXPECT_EQ(status, 0u);
}

TEST(Options, EveryServeOption) {
  const Parsed parsed = Parse({"--root", "r", "--interfaces", "2", "--broken-first", "--disabled",
                               "--fail", "14=31", "--fail=10=0x57", "--delay-ms=250", "--stay-us",
                               "0", "--log", "requests.jsonl", "--foreground"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.options.interfaces, 2u);
  EXPECT_TRUE(parsed.options.brokenFirst);
  EXPECT_TRUE(parsed.options.disabled);
  // The errors are indexed from command 10, so 14 lands at 4 and 10 at 0. The hexadecimal 0x57 is
  // 5 * 16 + 7 = 87.
  EXPECT_EQ(parsed.options.failStatus[4], 31u);
  EXPECT_EQ(parsed.options.failStatus[0], 87u);
  EXPECT_EQ(parsed.options.delayMs, 250u);
  EXPECT_EQ(parsed.options.stayUs, 0u);
  EXPECT_EQ(parsed.options.logPath, "requests.jsonl");
  EXPECT_TRUE(parsed.options.foreground);
}

TEST(Options, DumpAndStopTakeOnlyTheRoot) {
  EXPECT_EQ(Parse({"--root", "r", "--dump"}).options.action, Action::Dump);
  EXPECT_EQ(Parse({"--stop", "--root", "r"}).options.action, Action::Stop);
  EXPECT_FALSE(Parse({"--root", "r", "--dump", "--disabled"}).ok);
  EXPECT_FALSE(Parse({"--root", "r", "--dump", "--stop"}).ok);
  EXPECT_EQ(Parse({"--help"}).options.action, Action::Help);
  EXPECT_EQ(Parse({"--version"}).options.action, Action::Version);
}

TEST(Options, BadCommandLinesAreRefusedWithAReason) {
  // Several rows sit one step outside a limit: 0 and 17 interfaces for 1..16, commands 9 and 15
  // for 10..14, 60001 milliseconds, 10001 microseconds. 4294967296 is 2^32, the first number that
  // 32 bits cannot hold. The empty row fails for its missing root.
  const std::vector<std::vector<const char*>> rows = {
      {},
      {"--interfaces", "2"},
      {"--root"},
      {"--root", ""},
      {"--root", "r", "--interfaces", "0"},
      {"--root", "r", "--interfaces", "17"},
      {"--root", "r", "--interfaces", "2x"},
      {"--root", "r", "--interfaces", "-1"},
      {"--root", "r", "--fail", "9=31"},
      {"--root", "r", "--fail", "15=31"},
      {"--root", "r", "--fail", "14=0"},
      {"--root", "r", "--fail", "14"},
      {"--root", "r", "--fail", "14=x"},
      {"--root", "r", "--fail", "14=4294967296"},
      {"--root", "r", "--delay-ms", "60001"},
      {"--root", "r", "--stay-us", "10001"},
      {"--root", "r", "--stay-us", "-1"},
      {"--root", "r", "--stay-us"},
      {"--root", "r", "--log", ""},
      {"--root", "r", "--disabled=1"},
      {"--root", "r", "--bogus"},
      {"--root", "r", "extra"},
  };
  for (const auto& row : rows) {
    const Parsed parsed = Parse(row);
    // The row is printed with a failure, because the source position is the same for all rows.
    std::string line;
    for (const char* arg : row) line += std::string(arg) + " ";
    EXPECT_FALSE(parsed.ok) << line;
    EXPECT_FALSE(parsed.error.empty()) << line;
  }
}

}  // namespace
}  // namespace adspsim
