#include "os/client_timeout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

}  // namespace
}  // namespace halvo::os
