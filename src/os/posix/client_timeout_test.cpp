/*
 * Runs the timeout variable through its limits and through malformed texts, expecting the default
 * for whatever is not a plain number from 1 to 600000. The variable belongs to the whole process,
 * so the cases run in turn, each overwriting the last.
 */
#include "os/client_timeout.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

using halvo::os::ClientTimeoutMs;
using halvo::os::kClientTimeoutVariable;
using halvo::os::kDefaultClientTimeoutMs;

TEST(ClientTimeout, TheHostSetsItInMillisecondsAndAnythingElseGivesTheDefault) {
  struct Case {
    const char* text;
    uint32_t limit;
  };
  const std::vector<Case> cases = {
      {"250", 250},
      {"1", 1},
      {"600000", 600000},
      {"600001", kDefaultClientTimeoutMs},
      {"0", kDefaultClientTimeoutMs},
      {"", kDefaultClientTimeoutMs},
      {"-5", kDefaultClientTimeoutMs},
      {" 250", kDefaultClientTimeoutMs},
      {"250ms", kDefaultClientTimeoutMs},
      {"99999999999999999999999", kDefaultClientTimeoutMs},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(setenv(kClientTimeoutVariable, c.text, 1), 0);
    EXPECT_EQ(ClientTimeoutMs(), c.limit) << '"' << c.text << '"';
  }
  // Removed at the end, which also tests the unset case.
  ASSERT_EQ(unsetenv(kClientTimeoutVariable), 0);
  EXPECT_EQ(ClientTimeoutMs(), kDefaultClientTimeoutMs);
}

}  // namespace
