#include "os/client_timeout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace halvo::os {
namespace {

TEST(ClientTimeout, OnlyDecimalMillisecondsFromOneToTenMinutesAreTaken) {
  const struct {
    const char* text;
    std::optional<long long> milliseconds;
  } cases[] = {
      {"5000", 5000},         {"1", 1},
      {"600000", 600000},     {"0600000", 600000},
      {"0", std::nullopt},    {"600001", std::nullopt},
      {"", std::nullopt},     {"-5", std::nullopt},
      {"+5", std::nullopt},   {" 5", std::nullopt},
      {"5 ", std::nullopt},   {"5ms", std::nullopt},
      {"0x10", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::chrono::milliseconds> parsed = ParseTimeout(c.text);
    ASSERT_EQ(parsed.has_value(), c.milliseconds.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->count(), *c.milliseconds);
    }
  }
}

TEST(ClientTimeout, WithoutASettingTheLimitIsTheDefault) {
  EXPECT_EQ(kDefaultClientTimeout, std::chrono::milliseconds(5000));
  if (!TimeoutFromEnvironment()) {  // the program runs with no setting of its own
    EXPECT_EQ(ClientTimeout(), kDefaultClientTimeout);
  }
}

// The end is fixed at the first look, not at construction: a wait set up long before it starts
// still gets its whole limit; the time left then falls to 0 and stays there.
TEST(WaitDeadline, RunsFromItsFirstLook) {
  using namespace std::chrono_literals;
  WaitDeadline deadline(30ms);
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(deadline.RemainingMs(), 30u);
  const WaitDeadline::Clock::time_point end = deadline.End();
  EXPECT_GT(end, WaitDeadline::Clock::now());
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(deadline.End(), end);
  EXPECT_EQ(deadline.RemainingMs(), 0u);

  WaitDeadline ended(0ms);
  EXPECT_EQ(ended.RemainingMs(), 0u);
}

}  // namespace
}  // namespace halvo::os
